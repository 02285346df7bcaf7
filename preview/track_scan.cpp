/*
 * Measures an MP3 file for display and levelling. scanTrack walks the frames for length and
 * layout, then, depending on the mode, decodes nothing, a 16-bit mono stream for a peak envelope,
 * or float samples for both the envelope and loudness. The two builders bin decoded samples into
 * peaks, one value per 1/EnvelopeRate s. LoudnessMeter feeds libebur128 in 100 ms steps and keeps
 * the energy of each overlapping 400 ms block. A cancel flag, checked before opening and handed to
 * decodeEach during decoding, ends the scan with a cancelled result.
 */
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

TrackScan refused(int error) {
    TrackScan scan;
    scan.error = error;
    scan.reason = errorText(error);
    return scan;
}

bool isCancelled(const std::atomic<bool>* cancel) {
    // Relaxed ordering is enough: the flag only asks the scan to stop and guards no other data.
    return cancel && cancel->load(std::memory_order_relaxed);
}

TrackScan cancelledScan() {
    TrackScan scan;
    scan.cancelled = true;
    scan.reason = u"The scan was cancelled."_s;
    return scan;
}

quint8 peakValue(int peak) {
    peak = std::min(peak, 32768);
    // Maps 0..32768 onto 0..255, rounding up, so any non-zero peak gives at least 1 and 32768
    // gives 255.
    return quint8((peak * 255 + 32767) / 32768);
}

// Gathers the peak of each 1/EnvelopeRate s of mono samples.
class EnvelopeBuilder {
public:
    explicit EnvelopeBuilder(int rate) : m_rate(rate) { m_binEnd = nextEnd(); }

    void add(const qint16* samples, qint64 count) {
        while (count > 0) {
            // A chunk may cross bin ends: take stops at the current end, so each bin sees only its
            // own samples.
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
        // A partly filled last bin still counts. An empty one, right after a bin closed, does not.
        if (m_position > m_binEnd - binLength())
            m_values.append(peakValue(m_peak));
        return std::move(m_values);
    }

private:
    // Bin ends come from the bin count times rate, divided each time. When rate/EnvelopeRate is
    // not whole, bins differ by a sample but never drift from the true times.
    qint64 nextEnd() const { return (qint64(m_values.size()) + 1) * m_rate / EnvelopeRate; }
    qint64 binLength() const { return nextEnd() - qint64(m_values.size()) * m_rate / EnvelopeRate; }

    qint64 m_rate;
    qint64 m_position = 0;
    qint64 m_binEnd = 0;
    int m_peak = 0;
    QList<quint8> m_values;
};

// The same from float samples, mixed to mono as the 16-bit decode mixes them.
class FloatEnvelopeBuilder {
public:
    explicit FloatEnvelopeBuilder(int rate) : m_rate(rate) { m_binEnd = nextEnd(); }

    void add(const float* samples, int channels, qint64 count) {
        while (count > 0) {
            const qint64 take = std::min(count, m_binEnd - m_position);
            float peak = m_peak;
            if (channels == 1) {
                for (qint64 i = 0; i < take; ++i)
                    peak = std::max(peak, std::abs(samples[i]));
            } else {
                for (qint64 i = 0; i < take; ++i)
                    peak = std::max(peak, std::abs(samples[2 * i] + samples[2 * i + 1]));
            }
            m_peak = peak;
            samples += take * channels;
            count -= take;
            m_position += take;
            if (m_position == m_binEnd) {
                m_values.append(value(channels));
                m_peak = 0;
                m_binEnd = nextEnd();
            }
        }
        // Kept for finish, which has no channel count of its own.
        m_channels = channels;
    }

    QList<quint8> finish() {
        if (m_position > m_binEnd - binLength())
            m_values.append(value(m_channels));
        return std::move(m_values);
    }

private:
    quint8 value(int channels) const {
        const float full = channels == 1 ? m_peak : m_peak * 0.5f;
        // Float samples may go beyond full scale, so the peak is capped at 1.0 before scaling to
        // 255.
        return quint8(std::lround(std::min(full, 1.0f) * 255.0f));
    }
    qint64 nextEnd() const { return (qint64(m_values.size()) + 1) * m_rate / EnvelopeRate; }
    qint64 binLength() const { return nextEnd() - qint64(m_values.size()) * m_rate / EnvelopeRate; }

    qint64 m_rate;
    qint64 m_position = 0;
    qint64 m_binEnd = 0;
    float m_peak = 0;
    int m_channels = 1;
    QList<quint8> m_values;
};

// The envelope of the frames in reader; the length is the frame walk's.
TrackScan decodeEnvelope(const StreamLayout& layout, DeviceReader* reader, const std::atomic<bool>* cancel) {
    const Decoder decoder = openDecoder(reader, layout.sampleRate, 1, MPG123_ENC_SIGNED_16, true);
    if (!decoder)
        return refused(DecoderFailed);
    EnvelopeBuilder envelope(layout.sampleRate);
    qint64 frames = 0;
    const auto take = [&envelope](const unsigned char* audio, size_t bytes) {
        envelope.add(reinterpret_cast<const qint16*>(audio), qint64(bytes / 2));
    };
    if (decodeEach(decoder.get(), cancel, &frames, take) == DecodeEnd::Cancelled)
        return cancelledScan();
    // A walk that found frames but decoded none is treated as no MPEG audio.
    if (frames == 0)
        return refused(NotMpegAudio);
    TrackScan scan;
    scan.envelope = envelope.finish();
    return scan;
}

struct MeterDeleter {
    // libebur128's destroy takes the address of the pointer.
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;

// Feeds the meter and reads the energy of each 100 ms as it ends; a gating block (400 ms, one
// every 100 ms) is the mean of four in a row, which is kept.
class LoudnessMeter {
public:
    LoudnessMeter(int rate, int channels)
        : m_channels(channels), m_step((rate + 5) / 10),
          m_meter(
              ebur128_init(unsigned(channels), unsigned(rate), EBUR128_MODE_M | EBUR128_MODE_SAMPLE_PEAK)) {
        if (m_meter && channels == 1)
            ebur128_set_channel(m_meter.get(), 0, EBUR128_DUAL_MONO);
    }
    bool ready() const { return bool(m_meter); }

    void add(const float* samples, qint64 frames) {
        while (frames > 0) {
            const qint64 take = std::min(frames, m_step - m_inStep);
            ebur128_add_frames_float(m_meter.get(), samples, size_t(take));
            samples += take * m_channels;
            frames -= take;
            m_inStep += take;
            if (m_inStep == m_step) {
                m_inStep = 0;
                endStep();
            }
        }
    }

    Loudness finish() {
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
        // Peak in dB relative to full scale. A peak of exactly 0 gives minus infinity.
        result.samplePeakDb = peak > 0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
        return result;
    }

private:
    // A short last step ends no block.
    void endStep() {
        double lufs = -HUGE_VAL;
        // The last 100 ms loudness in LUFS is turned back into mean-square energy. The 0.691
        // offset undoes the loudness formula's constant. Silence gives minus infinity, stored as
        // 0.
        ebur128_loudness_window(m_meter.get(), 100, &lufs);
        m_recent[m_steps % 4] = std::isfinite(lufs) ? std::pow(10.0, (lufs + 0.691) / 10.0) : 0.0;
        // From the fourth step on, each step appends the mean of the last four, so blocks are 400
        // ms long and start 100 ms apart.
        if (++m_steps >= 4)
            m_blocks.append(float((m_recent[0] + m_recent[1] + m_recent[2] + m_recent[3]) / 4.0));
    }

    int m_channels;
    qint64 m_step;
    qint64 m_inStep = 0;
    qint64 m_steps = 0;
    double m_recent[4] = {};
    Meter m_meter;
    QList<float> m_blocks;
};

// The envelope and the loudness of the frames in reader, decoded to float so that samples over
// full scale are measured as they are.
TrackScan decodeWithLoudness(const StreamLayout& layout, DeviceReader* reader,
                             const std::atomic<bool>* cancel) {
    // Anything other than mono is decoded as two channels.
    const int channels = layout.channels == 1 ? 1 : 2;
    const Decoder decoder = openDecoder(reader, layout.sampleRate, channels, MPG123_ENC_FLOAT_32);
    if (!decoder)
        return refused(DecoderFailed);
    LoudnessMeter meter(layout.sampleRate, channels);
    if (!meter.ready())
        return refused(DecoderFailed);
    FloatEnvelopeBuilder envelope(layout.sampleRate);
    qint64 frames = 0;
    const auto take = [&](const unsigned char* audio, size_t bytes) {
        const auto* samples = reinterpret_cast<const float*>(audio);
        // Frames, not samples: a float count divided by the channel count.
        const qint64 count = qint64(bytes / sizeof(float)) / channels;
        meter.add(samples, count);
        envelope.add(samples, channels, count);
    };
    if (decodeEach(decoder.get(), cancel, &frames, take) == DecodeEnd::Cancelled)
        return cancelledScan();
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
        // Decoding starts at the audio found by the walk, after any leading tags.
        DeviceReader reader{&file, layout.audioStart};
        scan = mode == ScanMode::WithLoudness ? decodeWithLoudness(layout, &reader, cancel)
                                              : decodeEnvelope(layout, &reader, cancel);
        // A refused or cancelled decode is returned without the layout's fields.
        if (!scan.ok())
            return scan;
    }
    // The counts always come from the frame walk, whatever the decode saw.
    scan.sampleRate = layout.sampleRate;
    scan.channelCount = layout.channels;
    scan.samples = layout.samples;
    scan.mpegFrames = layout.frames;
    scan.truncated = layout.truncated;
    return scan;
}

} // namespace media
