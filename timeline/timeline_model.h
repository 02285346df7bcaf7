#pragma once
// What the track's timeline shows, as plain data: the track's length and envelope, the pause
// times, and per output lane the stretches it is switched on. Built from the boxes as typed,
// so the strip follows them before anything is saved.

#include "card/advanced_string.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace timeline {

// One lane per output 1..8, then ALL.
inline constexpr int kLanes = card::kOutputs + 1;

struct Bar {
    double fromS = 0;
    double toS = 0;
    bool open = false; // never switched off: runs to the end of the strip
    bool operator==(const Bar&) const = default;
};

struct Model {
    qint64 lengthMs = -1;   // unknown while negative
    QList<quint8> envelope; // peaks 0..255, envelopeRate per second
    int envelopeRate = 100;
    QList<double> pauses; // seconds, in slot order
    std::array<QList<Bar>, kLanes> lanes;

    // Seconds the strip spans: the track, or (length unknown) just past the last time typed.
    double spanSeconds() const;
    // Replaces the times from settings as typed; the length and envelope stay.
    void setTimes(const card::TrackSettings& settings);
};

// The seconds between the scale's labelled ticks: the smallest of 1, 2, 5, 10, 15, 30 s, 1, 2, 5,
// 10, 15, 30 min… that keeps ticks at least minGapPx apart on a strip widthPx wide.
int scaleStep(double spanSeconds, int widthPx, int minGapPx);

// A box's text as seconds, when it holds a time (card/device_rules.h).
std::optional<double> secondsOf(const QString& text);
// "3:24" (hours are counted in minutes: "75:02").
QString clockText(qint64 ms);
// "Length 3:24 (204 s)".
QString lengthText(qint64 ms);
// "1:30" as "90"; nothing for text that is not minutes and two-digit seconds.
std::optional<QString> minutesToSeconds(const QString& text);
// The box's time lies at or after the end of a track of lengthMs (false while the length is unknown).
bool isPastEnd(const QString& text, qint64 lengthMs);

} // namespace timeline
