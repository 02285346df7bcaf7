#pragma once
// What levelling does to each file: its measured loudness and the gain change that brings it to a
// target, for the add plan and for files already on the card. Measuring decodes the whole file and
// belongs on a worker thread; the rest is plain arithmetic the windows call.

#include "preview/loudness.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

namespace session {

inline constexpr double kLevelTargetLowest = -23.0;
inline constexpr double kLevelTargetHighest = -14.0;
inline constexpr double kLevelTargetDefault = -18.0;

struct LevelMeasure {
    bool measured = false; // the file decoded and its loudness is known
    media::Loudness loudness;
    QString reason; // why it was not measured, or why its gain cannot be changed
    bool changeable = false;
};

// Decodes path once for its loudness, finds its true peak when some target could boost it, and
// tries the gain change on a copy in memory so a refusal is known before anything is written.
LevelMeasure measureForLevel(const QString& path, const std::atomic<bool>* cancel = nullptr);

// Gain steps for target; 0 when it cannot be changed or is not measured.
int levelStepsFor(const LevelMeasure& m, double target);
// "−14.2 LUFS", "silent", or empty while not measured.
QString loudnessCell(const LevelMeasure& m);
// "+3.0 dB", or why the file stays as it is.
QString changeCell(const LevelMeasure& m, double target);

// The copy's transform that changes the gain by steps; empty for 0 steps.
std::function<QString(QByteArray&)> levelTransform(int steps);

} // namespace session
