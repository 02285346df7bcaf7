// Copying MP3-sized files onto a card folder (write, flush, rename, read back, compare) beside
// the plain tools doing the same: cp, then sync of the copies, then cmp of each.

#include "bench_files.h"
#include "drives/card_copy.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// Forty files of 5,000,000 bytes each, 200,000,000 bytes copied per iteration.
constexpr int kFiles = 40;
constexpr qsizetype kFileBytes = 5 * 1000 * 1000;

struct Sources {
    QTemporaryDir dir;
    QStringList paths;
    // The helper returns bare file names, joined here to the source folder.
    Sources() {
        for (const QString& name : benchfiles::writeSongs(dir.path() + u'/', kFiles, kFileBytes))
            paths << dir.filePath(name);
    }
};

// Built once on first use, outside every timed loop, and shared by both benchmarks.
const Sources& sources() {
    static const Sources s;
    return s;
}

// A fresh, empty target folder beside the sources.
QString freshTarget(const QString& name) {
    return benchfiles::freshFolder(sources().dir.path(), name);
}

void BM_CardCopy(benchmark::State& state) {
    QList<drives::CopyJob> jobs;
    for (const QString& path : sources().paths)
        jobs << drives::CopyJob{path, QFileInfo(path).fileName(), false, {}};
    for (auto _ : state) {
        // The fresh target is made with the timer paused, so only the copy itself is measured.
        state.PauseTiming();
        const QString target = freshTarget(u"card"_s);
        state.ResumeTiming();
        if (!drives::copyToCard(target, jobs).ok())
            state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(state.iterations() * kFiles * kFileBytes);
}

void BM_CpSyncCmp(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = freshTarget(u"plain"_s);
        state.ResumeTiming();
        bool ok = benchfiles::run(u"cp"_s, sources().paths + QStringList{target});
        QStringList copies;
        for (const QString& path : sources().paths)
            copies << target + QFileInfo(path).fileName();
        // Syncing the folder as well as the copies also makes their directory entries durable.
        ok = ok && benchfiles::run(u"sync"_s, copies + QStringList{target});
        // Stops at the first mismatch or failed comparison.
        for (qsizetype i = 0; ok && i < copies.size(); ++i)
            ok = benchfiles::run(u"cmp"_s, {sources().paths[i], copies[i]});
        if (!ok)
            state.SkipWithError("cp, sync or cmp failed");
    }
    state.SetBytesProcessed(state.iterations() * kFiles * kFileBytes);
}

} // namespace

// Real time is used because the work is mostly disk waits, which CPU time would not count; five
// iterations bound the run.
BENCHMARK(BM_CardCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CpSyncCmp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
