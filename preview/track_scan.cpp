#include "preview/track_scan.h"

#include "preview/media_error.h"
#include "preview/mp3_frames.h"

#include <QFile>
#include <QFileInfo>

#include <ebur128.h>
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
    peak = std::min(peak, 32768);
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

struct MeterDeleter {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;

// Feeds the meter 100 ms at a time, so that after each step its momentary window is exactly the
// gating block it has just taken, which is kept.
class LoudnessMeter {
public:
    LoudnessMeter(int rate, int channels)
        : m_channels(channels), m_step((rate + 5) / 10),
          m_meter(
              ebur128_init(unsigned(channels), unsigned(rate), EBUR128_MODE_M | EBUR128_MODE_SAMPLE_PEAK)) {
        if (m_meter && channels == 1)
            ebur128_set_channel(m_meter.get(), 0, EBUR128_DUAL_MONO);
        m_pending.reserve(size_t(m_step * channels));
    }
    bool ready() const { return bool(m_meter); }

    void add(const float* samples, qint64 frames) {
        while (frames > 0) {
            const qint64 have = qint64(m_pending.size()) / m_channels;
            const qint64 take = std::min(frames, m_step - have);
            m_pending.insert(m_pending.end(), samples, samples + take * m_channels);
            samples += take * m_channels;
            frames -= take;
            if (have + take == m_step)
                flush();
        }
    }

    Loudness finish() {
        if (!m_pending.empty())
            flush();
        Loudness result;
        result.measured = true;
        result.blockEnergies = std::move(m_blocks);
        result.integrated = gatedLoudness(result.blockEnergies);
        double peak = 0;
        for (int channel = 0; channel < m_channels; ++channel) {
            double value = 0;
            if (ebur128_sample_peak(m_meter.get(), unsigned(channel), &value) == EBUR128_SUCCESS)
                peak = std::max(peak, value);
        }
        result.samplePeakDb = peak > 0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
        return result;
    }

private:
    void flush() {
        const size_t frames = m_pending.size() / size_t(m_channels);
        ebur128_add_frames_float(m_meter.get(), m_pending.data(), frames);
        m_fed += qint64(frames);
        m_pending.clear();
        // Whole blocks only: a short last step ends no block.
        if (qint64(frames) == m_step && m_fed >= 4 * m_step) {
            double lufs = -HUGE_VAL;
            ebur128_loudness_momentary(m_meter.get(), &lufs);
            m_blocks.append(std::isfinite(lufs) ? float(std::pow(10.0, (lufs + 0.691) / 10.0)) : 0.0f);
        }
    }

    int m_channels;
    qint64 m_step;
    qint64 m_fed = 0;
    Meter m_meter;
    std::vector<float> m_pending;
    QList<float> m_blocks;
};

// The envelope and the loudness of the frames in reader, decoded to float so that samples over
// full scale are measured as they are.
TrackScan decodeWithLoudness(const StreamLayout& layout, DeviceReader* reader,
                             const std::atomic<bool>* cancel) {
    if (!libraryReady())
        return refused(DecoderFailed);
    Handle handle(mpg123_new(nullptr, nullptr));
    if (!handle)
        return refused(DecoderFailed);
    const int channels = layout.channels == 1 ? 1 : 2;
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(handle.get());
    mpg123_format(handle.get(), layout.sampleRate, channels == 1 ? MPG123_MONO : MPG123_STEREO,
                  MPG123_ENC_FLOAT_32);
    if (!openFrom(handle.get(), reader))
        return refused(DecoderFailed);
    LoudnessMeter meter(layout.sampleRate, channels);
    if (!meter.ready())
        return refused(DecoderFailed);
    EnvelopeBuilder envelope(layout.sampleRate);
    std::vector<qint16> mono;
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
        const auto* samples = reinterpret_cast<const float*>(audio);
        const qint64 count = qint64(bytes / sizeof(float)) / channels;
        meter.add(samples, count);
        mono.resize(size_t(count));
        for (qint64 i = 0; i < count; ++i) {
            const float value = channels == 1 ? samples[i] : (samples[2 * i] + samples[2 * i + 1]) * 0.5f;
            mono[size_t(i)] = qint16(std::clamp(std::lround(value * 32768.0f), -32767L, 32767L));
        }
        envelope.add(mono.data(), count);
    }
    if (frames == 0)
        return refused(NotMpegAudio);
    TrackScan scan;
    scan.envelope = envelope.finish();
    scan.loudness = meter.finish();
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
    if (mode != ScanMode::LengthOnly) {
        DeviceReader reader{&file, layout.audioStart};
        scan = mode == ScanMode::WithLoudness ? decodeWithLoudness(layout, &reader, cancel)
                                              : decodeEnvelope(layout, &reader, cancel);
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
