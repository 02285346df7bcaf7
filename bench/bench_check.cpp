// Check Card on a card of 1,000 MP3 files and 10 playlists, beside probing the same files alone.
// Both probe every file with the same stand-in for the scanner (it reads the whole file) on Qt's
// thread pool. Run by hand: build/bench/bench_check --benchmark_repetitions=5
#include "card/card_files.h"
#include "check/card_check.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTracks = 1000;
constexpr int kPlaylists = 10;
constexpr int kEntries = 100;
constexpr int kTrackBytes = 64 * 1024;

check::TrackInfo readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, u"unreadable"_s};
    char buffer[16 * 1024];
    qint64 total = 0;
    for (qint64 n; (n = file.read(buffer, sizeof buffer)) > 0;)
        total += n;
    return {total * 8, {}}; // a made-up length that depends on every byte read
}

struct Card {
    QTemporaryDir dir;
    QStringList paths;

    Card() {
        const QString root = dir.path() + u'/';
        const QByteArray audio(kTrackBytes, '\x55');
        QStringList names;
        for (int i = 0; i < kTracks; ++i) {
            names.append(u"Track %1.mp3"_s.arg(i, 4, 10, QChar(u'0')));
            paths.append(root + names.last());
            QFile f(paths.last());
            f.open(QIODevice::WriteOnly);
            f.write(audio);
            if (i % 10 == 0)
                card::writeTrackSettings(root, names.last(), names.last() + u"5V6 1+5 P10 1-20"_s);
        }
        for (int p = 0; p < kPlaylists; ++p) {
            QStringList entries;
            for (int e = 0; e < kEntries; ++e)
                entries.append(names[(p * kEntries + e * 7) % kTracks] + u" V7 2+1 2-3"_s);
            card::writePlaylist(root, QString::number(p), entries, u"Show %1"_s.arg(p));
        }
        card::writeLibraryFile(root, names);
    }
};

const Card& theCard() {
    static const Card c;
    return c;
}

void BM_ProbeAlone(benchmark::State& state) {
    const QStringList& paths = theCard().paths;
    for (auto _ : state) {
        const QList<check::TrackInfo> infos = QtConcurrent::blockingMapped(paths, readWholeFile);
        benchmark::DoNotOptimize(infos.data());
    }
    state.counters["files"] = double(paths.size());
}

void BM_CheckCard(benchmark::State& state) {
    check::CheckOptions options;
    options.probe = readWholeFile;
    std::size_t findings = 0;
    for (auto _ : state) {
        const check::Report report = check::checkCard(theCard().dir.path(), options);
        findings = std::size_t(report.findings.size());
        benchmark::DoNotOptimize(report.findings.data());
    }
    state.counters["findings"] = double(findings);
}

} // namespace

BENCHMARK(BM_ProbeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckCard)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
