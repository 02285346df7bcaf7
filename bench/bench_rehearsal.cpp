// A one-hour rehearsal of ten busy tracks, beside a baseline that only formats as many event lines.
// Run by hand: build/bench/bench_rehearsal --benchmark_repetitions=5
#include "rehearsal/rehearsal.h"
#include "rehearsal/rehearse_command.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace rehearsal;

namespace {

// One entry spans 360 s of track plus five 5 s holds, which is 385 s. Ten entries make about 64
// minutes.
constexpr int kEntries = 10;
constexpr qint64 kTrackMs = 360'000;
constexpr int kPauses = 5;
constexpr qint64 kHoldMs = 5'000;

// Every slot of every track filled: 10 all-outputs switchings, 80 output switchings, 5 pauses.
struct Show {
    Input input;
    QList<Press> presses;

    Show() {
        qint64 startsAt = 0;
        for (int e = 0; e < kEntries; ++e) {
            card::TrackSettings settings;
            settings.trackName = u"Scene %1.mp3"_s.arg(e + 1);
            settings.autoPlayNext = true;
            for (int i = 0; i < card::kSlots; ++i) {
                // Slot i switches all outputs at 3 + 35i seconds (3, 38, ...), and output d at 5 +
                // 35i + 3d (output 0 of slot 0 at 5).
                settings.allOutputs[i] = QString::number(3 + i * 35);
                for (int d = 0; d < card::kOutputs; ++d)
                    settings.outputs[d][i] = QString::number(5 + i * 35 + d * 3);
            }
            for (int i = 0; i < kPauses; ++i) {
                // The pauses fall at 30, 90, 150, 210 and 270 s into the track.
                const qint64 pauseSeconds = 30 + i * 60;
                settings.pauses[i] = QString::number(pauseSeconds);
                // Each press comes one hold after its pause begins, and it is also shifted by the
                // holds of the i earlier pauses: pause 0 of entry 0 is pressed at 35 000 ms.
                presses.append({Button::Pause, startsAt + pauseSeconds * 1000 + (i + 1) * kHoldMs});
            }
            input.entries.append(Entry{settings.trackName, settings, commandsOf(settings), kTrackMs, false});
            // The next entry starts after this track plus all five holds.
            startsAt += kTrackMs + kPauses * kHoldMs;
        }
    }
};

const Show& show() {
    // Built once and shared, so building the show is never timed.
    static const Show s;
    return s;
}

void BM_FormatLines(benchmark::State& state) {
    // Simulated before the loop, so only the formatting is timed.
    const QList<Event> events = simulate(show().input, show().presses);
    for (auto _ : state) {
        QString text;
        for (const Event& event : events)
            text += formatEvent(event) + u'\n';
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["events"] = double(events.size());
}

void BM_Simulate(benchmark::State& state) {
    qsizetype count = 0;
    for (auto _ : state) {
        const QList<Event> events = simulate(show().input, show().presses);
        count = events.size();
        benchmark::DoNotOptimize(events.constData());
    }
    state.counters["events"] = double(count);
    // Simulated again after the loop, outside the timing, to report how long the run is in minutes
    // from the last event's time.
    state.counters["run_minutes"] = double(simulate(show().input, show().presses).last().atMs) / 60'000.0;
}

void BM_SimulateAndFormat(benchmark::State& state) {
    for (auto _ : state) {
        QString text;
        for (const Event& event : simulate(show().input, show().presses))
            text += formatEvent(event) + u'\n';
        benchmark::DoNotOptimize(text.data());
    }
}

} // namespace

BENCHMARK(BM_FormatLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Simulate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimulateAndFormat)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
