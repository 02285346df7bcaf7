#include "preview/track_scan.h"

#include "preview/media_error.h"
#include "preview/mp3_decoder.h"

#include <QFile>
#include <QFileInfo>

#include <mpg123.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace media {
namespace {

bool libraryReady() {
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

TrackScan refused(int error) {
    TrackScan scan;
    scan.error = error;
    scan.reason = errorText(error);
    return scan;
}

bool isCancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

TrackScan cancelledScan() {
    TrackScan scan;
    scan.cancelled = true;
    scan.reason = u"The scan was cancelled."_s;
    return scan;
}

// A RIFF file (a WAV renamed .mp3) can hold bytes that look like MPEG frames to a decoder
// that searches for them: refuse it before the decoder sees it.
bool looksLikeRiff(QFile& file) {
    const QByteArray start = file.read(12);
    return start.startsWith("RIFF") || start.startsWith("RIFX");
}

// Opens path with the given output channels; on failure sets *error.
Handle openStream(const QString& path, int outputChannels, int* error) {
    *error = DecoderFailed;
    if (!libraryReady())
        return nullptr;
    Handle handle(mpg123_new(nullptr, nullptr));
    if (!handle)
        return nullptr;
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET | (outputChannels == 1 ? MPG123_MONO_MIX : 0),
                 0);
    mpg123_format_none(handle.get());
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle.get(), rates[i], outputChannels == 1 ? MPG123_MONO : MPG123_MONO | MPG123_STEREO,
                      MPG123_ENC_SIGNED_16);
    *error = FileUnreadable;
    if (mpg123_open(handle.get(), QFile::encodeName(path).constData()) != MPG123_OK)
        return nullptr;
    *error = NotMpegAudio;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK)
        return nullptr;
    mpg123_frameinfo info{};
    if (mpg123_info(handle.get(), &info) != MPG123_OK)
        return nullptr;
    *error = NotLayer3;
    if (info.layer != 3)
        return nullptr;
    *error = NoError;
    return handle;
}

void describeStream(mpg123_handle* handle, TrackScan* scan) {
    mpg123_frameinfo info{};
    mpg123_info(handle, &info);
    scan->sampleRate = int(info.rate);
    scan->channelCount = info.mode == MPG123_M_MONO ? 1 : 2;
}

quint8 peakValue(int peak) {
    return quint8((peak * 255 + 32767) / 32768);
}

// Gathers the peak of each 1/EnvelopeRate s of mono samples.
class EnvelopeBuilder {
public:
    explicit EnvelopeBuilder(int rate) : m_rate(rate) { m_binEnd = nextEnd(); }

    void add(const qint16* samples, qint64 count) {
        while (count > 0) {
            const qint64 take = std::min(count, m_binEnd - m_position);
            int peak = m_peak;
            for (qint64 i = 0; i < take; ++i)
                peak = std::max(peak, std::abs(int(samples[i])));
            m_peak = peak;
            samples += take;
            count -= take;
            m_position += take;
            if (m_position == m_binEnd) {
                m_values.append(peakValue(m_peak));
                m_peak = 0;
                m_binEnd = nextEnd();
            }
        }
    }

    QList<quint8> finish() {
        if (m_position > m_binEnd - binLength())
            m_values.append(peakValue(m_peak));
        return std::move(m_values);
    }

private:
    qint64 nextEnd() const { return (qint64(m_values.size()) + 1) * m_rate / EnvelopeRate; }
    qint64 binLength() const { return nextEnd() - qint64(m_values.size()) * m_rate / EnvelopeRate; }

    qint64 m_rate;
    qint64 m_position = 0;
    qint64 m_binEnd = 0;
    int m_peak = 0;
    QList<quint8> m_values;
};

qint64 statedFrames(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? headerFrameCount(file) : -1;
}

// libmpg123's own frame walk: it reads every frame header (the header's count is not trusted)
// and applies the same gapless rules as its decoder. It takes a few milliseconds a song, so the
// cancel flag is only looked at before it.
TrackScan walkFrames(Handle handle, const QString& path) {
    TrackScan scan;
    describeStream(handle.get(), &scan);
    const off_t promised = mpg123_length(handle.get());
    if (mpg123_scan(handle.get()) != MPG123_OK)
        return refused(FileUnreadable);
    const off_t samples = mpg123_length(handle.get());
    const off_t frames = mpg123_framelength(handle.get());
    if (samples <= 0 || frames <= 0)
        return refused(NotMpegAudio);
    scan.samples = samples;
    scan.mpegFrames = frames;
    scan.truncated = statedFrames(path) > 0 && samples < promised;
    if (scan.truncated) {
        // Its walk then leaves the start untrimmed, where its decoder still cuts the encoder's
        // delay and its own.
        constexpr long DecoderDelay = 529;
        long delay = -1;
        double unused = 0;
        if (mpg123_getstate(handle.get(), MPG123_ENC_DELAY, &delay, &unused) == MPG123_OK && delay >= 0)
            scan.samples = std::max<qint64>(0, scan.samples - delay - DecoderDelay);
    }
    return scan;
}

TrackScan decodeFrames(Handle handle, const QString& path, const std::atomic<bool>* cancel) {
    TrackScan scan;
    describeStream(handle.get(), &scan);
    EnvelopeBuilder envelope(scan.sampleRate);
    // With an Xing/Info header this is the length it states.
    const off_t promised = mpg123_length(handle.get());
    qint64 frames = 0;
    for (;;) {
        if ((frames & 15) == 0 && isCancelled(cancel))
            return cancelledScan();
        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int status = mpg123_decode_frame(handle.get(), &number, &audio, &bytes);
        if (status == MPG123_NEW_FORMAT)
            continue;
        if (status != MPG123_OK)
            break;
        ++frames;
        const qint64 count = qint64(bytes / 2);
        envelope.add(reinterpret_cast<const qint16*>(audio), count);
        scan.samples += count;
    }
    if (frames == 0)
        return refused(NotMpegAudio);
    scan.mpegFrames = mpg123_tellframe(handle.get());
    scan.truncated = statedFrames(path) > 0 && scan.samples < promised;
    scan.envelope = envelope.finish();
    return scan;
}

} // namespace

TrackScan scanTrack(const QString& path, ScanMode mode, const std::atomic<bool>* cancel) {
    if (isCancelled(cancel))
        return cancelledScan();
    const QFileInfo info(path);
    if (!info.isFile())
        return refused(FileNotFound);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(FileUnreadable);
    if (looksLikeRiff(file))
        return refused(NotMpegAudio);
    file.close();
    int error = NoError;
    Handle handle = openStream(path, mode == ScanMode::WithEnvelope ? 1 : 2, &error);
    if (!handle)
        return refused(error);
    return mode == ScanMode::WithEnvelope ? decodeFrames(std::move(handle), path, cancel)
                                          : walkFrames(std::move(handle), path);
}

} // namespace media
