// Track timing: opening the advanced window for a track already scanned, beside opening it for
// a track the timeline has nothing to show for; and one frame of the moving playhead beside a
// plain widget's repaint of the same size.

#include "advanced/frmAdv.h"
#include "advanced/timeline_widget.h"
#include "bench_main.h"
#include "editor/frmMain.h"
#include "preview/track_scan_cache.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kLengthMs = 204'000; // 3:24

media::TrackScan longScan() {
    media::TrackScan scan;
    scan.sampleRate = 44100;
    scan.channelCount = 2;
    scan.samples = kLengthMs * 441 / 10;
    QRandomGenerator random(7);
    for (qint64 i = 0; i < kLengthMs * media::EnvelopeRate / 1000; ++i)
        scan.envelope.append(quint8(random.bounded(256)));
    return scan;
}

timeline::Model busyModel() {
    timeline::Model m;
    const media::TrackScan scan = longScan();
    m.lengthMs = scan.durationMs();
    m.envelope = scan.envelope;
    card::TrackSettings s;
    for (int i = 0; i < card::kSlots; ++i) {
        s.pauses[i] = QString::number(10 + i * 19);
        s.allOutputs[i] = QString::number(5 + i * 20);
        for (int d = 0; d < card::kOutputs; ++d)
            s.outputs[d][i] = QString::number(d + i * 20);
    }
    m.setTimes(s);
    return m;
}

struct Card {
    QTemporaryDir dir;
    QString root = dir.path() + u'/';
    Card() {
        for (const char* name : {"Scanned.mp3", "Other.mp3"}) {
            QFile f(root + QLatin1String(name));
            f.open(QIODevice::WriteOnly);
            f.write("ID3");
        }
    }
};

// Opens and paints the advanced window for track, as the Advanced button does.
void openAdvanced(benchmark::State& state, const QString& track) {
    Card card;
    frmMain main(nullptr, [] { return QList<VolumeInfo>{}; });
    main.drvCard->setEditText(card.root);
    const QString scanned = card.root + u"Scanned.mp3"_s;
    main.scanCache()->insert(scanned, media::TrackScanCache::stampOf(scanned), media::ScanMode::WithEnvelope,
                             longScan());
    const QString adv = track + u" V7 P10 P60 1+5 1-30 A+90"_s;
    for (auto _ : state) {
        main.showAdvanced(adv, true);
        frmAdv* w = main.advWindow();
        benchmark::DoNotOptimize(w->grab());
        state.PauseTiming();
        main.closeAdvanced();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_OpenAdvancedNothingToShow(benchmark::State& state) {
    openAdvanced(state, u"Missing.mp3"_s);
}

void BM_OpenAdvancedScanned(benchmark::State& state) {
    openAdvanced(state, u"Scanned.mp3"_s);
}

// One frame: the playhead moves by 1/60 s and the window repaints what changed.
void BM_PlayheadFrame(benchmark::State& state) {
    TimelineWidget w;
    w.resize(700, 134);
    w.setModel(busyModel());
    w.show();
    QApplication::processEvents();
    qint64 at = 0;
    for (auto _ : state) {
        at = (at + 16) % kLengthMs;
        w.setPlayhead(at);
        QApplication::processEvents();
    }
}

// The worst frame: the playhead moves a whole pixel every frame (a short track or a wide strip).
void BM_PlayheadFramePixelStep(benchmark::State& state) {
    TimelineWidget w;
    w.resize(700, 134);
    w.setModel(busyModel());
    w.show();
    QApplication::processEvents();
    const qint64 step = qint64(w.secondsAt(w.xOf(1.0) + 1) * 1000) - 1000 + 1;
    qint64 at = 0;
    for (auto _ : state) {
        at = (at + step) % kLengthMs;
        w.setPlayhead(at);
        QApplication::processEvents();
    }
}

class PlainWidget : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {}
};

// Baseline: a plain widget of the same size repainting itself once per frame.
void BM_PlainWidgetFrame(benchmark::State& state) {
    PlainWidget w;
    w.resize(700, 134);
    w.show();
    QApplication::processEvents();
    for (auto _ : state) {
        w.update();
        QApplication::processEvents();
    }
}

// For comparison: the whole strip drawn afresh each frame.
void BM_TimelineFullRedraw(benchmark::State& state) {
    TimelineWidget w;
    w.resize(700, 134);
    const timeline::Model model = busyModel();
    w.show();
    QApplication::processEvents();
    for (auto _ : state) {
        w.setModel(model);
        QApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_OpenAdvancedNothingToShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAdvancedScanned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWidgetFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayheadFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayheadFramePixelStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimelineFullRedraw)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
