// Copying a show onto another card (plan, verified copy of the music, the text files through the
// atomic writers) and restoring a backup with music, beside the plain tools doing the same to the
// same files: cp, then sync of the copies, then cmp of each.

#include "backup/backup_file.h"
#include "backup/copy_show.h"
#include "backup/restore.h"
#include "card/card_formats.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTracks = 20;
constexpr qsizetype kTrackBytes = 5 * 1000 * 1000;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A show of kTracks tracks, their settings files and ten playlists; its backup with music beside it.
struct Show {
    QTemporaryDir dir;
    QString root() const { return dir.filePath(u"show/"_s); }
    QString backupFile() const { return dir.filePath(u"show.zip"_s); }
    QStringList files; // card-relative
    Show() {
        QDir(dir.path()).mkpath(u"show/Programs"_s);
        QRandomGenerator gen(7);
        QByteArray bytes(kTrackBytes, Qt::Uninitialized);
        QStringList advs;
        for (int i = 0; i < kTracks; ++i) {
            gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            const QString name = u"song%1.mp3"_s.arg(i, 2, 10, QChar(u'0'));
            writeFile(root() + name, bytes);
            advs << name + u" V7"_s;
            writeFile(root() + card::trackSettingsName(name), card::trackSettingsBytes(advs.back()));
        }
        for (int n = 0; n < 10; ++n) {
            writeFile(root() + u"Programs/Program%1.txt"_s.arg(n), card::listFileBytes(advs));
            writeFile(root() + u"Programs/Program%1.adv"_s.arg(n), card::nameFileBytes(u"Show"_s));
        }
        writeFile(root() + u"Programs/RootDir.txt"_s, card::listFileBytes(advs));
        QDirIterator it(root(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(root().size());
        if (!backup::writeBackup(root(), backupFile(), {true}).ok())
            qFatal("no backup");
    }
};

const Show& show() {
    static const Show s;
    return s;
}

// A fresh, empty card folder beside the show, so every method writes to the same disk.
QString freshCard(const QString& name) {
    QDir base(show().dir.path());
    QDir(base.filePath(name)).removeRecursively();
    base.mkpath(name);
    return base.filePath(name) + u'/';
}

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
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
        bool ok = run(u"cp"_s, {u"-r"_s, show().root() + u"."_s, target});
        QStringList copies;
        for (const QString& file : show().files)
            copies << target + file;
        ok = ok && run(u"sync"_s, copies + QStringList{target, target + u"Programs"_s});
        for (qsizetype i = 0; ok && i < copies.size(); ++i)
            ok = run(u"cmp"_s, {show().root() + show().files[i], copies[i]});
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
