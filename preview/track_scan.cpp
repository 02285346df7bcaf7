#include "preview/track_scan.h"

#include "preview/media_error.h"
#include "preview/mp3_frames.h"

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

// A decoder for mono output at rate, reading from the first real frame on.
Handle openDecoder(DeviceReader* reader, long rate) {
    if (!libraryReady())
        return nullptr;
    Handle handle(mpg123_new(nullptr, nullptr));
    if (!handle)
        return nullptr;
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_MONO_MIX, 0);
    // One output rate: parts at other rates are converted, so the envelope keeps its pace.
    mpg123_format_none(handle.get());
    mpg123_format(handle.get(), rate, MPG123_MONO, MPG123_ENC_SIGNED_16);
    if (!openFrom(handle.get(), reader))
        return nullptr;
    return handle;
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

// The envelope of the frames in reader; the length is the frame walk's.
TrackScan decodeEnvelope(const StreamLayout& layout, DeviceReader* reader, const std::atomic<bool>* cancel) {
    Handle handle = openDecoder(reader, layout.sampleRate);
    if (!handle)
        return refused(DecoderFailed);
    EnvelopeBuilder envelope(layout.sampleRate);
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
        envelope.add(reinterpret_cast<const qint16*>(audio), qint64(bytes / 2));
    }
    if (frames == 0)
        return refused(NotMpegAudio);
    TrackScan scan;
    scan.envelope = envelope.finish();
    return scan;
}

} // namespace

TrackScan scanTrack(const QString& path, ScanMode mode, const std::atomic<bool>* cancel) {
    if (isCancelled(cancel))
        return cancelledScan();
    if (!QFileInfo(path).isFile())
        return refused(FileNotFound);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(FileUnreadable);
    const StreamLayout layout = walkStream(file);
    if (layout.error != NoError)
        return refused(layout.error);
    if (layout.frames == 0)
        return refused(NotMpegAudio);
    TrackScan scan;
    if (mode == ScanMode::WithEnvelope) {
        DeviceReader reader{&file, layout.audioStart};
        scan = decodeEnvelope(layout, &reader, cancel);
        if (!scan.ok())
            return scan;
    }
    scan.sampleRate = layout.sampleRate;
    scan.channelCount = layout.channels;
    scan.samples = layout.samples;
    scan.mpegFrames = layout.frames;
    scan.truncated = layout.truncated;
    return scan;
}

} // namespace media
