#pragma once
// The loudness of a card's tracks in a terminal:
//   veltrio-setup --loudness FOLDER [--target LUFS] [--json]
// Each library file's loudness, peak and the change that levels it to the target, then the
// loudness jumps in each playlist (the check's loudness-jump findings).

#include "check/findings.h"

#include <QTextStream>

namespace check {

// Lowest and highest level target (LUFS).
inline constexpr double kMinLevelTarget = -23.0;
inline constexpr double kMaxLevelTarget = -14.0;

// The target as typed ("-16", "-16.5"), or nullopt when it is no number in range.
std::optional<double> parseLevelTarget(const QString& text);

// Prints the report to out and returns the exit code: 0, or 1 when a playlist has a jump; 2 when
// folder cannot be read as a card (the reason goes to err, nothing to out). probe must measure
// loudness for target (mediaTrackProbe); it is called for each library file and by the check.
int runLoudness(const QString& folder, double target, bool json, QTextStream& out, QTextStream& err,
                const TrackProbe& probe);

} // namespace check
