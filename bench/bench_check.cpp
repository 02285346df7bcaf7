// Check Card on a card of 1,000 MP3 files and 10 playlists, beside probing the same files alone.
// Both probe every file with the same stand-in for the scanner (it reads the whole file) on Qt's
// thread pool. The Scanned pair does the same with the media scanner on real MP3 files, and the
// check once more with the lengths already in a scan cache.
// Run by hand: build/bench/bench_check --benchmark_repetitions=5
#include "card/card_files.h"
#include "check/card_check.h"
#include "check/media_probe.h"
#include "check/report_format.h"
#include "preview/track_scan.h"
#include "preview/track_scan_cache.h"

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

    explicit Card(const QByteArray& audio = QByteArray(kTrackBytes, '\x55')) {
        const QString root = dir.path() + u'/';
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

// Three seconds of MP3 audio (the preview tests' tone).
const Card& mp3Card() {
    static const Card c([] {
        QFile tone(QStringLiteral(VELTRIO_SOURCE_DIR "/tests/preview/fixtures/tone.mp3"));
        tone.open(QIODevice::ReadOnly);
        return tone.readAll();
    }());
    return c;
}

// Each file decoded once, for its loudness as well, as the check's probe scans it.
void BM_ScanAlone(benchmark::State& state) {
    const QStringList& paths = mp3Card().paths;
    for (auto _ : state) {
        const QList<media::TrackScan> scans = QtConcurrent::blockingMapped(
            paths, [](const QString& path) { return media::scanTrack(path, media::ScanMode::WithLoudness); });
        benchmark::DoNotOptimize(scans.data());
    }
    state.counters["files"] = double(paths.size());
}

void BM_CheckCardScanned(benchmark::State& state) {
    check::CheckOptions options;
    options.probe = check::mediaTrackProbe();
    for (auto _ : state) {
        const check::Report report = check::checkCard(mp3Card().dir.path(), options);
        benchmark::DoNotOptimize(report.findings.data());
    }
}

// A second check: every length comes from the cache the first one filled.
void BM_CheckCardCached(benchmark::State& state) {
    media::TrackScanCache cache;
    check::CheckOptions options;
    options.probe = check::mediaTrackProbe(&cache);
    check::checkCard(mp3Card().dir.path(), options);
    for (auto _ : state) {
        const check::Report report = check::checkCard(mp3Card().dir.path(), options);
        benchmark::DoNotOptimize(report.findings.data());
    }
    state.counters["cached"] = double(cache.size());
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

// One playlist file of the largest size read (8 MiB, about 100,000 lines of 16 cues past the
// track's end), checked and written as JSON, beside only reading and splitting it into entries.
// Equal: every line the same; Distinct: no two lines alike. Peak memory is measured on the
// program itself (see the report), not here.
QByteArray hugePlaylist(bool distinct) {
    QByteArray bytes;
    bytes.reserve(card::kMaxPlaylistFileBytes);
    for (int i = 0;; ++i) {
        const int t = distinct ? 61 + i % 30000 : 61;
        QByteArray line = "T.mp3 V7";
        for (int k = 0; k < 10; ++k)
            line += " P" + QByteArray::number(t + k);
        for (int o = 1; o <= 3; ++o)
            line += ' ' + QByteArray::number(o) + '+' + QByteArray::number(t + 10 + 2 * o) + ' ' +
                    QByteArray::number(o) + '-' + QByteArray::number(t + 11 + 2 * o);
        line += "\r\n";
        if (bytes.size() + line.size() > card::kMaxPlaylistFileBytes)
            break;
        bytes += line;
    }
    return bytes;
}

struct HugeCard {
    QTemporaryDir dir;
    QString root = dir.path() + u'/';
    QByteArray playlist;
    explicit HugeCard(bool distinct) : playlist(hugePlaylist(distinct)) {
        QFile track(root + u"T.mp3"_s);
        track.open(QIODevice::WriteOnly);
        track.write("ID3");
        card::writePlaylist(root, u"1"_s, {u"T.mp3 V7"_s}, u"Huge"_s);
        QFile file(root + u"Programs/Program1.txt"_s);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(playlist);
    }
};

void BM_CheckHugePlaylist(benchmark::State& state) {
    HugeCard card(state.range(0) != 0);
    check::CheckOptions options;
    options.probe = [](const QString&) { return check::TrackInfo{60'000, {}}; };
    options.freeSpace = nullptr;
    for (auto _ : state) {
        const check::Report report = check::checkCard(card.root, options);
        QByteArray json;
        QTextStream out(&json);
        check::writeReportJson(report, out);
        out.flush();
        benchmark::DoNotOptimize(json.data());
        state.counters["errors"] = report.count(check::Severity::Error);
    }
}

void BM_CheckHugePlaylist_Baseline(benchmark::State& state) {
    HugeCard card(state.range(0) != 0);
    for (auto _ : state) {
        QFile file(card.root + u"Programs/Program1.txt"_s);
        file.open(QIODevice::ReadOnly);
        const QList<card::PlaylistEntry> entries = card::parsePlaylist(file.readAll());
        benchmark::DoNotOptimize(entries.data());
    }
}

BENCHMARK(BM_CheckHugePlaylist)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("distinct")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_CheckHugePlaylist_Baseline)->Arg(0)->Arg(1)->ArgName("distinct")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckCard)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckCardScanned)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckCardCached)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
