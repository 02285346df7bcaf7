// The rehearsal window's cost while a track plays: one poll (the played-audio position, the model
// brought up to it, the lamps, times and playhead shown and painted) beside its bare baseline, the
// one position read from the player each poll needs. The window polls every
// RehearsalRun::kPollMs, so one core's share while playing is the tick's time x 1000 / kPollMs.
// Runs offscreen with an output that plays nothing, so the figure is the window's own work.
//   ./bench_rehearse_window

#include "card/card_files.h"
#include "editor/frmRehearse.h"
#include "editor/rehearsal_run.h"
#include "preview/player.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

struct Clock {
    qint64 playedUs = 0;
};

class SilentOutput final : public media::AudioOutput {
public:
    explicit SilentOutput(std::shared_ptr<Clock> clock) : m_clock(std::move(clock)) {}
    int start(media::PcmSource*) override {
        m_clock->playedUs = 0;
        return media::NoError;
    }
    void stop() override {}
    qint64 playedMicroseconds() const override { return m_clock->playedUs; }

private:
    std::shared_ptr<Clock> m_clock;
};

QString fixture(const QString& name) {
    return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + u"/../tests/preview/fixtures/"_s + name;
}

// A card whose playlist 1 is tone.mp3 (3 s) with all eight outputs switching through it.
struct Setup {
    QTemporaryDir dir;
    std::shared_ptr<Clock> clock = std::make_shared<Clock>();
    media::Player player{[c = clock] { return std::unique_ptr<media::AudioOutput>(new SilentOutput(c)); }};
    std::unique_ptr<frmRehearse> window;

    Setup() {
        QFile::copy(fixture(u"tone.mp3"_s), dir.filePath(u"Tone.mp3"_s));
        QDir(dir.path()).mkpath(u"Programs"_s);
        QFile list(dir.filePath(u"Programs/Program1.txt"_s));
        list.open(QIODevice::WriteOnly);
        list.write(card::listFileBytes({u"Tone.mp3 V7 1+0 2+0 3+1 4+1 5+2 6+2 7+2 8+2 1-3"_s}));
        list.close();
        const QString root = dir.path();
        window = std::make_unique<frmRehearse>(
            nullptr, [root] { return root; }, [](const QString&) { return std::optional<qint64>(3000); },
            &player);
        window->rehearse(u"1"_s);
        QApplication::processEvents();
    }
};

void BM_PlayerPosition(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        setup.clock->playedUs = (setup.clock->playedUs + 1000) % 2'500'000;
        benchmark::DoNotOptimize(setup.player.positionMs());
    }
}
BENCHMARK(BM_PlayerPosition);

void BM_WindowTick(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        // A poll's worth of sound; near the end the run starts over, outside the timing.
        if (setup.clock->playedUs > 2'800'000) {
            state.PauseTiming();
            setup.window->findChild<QPushButton*>(u"cmdReset"_s)->click();
            QApplication::processEvents();
            state.ResumeTiming();
        }
        setup.clock->playedUs += RehearsalRun::kPollMs * 1000;
        setup.window->run()->tick();
        QApplication::processEvents(); // the repaint the tick asked for
    }
}
BENCHMARK(BM_WindowTick);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
