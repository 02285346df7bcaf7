// Track scans beside libmpg123 doing the bare job on the same file: the length and envelope
// against a plain mono decode, the length alone against mpg123_scan; the scan with loudness
// against the length-and-envelope scan; the gain change of a whole file in memory against copying
// its bytes. The song (5 minutes of pink noise at 192 kbit/s) is made with sox and lame when the
// program starts.
//   ./bench_scan --benchmark_repetitions=5

#include "preview/mp3_gain.h"
#include "preview/track_scan.h"

#include <QFile>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <mpg123.h>

using namespace Qt::StringLiterals;

namespace {

// Succeeds only on a normal exit with code 0 within 600 s; a timeout counts as failure.
bool run(const QString& dir, const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(program, arguments);
    return process.waitForFinished(600'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Empty when sox or lame is missing.
const QString& song() {
    // Made once per process. Every benchmark skips while the path is empty.
    static QTemporaryDir dir;
    static const QString path = [] {
        if (QStandardPaths::findExecutable(u"sox"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"lame"_s).isEmpty())
            return QString();
        // 300 s of 16-bit stereo pink noise at 44100 Hz and half volume, then encoded at 192
        // kbit/s.
        if (!run(dir.path(), u"sox"_s,
                 {u"-n"_s, u"-r"_s, u"44100"_s, u"-c"_s, u"2"_s, u"-b"_s, u"16"_s, u"song.wav"_s, u"synth"_s,
                  u"300"_s, u"pinknoise"_s, u"vol"_s, u"0.5"_s}) ||
            !run(dir.path(), u"lame"_s, {u"--quiet"_s, u"-b"_s, u"192"_s, u"song.wav"_s, u"song.mp3"_s}))
            return QString();
        return dir.filePath(u"song.mp3"_s);
    }();
    return path;
}

// mpg123_format_none clears all output formats, so only 44100 Hz mono signed 16-bit is allowed;
// MPG123_MONO_MIX mixes the channels down.
mpg123_handle* openMono(const QByteArray& path) {
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_MONO_MIX, 0);
    mpg123_format_none(handle);
    mpg123_format(handle, 44100, MPG123_MONO, MPG123_ENC_SIGNED_16);
    mpg123_open(handle, path.constData());
    return handle;
}

// The baseline for BM_ScanEnvelope is a full mono decode that only counts samples.
void BM_DecodeMono_Baseline(benchmark::State& state) {
    if (song().isEmpty())
        return state.SkipWithError("sox or lame is missing");
    mpg123_init();
    const QByteArray path = song().toLocal8Bit();
    for (auto _ : state) {
        mpg123_handle* handle = openMono(path);
        qint64 samples = 0;
        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        // Decodes until the status is neither OK nor NEW_FORMAT, that is at the end or on an
        // error. bytes/2 counts 16-bit mono samples.
        for (int status = MPG123_OK; status == MPG123_OK || status == MPG123_NEW_FORMAT;) {
            status = mpg123_decode_frame(handle, &number, &audio, &bytes);
            samples += qint64(bytes / 2);
        }
        benchmark::DoNotOptimize(samples);
        mpg123_delete(handle);
    }
}
BENCHMARK(BM_DecodeMono_Baseline)->Unit(benchmark::kMillisecond);

void BM_ScanEnvelope(benchmark::State& state) {
    if (song().isEmpty())
        return state.SkipWithError("sox or lame is missing");
    for (auto _ : state) {
        const media::TrackScan scan = media::scanTrack(song(), media::ScanMode::WithEnvelope);
        // A failed scan or an empty envelope skips the benchmark rather than timing incomplete
        // work.
        if (!scan.ok() || scan.envelope.isEmpty())
            return state.SkipWithError("the scan failed");
        benchmark::DoNotOptimize(scan.envelope.constData());
    }
}
BENCHMARK(BM_ScanEnvelope)->Unit(benchmark::kMillisecond);

// The baseline for BM_ScanLength: mpg123_scan walks the stream so that mpg123_length returns the
// exact length.
void BM_Mpg123Scan_Baseline(benchmark::State& state) {
    if (song().isEmpty())
        return state.SkipWithError("sox or lame is missing");
    mpg123_init();
    const QByteArray path = song().toLocal8Bit();
    for (auto _ : state) {
        mpg123_handle* handle = mpg123_new(nullptr, nullptr);
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        mpg123_open(handle, path.constData());
        mpg123_scan(handle);
        benchmark::DoNotOptimize(mpg123_length(handle));
        mpg123_delete(handle);
    }
}
BENCHMARK(BM_Mpg123Scan_Baseline)->Unit(benchmark::kMicrosecond);

void BM_ScanLength(benchmark::State& state) {
    if (song().isEmpty())
        return state.SkipWithError("sox or lame is missing");
    for (auto _ : state) {
        const media::TrackScan scan = media::scanTrack(song(), media::ScanMode::LengthOnly);
        // Skipped when scanTrack reports a failure, so a failing scan is not timed.
        if (!scan.ok())
            return state.SkipWithError("the scan failed");
        benchmark::DoNotOptimize(scan.samples);
    }
}
BENCHMARK(BM_ScanLength)->Unit(benchmark::kMicrosecond);

// The baseline of the scan with loudness: today's length-and-envelope scan (BM_ScanEnvelope).
void BM_ScanLoudness(benchmark::State& state) {
    if (song().isEmpty())
        return state.SkipWithError("sox or lame is missing");
    for (auto _ : state) {
        const media::TrackScan scan = media::scanTrack(song(), media::ScanMode::WithLoudness);
        // A scan that ran but left loudness unmeasured also counts as a failure.
        if (!scan.ok() || !scan.loudness.measured)
            return state.SkipWithError("the scan failed");
        benchmark::DoNotOptimize(scan.loudness.integrated);
    }
}
BENCHMARK(BM_ScanLoudness)->Unit(benchmark::kMillisecond);

// Empty when the file can't be read, which includes song() being empty.
QByteArray songBytes() {
    QFile file(song());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The baseline for BM_ChangeGain is one plain copy of the whole file per iteration.
void BM_CopyBytes_Baseline(benchmark::State& state) {
    const QByteArray original = songBytes();
    if (original.isEmpty())
        return state.SkipWithError("sox or lame is missing");
    // Allocated once, outside the loop, without initialisation, since every copy overwrites all of
    // it.
    QByteArray bytes(original.size(), Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(bytes.data(), original.constData(), size_t(original.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
    // Reports the file size in megabytes alongside the time.
    state.counters["MB"] = double(original.size()) / 1e6;
}
BENCHMARK(BM_CopyBytes_Baseline)->Unit(benchmark::kMicrosecond);

// One gain change of the whole 7 MB song (up and down in turn, so the gains stay in range).
void BM_ChangeGain(benchmark::State& state) {
    // The same buffer is used in every iteration. Steps alternate 2, −2, 2, …
    QByteArray bytes = songBytes();
    if (bytes.isEmpty())
        return state.SkipWithError("sox or lame is missing");
    int steps = 2;
    for (auto _ : state) {
        const media::GainChange change = media::changeGain(bytes, steps);
        // A refused file skips the benchmark rather than timing a failure.
        if (!change.ok)
            return state.SkipWithError("the file was refused");
        steps = -steps;
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["MB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_ChangeGain)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
