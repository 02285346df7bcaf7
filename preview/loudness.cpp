/*
 * Turns the 400 ms block energies a scan keeps into integrated loudness by BS.1770's two-stage
 * gating. It then turns loudness against a target into whole MP3 gain steps, holding boosts under
 * the true-peak ceiling. measureTruePeak decodes the file itself to float and feeds libebur128 in
 * true-peak mode. The text helpers use the minus sign and show no negative zero.
 */
#include "preview/loudness.h"

#include "preview/mp3_frames.h"

#include <QFile>

#include <ebur128.h>
#include <mpg123.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace media {
namespace {

// The meter's own constants: the absolute gate at -70 LUFS, the relative one 10 LU below.
double energyOf(double lufs) {
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}
double lufsOf(double energy) {
    return 10.0 * std::log10(energy) - 0.691;
}

// A nonzero figure gets + or the minus sign, but a figure that rounds to zero gets none. So
// gainChangeText(2) is +3.0 dB and gainChangeText(0) is 0.0 dB.
QString signedNumber(double value, int decimals) {
    const QString text = QString::number(std::abs(value), 'f', decimals);
    if (text == QString::number(0.0, 'f', decimals))
        return text;
    return (value < 0 ? u"\u2212"_s : u"+"_s) + text;
}

// Swaps the ASCII hyphen for the minus sign; −0.04 rounds to −0.0 and shows as 0.0.
QString minusSigned(double value, int decimals) {
    QString text = QString::number(value, 'f', decimals);
    if (text.startsWith(u'-'))
        text.replace(0, 1, u'\u2212');
    return text == u"\u22120.0"_s ? u"0.0"_s : text;
}

} // namespace

// gainDb scales each block's energy by 10^(gainDb/10), so +3 dB nearly doubles it. Blocks under
// the absolute gate are dropped. A tenth of the mean of the rest is the relative gate, and the
// result is the mean of the blocks past both gates. If no block passes, the result is −inf.
double gatedLoudness(const QList<float>& blockEnergies, double gainDb) {
    const double factor = std::pow(10.0, gainDb / 10.0);
    const double absoluteGate = energyOf(-70.0);
    double sum = 0;
    qint64 count = 0;
    for (const float block : blockEnergies) {
        const double energy = double(block) * factor;
        if (energy >= absoluteGate) {
            sum += energy;
            ++count;
        }
    }
    if (count == 0)
        return -HUGE_VAL;
    const double relativeGate = sum / double(count) * 0.1;
    sum = 0;
    count = 0;
    for (const float block : blockEnergies) {
        const double energy = double(block) * factor;
        if (energy >= absoluteGate && energy >= relativeGate) {
            sum += energy;
            ++count;
        }
    }
    return count == 0 ? -HUGE_VAL : lufsOf(sum / double(count));
}

int loudnessSteps(double integrated, double target) {
    if (!std::isfinite(integrated))
        return 0;
    return int(std::lround((target - integrated) / GainStepDb));
}

// Cuts pass unchanged. A boost is capped at whole steps below the ceiling. For example, integrated
// −20 and target −14 want round(6 / 1.50515) = 4 steps, but a true peak of −3 dBTP leaves floor(2
// / 1.50515) = 1. A peak of −inf allows all the steps, and +inf allows none.
int levelSteps(double integrated, double target, double truePeakDb) {
    const int wanted = loudnessSteps(integrated, target);
    if (wanted <= 0)
        return wanted;
    const double room = std::isfinite(truePeakDb) ? std::floor((TruePeakCeilingDb - truePeakDb) / GainStepDb)
                                                  : (truePeakDb < 0 ? wanted : 0);
    return std::min(wanted, std::max(0, int(room)));
}

std::optional<double> measureTruePeak(const QString& path, const std::atomic<bool>* cancel) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const StreamLayout layout = walkStream(file);
    if (layout.error != 0 || layout.frames == 0)
        return std::nullopt;
    // Mono is decoded as one channel and anything else as two, the count the meter is set up with.
    const int channels = layout.channels == 1 ? 1 : 2;
    DeviceReader reader{&file, layout.audioStart};
    const Decoder decoder = openDecoder(&reader, layout.sampleRate, channels, MPG123_ENC_FLOAT_32);
    if (!decoder)
        return std::nullopt;
    std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> meter(
        ebur128_init(unsigned(channels), unsigned(layout.sampleRate), EBUR128_MODE_TRUE_PEAK),
        [](ebur128_state* s) { ebur128_destroy(&s); });
    if (!meter)
        return std::nullopt;
    qint64 frames = 0;
    // The decoder hands over bytes of interleaved floats; the meter takes frames, that is bytes /
    // sizeof(float) / channels.
    const auto take = [&](const unsigned char* audio, size_t bytes) {
        ebur128_add_frames_float(meter.get(), reinterpret_cast<const float*>(audio),
                                 bytes / sizeof(float) / size_t(channels));
    };
    if (decodeEach(decoder.get(), cancel, &frames, take) == DecodeEnd::Cancelled)
        return std::nullopt;
    double peak = 0;
    for (int channel = 0; channel < channels; ++channel) {
        double value = 0;
        if (ebur128_true_peak(meter.get(), unsigned(channel), &value) == EBUR128_SUCCESS)
            peak = std::max(peak, value);
    }
    // This is the largest channel peak, turned from linear into dB. A silent decode, or one where
    // every channel's query fails, leaves 0, which gives −inf.
    return peak > 0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
}

QString loudnessText(const Loudness& loudness) {
    if (!loudness.measured)
        return {};
    // A loudness of −inf shows as silent, and a peak of −inf as none.
    const QString level =
        std::isfinite(loudness.integrated) ? minusSigned(loudness.integrated, 1) + u" LUFS"_s : u"silent"_s;
    const QString peak =
        std::isfinite(loudness.samplePeakDb) ? minusSigned(loudness.samplePeakDb, 1) + u" dB"_s : u"none"_s;
    return level + u" \u00b7 peak "_s + peak;
}

QString gainChangeText(int steps) {
    return signedNumber(steps * GainStepDb, 1) + u" dB"_s;
}

} // namespace media
