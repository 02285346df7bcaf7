// Start-up: the main window built and shown, beside a bare Qt window with as many controls; and a
// card of 10,000 files none of which decode, listed and scanned with the window's session.

#include "editor/frmMain.h"
#include "preview/track_scanner.h"
#include "session/card_session.h"
#include "session/library_model.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

namespace {

size_t heapInUse() {
    return mallinfo2().uordblks;
}

int controlsOfMainWindow() {
    static const int count = [] {
        frmMain w;
        return int(w.findChildren<QWidget*>().size());
    }();
    return count;
}

void shown(QWidget& w) {
    w.show();
    for (int i = 0; i < 1000 && !(w.windowHandle() && w.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

void BM_StartupMainWindow(benchmark::State& state) {
    controlsOfMainWindow();
    size_t heap = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        auto w = std::make_unique<frmMain>();
        shown(*w);
        heap = heapInUse() - before;
        state.PauseTiming();
        w.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["heap_bytes"] = double(heap);
}

// A window of buttons and labels, as many as the main window's widgets, in one grid.
void BM_StartupBareWindow(benchmark::State& state) {
    const int controls = controlsOfMainWindow();
    size_t heap = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        auto w = std::make_unique<QMainWindow>();
        auto* central = new QWidget(w.get());
        auto* grid = new QGridLayout(central);
        for (int i = 0; i < controls; ++i) {
            QWidget* c = i % 2 ? static_cast<QWidget*>(new QPushButton(u"Button"_qs, central))
                               : new QLabel(u"Label"_qs, central);
            grid->addWidget(c, i / 6, i % 6);
        }
        w->setCentralWidget(central);
        w->resize(860, 620);
        shown(*w);
        heap = heapInUse() - before;
        state.PauseTiming();
        w.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["heap_bytes"] = double(heap);
}

// 10,000 files that are no MP3 audio: listed, then every scan result marks its row. No step may
// read the card per result.
constexpr int kFiles = 10'000;

QTemporaryDir& undecodableCard() {
    static QTemporaryDir dir;
    static const bool filled = [] {
        for (int i = 0; i < kFiles; ++i) {
            QFile f(dir.path() + u"/Track %1.mp3"_qs.arg(i, 5, 10, QChar(u'0')));
            if (!f.open(QIODevice::WriteOnly) || f.write("not audio at all") < 0)
                return false;
        }
        return true;
    }();
    (void)filled;
    return dir;
}

void BM_UndecodableCardListing(benchmark::State& state) {
    const QString root = undecodableCard().path() + u'/';
    for (auto _ : state) {
        session::CardSession s;
        s.choose(root);
        if (s.library()->rowCount() != kFiles)
            state.SkipWithError("not listed");
    }
}

void BM_UndecodableCardListingAndScan(benchmark::State& state) {
    const QString root = undecodableCard().path() + u'/';
    for (auto _ : state) {
        session::CardSession s;
        s.choose(root);
        media::TrackScanner* scanner = s.scanner();
        int results = 0;
        QObject::connect(scanner, &media::TrackScanner::scanned, [&results] { ++results; });
        for (const QString& name : s.library()->names())
            scanner->request(root + name, media::ScanMode::LengthOnly);
        while (results < kFiles)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (s.library()
                ->data(s.library()->index(kFiles - 1), session::LibraryModel::FindingsRole)
                .toStringList()
                .isEmpty())
            state.SkipWithError("not marked");
    }
}

} // namespace

BENCHMARK(BM_StartupBareWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupMainWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndecodableCardListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndecodableCardListingAndScan)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
