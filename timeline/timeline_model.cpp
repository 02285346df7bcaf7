/*
 * Turns a track's settings as typed into the timeline's plain data, and supplies the text helpers
 * for time boxes. Commands are kept only where they act within the track, sorted by time, then
 * split into pause times and per-lane on/off bars. spanSeconds reads the pauses and bars that
 * setTimes fills, so the span follows the last setTimes call whenever the length is unknown.
 */
#include "timeline/timeline_model.h"

#include "card/device_rules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace timeline {
namespace {

// On and off commands of one lane, in the order they act, swept into bars.
QList<Bar> barsOf(const QList<card::rules::Command>& commands) {
    // A repeated on while already on, or an off while already off, is ignored. For example, on at
    // 5, on at 8 and off at 20 give one bar from 5 to 20. A lane still on at the end keeps an open
    // bar whose toS equals its fromS.
    QList<Bar> bars;
    bool on = false;
    for (const card::rules::Command& c : commands) {
        // setTimes removes every command without seconds before calling this, so seconds is always
        // set here.
        const double at = *c.seconds;
        if (c.isOn() && !on) {
            bars.append({at, at, true});
            on = true;
        } else if (!c.isOn() && on) {
            bars.last().toS = at;
            bars.last().open = false;
            on = false;
        }
    }
    return bars;
}

} // namespace

double Model::spanSeconds() const {
    if (lengthMs > 0)
        return lengthMs / 1000.0;
    double last = 0;
    for (double p : pauses)
        last = std::max(last, p);
    for (const QList<Bar>& lane : lanes)
        for (const Bar& b : lane)
            last = std::max({last, b.fromS, b.toS});
    // With the length unknown, the span runs 10% past the latest pause or bar end and is never
    // under 10 s. A last time of 50 s gives 55 s; one of 4 s gives 10 s.
    return std::max(10.0, last * 1.1);
}

void Model::setTimes(const card::TrackSettings& settings) {
    // Only what acts is drawn: a time at the track's length or later, or below 0, never happens.
    const std::optional<qint64> length = lengthMs >= 0 ? std::optional(lengthMs) : std::nullopt;
    QList<card::rules::Command> acting = card::rules::commandsOfSettings(settings);
    acting.removeIf([&length](const card::rules::Command& c) {
        return !c.seconds || !card::rules::acts(*c.seconds, length);
    });
    card::rules::sortByTime(acting);
    pauses.clear();
    std::array<QList<card::rules::Command>, kLanes> byLane;
    for (const card::rules::Command& c : std::as_const(acting)) {
        switch (c.slot.kind) {
        case card::SlotRef::Pause:
            pauses.append(*c.seconds);
            break;
        case card::SlotRef::Output:
            // Output slots count from 1, so output n fills lane n-1. AllOutputs takes the last
            // lane, index card::kOutputs.
            byLane[c.slot.output - 1].append(c);
            break;
        case card::SlotRef::AllOutputs:
            byLane[card::kOutputs].append(c);
            break;
        }
    }
    for (int lane = 0; lane < kLanes; ++lane)
        lanes[lane] = barsOf(byLane[lane]);
}

std::optional<double> secondsOf(const QString& text) {
    const auto t = card::rules::timeOf(QStringView(text).trimmed());
    return t ? std::optional<double>(*t) : std::nullopt;
}

int scaleStep(double spanSeconds, int widthPx, int minGapPx) {
    static constexpr int kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    // Spans under 1 s count as 1 s. For example, 600 s on 400 px gives 0.667 px per second. With
    // minGapPx 40, 30 s is only 20 px apart, so 60 s is returned.
    const double perSecond = widthPx / std::max(spanSeconds, 1.0);
    for (int step : kSteps)
        if (step * perSecond >= minGapPx)
            return step;
    // Past the table, the step is the smallest whole number of hours that keeps the gap.
    return 3600 * int(std::ceil(minGapPx / (perSecond * 3600)));
}

QString clockText(qint64 ms) {
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    // Negative input clamps to 0, and minutes are not wrapped into hours: 4502000 ms gives 75:02.
    return u"%1:%2"_s.arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

QString lengthText(qint64 ms) {
    return u"Length %1 (%2 s)"_s.arg(clockText(ms)).arg(std::max<qint64>(0, ms) / 1000);
}

std::optional<QString> minutesToSeconds(const QString& text) {
    // Seconds must be exactly two digits, so "1:5" fails. "1:75" and minutes above 100000 are
    // rejected, as are minute digits that overflow toLongLong.
    static const QRegularExpression form(u"^(\\d+):(\\d\\d)$"_s);
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 minutes = m.captured(1).toLongLong(&ok);
    const int seconds = m.captured(2).toInt();
    if (!ok || seconds >= 60 || minutes > 100000)
        return std::nullopt;
    return QString::number(minutes * 60 + seconds);
}

bool isPastEnd(const QString& text, qint64 lengthMs) {
    // Empty text or an unknown length is never past the end.
    if (lengthMs < 0 || text.isEmpty())
        return false;
    const auto t = card::rules::timeOf(QStringView(text).trimmed());
    return t && card::rules::timingOf(*t, lengthMs) == card::rules::Timing::AtOrAfterEnd;
}

} // namespace timeline
