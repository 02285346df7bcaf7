// The preview: opening (checking and scanning) an MP3 through the command layer beside plainly
// reading the same bytes; and, with an audio server, how soon sound starts after "play" and
// ends after "stop", beside a bare QAudioSink fed the same tone. Sound is timed from the test
// sink's monitor (parec), so both sides carry the same recording delay.
//   VELTRIO_PULSE_SINK=test_sink ./bench_preview   (the audio pairs skip without it)

#include "preview/media_commands.h"
#include "preview/mp3_decoder.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Builds the path from this source file's compile-time location, so the fixtures are found from
// any working directory.
QString fixture(const QString& name) {
    return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + u"/../tests/preview/fixtures/"_s + name;
}

// Returns an empty array when the file can't be opened, so a missing fixture shows up as zero
// bytes rather than as an error.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// tone.mp3 repeated: 3 s a copy, so 60 copies are a three-minute song.
const QString& songOf(int copies) {
    // Both are static, so each length of song is written only once per process and reused by every
    // benchmark that asks for it. The returned reference points into the static map.
    static QTemporaryDir dir;
    static QMap<int, QString> made;
    if (!made.contains(copies)) {
        const QString path = dir.filePath(u"song%1.mp3"_s.arg(copies));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // For example, copies = 60 writes sixty back-to-back copies of the tone fixture's bytes
        // into one file.
        f.write(readAll(fixture(u"tone.mp3"_s)).repeated(copies));
        made.insert(copies, path);
    }
    return made[copies];
}

QByteArray openCommand(const QString& path) {
    // The path is quoted and converted with QFile::encodeName. The alias MP3Play is the name that
    // the later play, stop and close commands use.
    const QByteArray command = "open \"" + QFile::encodeName(path) + "\" type MPEGVideo Alias MP3Play";
    // Pads the command with spaces to 255 characters; leftJustified leaves a longer command as it
    // is.
    return command.leftJustified(255, ' ');
}

// The baseline for BM_OpenClose reads the same file fully into memory in each iteration.
void BM_ReadFile_Baseline(benchmark::State& state) {
    const QString path = songOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(path));
    // Both benchmarks report file bytes per second, so they compare directly: Arg(1) is one 3 s
    // copy and Arg(60) is three minutes.
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_ReadFile_Baseline)->Arg(1)->Arg(60)->Unit(benchmark::kMicrosecond);

void BM_OpenClose(benchmark::State& state) {
    const QByteArray open = openCommand(songOf(int(state.range(0))));
    media::CommandLayer layer;
    for (auto _ : state) {
        // A non-zero return from send counts as a failed open, and the loop stops instead of
        // timing failures.
        if (layer.send(open) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        // Closing after each open frees the alias MP3Play for the next open.
        layer.send("close MP3Play");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(songOf(int(state.range(0)))).size());
}
BENCHMARK(BM_OpenClose)->Arg(1)->Arg(60)->Unit(benchmark::kMicrosecond);

// The monitor of the test sink, read as it arrives.
class Monitor {
public:
    // Records the sink's monitor as raw 16-bit stereo at 44100 Hz. Returns false, so the audio
    // pairs skip, when the variable is unset or parec neither starts nor yields data within 5 s.
    bool start() {
        const QString sink = qEnvironmentVariable("VELTRIO_PULSE_SINK");
        if (sink.isEmpty())
            return false;
        m_parec.start(u"parec"_s, {u"-d"_s, sink + u".monitor"_s, u"--raw"_s, u"--format=s16le"_s,
                                   u"--rate=44100"_s, u"--channels=2"_s, u"--latency-msec=10"_s});
        if (!m_parec.waitForStarted(5000) || !m_parec.waitForReadyRead(5000))
            return false;
        QProcess::execute(u"pactl"_s, {u"suspend-sink"_s, sink, u"1"_s});
        QProcess::execute(u"pactl"_s, {u"suspend-sink"_s, sink, u"0"_s});
        return true;
    }
    // Kills the recorder and waits up to 2 s for it to exit.
    ~Monitor() {
        m_parec.kill();
        m_parec.waitForFinished(2000);
    }
    // Reads on until a 10 ms window is loud (or quiet); false after two seconds.
    bool waitFor(bool loud) {
        QElapsedTimer deadline;
        deadline.start();
        // Only audio that arrives after this call is judged: skipping what was already read keeps
        // sound left over from the previous phase from ending the wait.
        m_checked = m_pcm.size();
        while (deadline.elapsed() < 2000) {
            // Waits at most 5 ms for output, so the two-second deadline is checked often.
            m_parec.waitForReadyRead(5);
            m_pcm += m_parec.readAllStandardOutput();
            // 441 frames × 2 channels × 2 bytes = 1764 bytes, which is 10 ms at 44100 Hz. Windows
            // are checked back to back, and a partial window waits for more data.
            constexpr qsizetype window = 441 * 4;
            for (; m_checked + window <= m_pcm.size(); m_checked += window)
                if ((rms(m_checked, window) > 0.05) == loud)
                    return true;
        }
        return false;
    }

private:
    // RMS over bytes/2 samples starting at at, with both channels mixed, scaled by 1/32768. For
    // example, samples all at 3277 give about 0.1, which is above the 0.05 loud threshold.
    double rms(qsizetype at, qsizetype bytes) const {
        const auto* s = reinterpret_cast<const qint16*>(m_pcm.constData() + at);
        double sum = 0;
        for (qsizetype i = 0; i < bytes / 2; ++i)
            sum += double(s[i]) * s[i];
        return std::sqrt(sum / double(bytes / 2)) / 32768;
    }
    QProcess m_parec;
    QByteArray m_pcm;
    qsizetype m_checked = 0;
};

// Made on first use and shared by both audio benchmarks. When start() fails this stays nullptr for
// the rest of the run, with no retry.
Monitor* monitor() {
    static std::unique_ptr<Monitor> m = [] {
        auto made = std::make_unique<Monitor>();
        return made->start() ? std::move(made) : nullptr;
    }();
    return m.get();
}

// Times play → sound (range 0) or stop → silence (range 1) through the command layer.
void BM_Layer(benchmark::State& state) {
    Monitor* mon = monitor();
    if (!mon) {
        state.SkipWithError("no audio server");
        return;
    }
    // Both phases run in every iteration; the range only picks which interval is reported (0 is
    // play → sound, 1 is stop → silence).
    const bool timeStop = state.range(0) == 1;
    media::CommandLayer layer;
    const QByteArray open = openCommand(fixture(u"tone.mp3"_s));
    for (auto _ : state) {
        // Every iteration opens the file afresh and closes it at the end.
        layer.send(open);
        QElapsedTimer t;
        t.start();
        // The timer already runs before play is sent, so the figure includes the layer's command
        // handling plus parec's recording delay.
        layer.send("play MP3Play");
        const bool heard = mon->waitFor(true);
        const double toSound = t.nsecsElapsed() / 1e9;
        t.restart();
        layer.send("stop MP3Play");
        const bool quiet = mon->waitFor(false);
        const double toSilence = t.nsecsElapsed() / 1e9;
        layer.send("close MP3Play");
        // The check comes after close, so the alias is released even when the recording missed the
        // sound.
        if (!heard || !quiet) {
            state.SkipWithError("sound not seen in the recording");
            break;
        }
        // With UseManualTime only this interval counts; open, close and the other phase are not
        // timed.
        state.SetIterationTime(timeStop ? toSilence : toSound);
    }
}
// A fixed 15 iterations, since each iteration takes real audio time.
BENCHMARK(BM_Layer)->ArgName("stop")->Arg(0)->Arg(1)->UseManualTime()->Iterations(15)->Unit(
    benchmark::kMillisecond);

// The same through a bare QAudioSink, fed the decoded tone up front.
void BM_BareSink_Baseline(benchmark::State& state) {
    Monitor* mon = monitor();
    if (!mon) {
        state.SkipWithError("no audio server");
        return;
    }
    const bool timeStop = state.range(0) == 1;
    int error = 0;
    auto decoder = media::Mp3Decoder::open(QFile::encodeName(fixture(u"tone.mp3"_s)), &error);
    QByteArray pcm(256 * 1024, '\0');
    // Decodes up to 256 KiB once, before timing; truncate keeps only the bytes the decoder
    // returned.
    pcm.truncate(decoder->read(pcm.data(), pcm.size()));
    QAudioFormat format;
    format.setSampleRate(decoder->sampleRate());
    format.setChannelCount(decoder->channelCount());
    format.setSampleFormat(QAudioFormat::Int16);
    for (auto _ : state) {
        // A new sink per iteration, as the layer opens afresh for each play.
        QAudioSink sink(QMediaDevices::defaultAudioOutput(), format);
        // bytesForDuration takes microseconds, so the buffer holds 250 ms of audio.
        sink.setBufferSize(format.bytesForDuration(250'000));
        QElapsedTimer t;
        t.start();
        QIODevice* io = sink.start();
        // Writes the decoded tone, but no more than bytesFree reports.
        io->write(pcm.constData(), qMin<qsizetype>(pcm.size(), sink.bytesFree()));
        const bool heard = mon->waitFor(true);
        const double toSound = t.nsecsElapsed() / 1e9;
        t.restart();
        sink.stop();
        const bool quiet = mon->waitFor(false);
        const double toSilence = t.nsecsElapsed() / 1e9;
        if (!heard || !quiet) {
            state.SkipWithError("sound not seen in the recording");
            break;
        }
        state.SetIterationTime(timeStop ? toSilence : toSound);
    }
}
BENCHMARK(BM_BareSink_Baseline)
    ->ArgName("stop")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

} // namespace

// The application object exists before any benchmark creates QProcess or QAudioSink objects.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
