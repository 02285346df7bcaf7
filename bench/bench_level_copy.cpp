// The levelling copy (read whole, gain changed in memory, written, flushed, read back, compared)
// beside the plain verified copy of the same real MP3 files, made once with sox and lame.

#include "bench_files.h"
#include "drives/card_copy.h"
#include "session/level_plan.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFiles = 20;

// Builds 20 copies of one MP3 in a temporary folder. ok stays false if sox, lame or any copy
// fails, and copyAll then skips.
struct Sources {
    QTemporaryDir dir;
    QStringList paths;
    bool ok = false;
    Sources() {
        // Two minutes of noise at 320 kbit/s: about 5 MB of frames.
        const QString wav = dir.filePath(u"noise.wav"_s);
        const QString mp3 = dir.filePath(u"noise.mp3"_s);
        QProcess sox;
        // Stereo pink noise at 44.1 kHz, scaled to 0.3 of full volume, written as WAV for lame to
        // encode.
        sox.start(u"sox"_s, {u"-n"_s, u"-r"_s, u"44100"_s, u"-c"_s, u"2"_s, wav, u"synth"_s, u"125"_s,
                             u"pinknoise"_s, u"vol"_s, u"0.3"_s});
        if (!sox.waitForFinished(-1) || sox.exitCode() != 0)
            return;
        QProcess lame;
        lame.start(u"lame"_s, {u"--quiet"_s, u"-b"_s, u"320"_s, wav, mp3});
        if (!lame.waitForFinished(-1) || lame.exitCode() != 0)
            return;
        for (int i = 0; i < kFiles; ++i) {
            paths << dir.filePath(u"song%1.mp3"_s.arg(i, 2, 10, QChar(u'0')));
            if (!QFile::copy(mp3, paths.back()))
                return;
        }
        ok = true;
    }
};

// Built once on first use and shared by both benchmarks. Targets are made inside the same folder,
// so sources and copies sit on one disk.
const Sources& sources() {
    static const Sources s;
    return s;
}

QString freshTarget(const QString& name) {
    return benchfiles::freshFolder(sources().dir.path(), name);
}

void copyAll(benchmark::State& state, int steps) {
    if (!sources().ok) {
        state.SkipWithError("sox or lame failed");
        return;
    }
    QList<drives::CopyJob> jobs;
    for (const QString& path : sources().paths) {
        // Every job carries the same transform. A step count of 0 is what the plain copy passes.
        jobs << drives::CopyJob{path, QFileInfo(path).fileName(), false, {}};
        jobs.back().transform = session::levelTransform(steps);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Recreating the target folder is left out of the timing, so only the copy itself is
        // measured.
        const QString target = freshTarget(steps ? u"levelled"_s : u"plain"_s);
        state.ResumeTiming();
        if (!drives::copyToCard(target, jobs).ok())
            state.SkipWithError("copy failed");
    }
    // All 20 files are copies of one, so the first file's size stands for each: 5 iterations × 20
    // files × 5 MB makes 500 MB.
    state.SetBytesProcessed(state.iterations() * kFiles * QFileInfo(sources().paths[0]).size());
}

void BM_LevellingCopy(benchmark::State& state) {
    copyAll(state, -3);
}

void BM_PlainCopy(benchmark::State& state) {
    copyAll(state, 0);
}

} // namespace

// Wall-clock time, so time spent waiting on reads, writes and flushes counts. Each benchmark runs
// exactly five iterations.
BENCHMARK(BM_LevellingCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// No Qt application object is made here; only files and processes are used.
BENCHMARK_MAIN();
