// Copying a show onto another card (plan, verified copy of the music, the text files through the
// atomic writers) and restoring a backup with music, beside the plain tools doing the same to the
// same files: cp, then sync of the copies, then cmp of each.

#include "backup/backup_file.h"
#include "backup/copy_show.h"
#include "backup/restore.h"
#include "bench_files.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTracks = 20;
constexpr qsizetype kTrackBytes = 5 * 1000 * 1000;

// A show of kTracks tracks, their settings files and ten playlists; its backup with music beside it.
struct Show {
    QTemporaryDir dir;
    QString root() const { return dir.filePath(u"show/"_s); }
    QString backupFile() const { return dir.filePath(u"show.zip"_s); }
    QStringList files; // card-relative
    Show() {
        benchfiles::writeShow(root(), kTracks, kTrackBytes);
        QDirIterator it(root(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(root().size());
        if (!backup::writeBackup(root(), backupFile(), {true, {}}).ok())
            qFatal("no backup");
    }
};

const Show& show() {
    static const Show s;
    return s;
}

// A fresh, empty card folder beside the show.
QString freshCard(const QString& name) {
    return benchfiles::freshFolder(show().dir.path(), name);
}

qint64 showBytes() {
    return qint64(kTracks) * kTrackBytes;
}

void BM_CopyShow(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = freshCard(u"copy"_s);
        state.ResumeTiming();
        const backup::CopyShowPlan plan = backup::planShowCopy(show().root(), target, false);
        if (!backup::copyShow(plan).ok)
            state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(state.iterations() * showBytes());
}

// The whole restore: the backup read and checked (its music set aside), then the card written.
void BM_RestoreWhole(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = freshCard(u"restore"_s);
        QTemporaryDir music(show().dir.filePath(u"music-XXXXXX"_s));
        state.ResumeTiming();
        const backup::ReadOutcome read = backup::readBackup(show().backupFile(), music.path());
        const auto plan = backup::planRestore(target, read.contents, false);
        if (!read.ok() || !plan.ok() || backup::applyRestore(target, read.contents, plan.value))
            state.SkipWithError("restore failed");
    }
    state.SetBytesProcessed(state.iterations() * showBytes());
}

// Only the card's part of a restore: the backup already read and checked.
void BM_RestoreOntoCard(benchmark::State& state) {
    QTemporaryDir music(show().dir.filePath(u"music-XXXXXX"_s));
    const backup::ReadOutcome read = backup::readBackup(show().backupFile(), music.path());
    if (!read.ok())
        state.SkipWithError("backup unreadable");
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = freshCard(u"restore"_s);
        state.ResumeTiming();
        const auto plan = backup::planRestore(target, read.contents, false);
        if (!plan.ok() || backup::applyRestore(target, read.contents, plan.value))
            state.SkipWithError("restore failed");
    }
    state.SetBytesProcessed(state.iterations() * showBytes());
}

// Baseline: cp of the show's files (music, playlists, settings, library file), sync, cmp of each.
void BM_CpSyncCmp(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = freshCard(u"plain"_s);
        state.ResumeTiming();
        bool ok = benchfiles::run(u"cp"_s, {u"-r"_s, show().root() + u"."_s, target});
        QStringList copies;
        for (const QString& file : show().files)
            copies << target + file;
        ok = ok && benchfiles::run(u"sync"_s, copies + QStringList{target, target + u"Programs"_s});
        for (qsizetype i = 0; ok && i < copies.size(); ++i)
            ok = benchfiles::run(u"cmp"_s, {show().root() + show().files[i], copies[i]});
        if (!ok)
            state.SkipWithError("cp, sync or cmp failed");
    }
    state.SetBytesProcessed(state.iterations() * showBytes());
}

} // namespace

BENCHMARK(BM_CopyShow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RestoreOntoCard)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RestoreWhole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CpSyncCmp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
