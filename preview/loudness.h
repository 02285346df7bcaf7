#pragma once
// Integrated loudness (BS.1770, LUFS) from the 400 ms gating blocks a scan keeps, so the loudness
// after a gain change is found by gating the blocks again rather than by shifting the figure, and
// the number of MP3 gain steps that brings a track to a target. Qt Core only.

#include <QList>
#include <QString>

#include <atomic>
#include <cmath>
#include <optional>

namespace media {

// One step of an MP3 frame's global gain: 2^(1/4) in amplitude.
inline constexpr double GainStepDb = 1.50515;
// Neighbouring tracks this many LU apart or more are a jump.
inline constexpr double LoudnessJumpLu = 3.0;
// A boost never takes the true peak above this.
inline constexpr double TruePeakCeilingDb = -1.0;

struct Loudness {
    bool measured = false;
    double integrated = -HUGE_VAL;   // LUFS; -inf for silence or less than 400 ms of sound
    double samplePeakDb = -HUGE_VAL; // dBFS of the largest decoded sample; above 0 when it clips
    // Mean square (channel-weighted) of each 400 ms block, one every 100 ms, as the meter gates them.
    QList<float> blockEnergies;
    // dBTP; measured only for tracks that would be boosted (measureTruePeak).
    std::optional<double> truePeakDb;
};

// The integrated loudness of blocks after a change of gainDb, gated as the meter gates.
double gatedLoudness(const QList<float>& blockEnergies, double gainDb = 0.0);

// The steps the loudness alone asks for: round((target - integrated) / GainStepDb); 0 for silence.
int loudnessSteps(double integrated, double target);
// The steps that bring the track towards target without boosting its true peak above the ceiling,
// nor cutting it for its peaks alone.
int levelSteps(double integrated, double target, double truePeakDb);

// The true peak (dBTP) of the MP3 file at path, from a decode of its own; nullopt when it cannot
// be decoded or the flag is set.
std::optional<double> measureTruePeak(const QString& path, const std::atomic<bool>* cancel = nullptr);

// "−14.2 LUFS · peak −0.7 dB"; empty when not measured.
QString loudnessText(const Loudness& loudness);
// "+3.0 dB", "−4.5 dB", "0.0 dB" for steps.
QString gainChangeText(int steps);

} // namespace media
