// A backup with music beside a stored zip of the same files written with the same library plus
// one SHA-256 pass over them; a snapshot before a Save beside reading the card's text files once.

#include "backup/backup_file.h"
#include "backup/history.h"
#include "backup/sha256.h"
#include "bench_files.h"
#include "card/card_formats.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTracks = 20;
constexpr qsizetype kTrackBytes = 5 * 1000 * 1000;

// A card of kTracks tracks, their settings files and ten playlists.
struct MusicCard {
    QTemporaryDir dir;
    QString root() const { return dir.path() + u'/'; }
    MusicCard() { benchfiles::writeShow(root(), kTracks, kTrackBytes); }
    QStringList files() const {
        QStringList list;
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files, QDir::Name))
            list << root() + name;
        for (const QString& name : QDir(root() + u"Programs"_s).entryList(QDir::Files, QDir::Name))
            list << root() + u"Programs/"_s + name;
        return list;
    }
};

const MusicCard& musicCard() {
    static const MusicCard c;
    return c;
}

void BM_BackupWithMusic(benchmark::State& state) {
    QTemporaryDir out;
    const QString file = out.filePath(u"show.zip"_s);
    for (auto _ : state) {
        const backup::BackupOutcome outcome = backup::writeBackup(musicCard().root(), file, {true, {}});
        if (!outcome.ok())
            state.SkipWithError(qPrintable(outcome.error));
    }
    state.SetBytesProcessed(state.iterations() * kTracks * kTrackBytes);
}

// What `zip -0` does (every file stored in one zip) and one more read of each file for its hash;
// with 1, the zip is also synced to the disk before its hashes, as the backup syncs its file.
void BM_StoredZipPlusHashes(benchmark::State& state) {
    const bool synced = state.range(0) != 0;
    QTemporaryDir out;
    const QString file = out.filePath(u"plain.zip"_s);
    const QStringList files = musicCard().files();
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (auto _ : state) {
        archive* a = archive_write_new();
        archive_write_set_format_zip(a);
        archive_write_set_format_option(a, "zip", "compression", "store");
        archive_write_open_filename(a, QFile::encodeName(file).constData());
        for (const QString& path : files) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            archive_entry* e = archive_entry_new();
            archive_entry_set_pathname(e, QFile::encodeName(path.mid(musicCard().root().size())).constData());
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_size(e, f.size());
            archive_write_header(a, e);
            for (qint64 n; (n = f.read(buffer.data(), buffer.size())) > 0;)
                archive_write_data(a, buffer.constData(), size_t(n));
            archive_entry_free(e);
        }
        archive_write_close(a);
        archive_write_free(a);
        if (synced) {
            QFile zip(file);
            zip.open(QIODevice::ReadOnly);
            ::fsync(zip.handle());
        }
        for (const QString& path : files) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            backup::Sha256 hash; // the same hash the backup uses
            for (qint64 n; (n = f.read(buffer.data(), buffer.size())) > 0;)
                hash.addData(QByteArrayView(buffer.constData(), n));
            benchmark::DoNotOptimize(hash.hexResult());
        }
    }
    state.SetBytesProcessed(state.iterations() * kTracks * kTrackBytes);
}

// A card with ten playlists and 500 settings files (no music: the snapshot never reads it).
struct SettingsCard {
    QTemporaryDir dir;
    QTemporaryDir data;
    QString root() const { return dir.path() + u'/'; }
    SettingsCard() {
        QDir(dir.path()).mkpath(u"Programs"_s);
        QStringList advs;
        for (int i = 0; i < 500; ++i) {
            advs << u"track %1.mp3 V7 S%2"_s.arg(i).arg(i % 9);
            benchfiles::writeFile(root() + u"track %1.adv"_s.arg(i), card::trackSettingsBytes(advs.back()));
        }
        for (int n = 0; n < 10; ++n) {
            benchfiles::writeFile(root() + u"Programs/Program%1.txt"_s.arg(n),
                                  card::listFileBytes(advs.mid(n * 50, 50)));
            benchfiles::writeFile(root() + u"Programs/Program%1.adv"_s.arg(n),
                                  card::nameFileBytes(u"Show %1"_s.arg(n)));
        }
        benchfiles::writeFile(root() + u"Programs/RootDir.txt"_s, card::listFileBytes(advs));
    }
};

// Each Save changed one settings file since the last snapshot; past a hundred, every snapshot
// also thins the oldest one away.
void BM_SnapshotBeforeSave(benchmark::State& state) {
    SettingsCard card;
    backup::History history(card.data.path());
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        benchfiles::writeFile(card.root() + u"track 7.adv"_s,
                              card::trackSettingsBytes(u"track 7.mp3 V%1"_s.arg(++n)));
        state.ResumeTiming();
        if (!history.takeSnapshot(card.root()).taken)
            state.SkipWithError("no snapshot taken");
    }
}

void BM_SnapshotUnchanged(benchmark::State& state) {
    SettingsCard card;
    backup::History history(card.data.path());
    history.takeSnapshot(card.root());
    for (auto _ : state)
        benchmark::DoNotOptimize(history.takeSnapshot(card.root()).taken);
}

// Baseline: the same files read once.
void BM_ReadTextFilesOnce(benchmark::State& state) {
    SettingsCard card;
    QStringList paths;
    for (const QString& name : QDir(card.dir.path()).entryList(QDir::Files))
        paths << card.root() + name;
    for (const QString& name : QDir(card.root() + u"Programs"_s).entryList(QDir::Files))
        paths << card.root() + u"Programs/"_s + name;
    for (auto _ : state)
        for (const QString& path : paths) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(f.readAll());
        }
}

} // namespace

BENCHMARK(BM_BackupWithMusic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoredZipPlusHashes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SnapshotBeforeSave)->Unit(benchmark::kMillisecond)->Iterations(150);
BENCHMARK(BM_SnapshotUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTextFilesOnce)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
