#include "timeline/timeline_model.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace timeline {
namespace {

// On and off events of one lane, swept in time order into bars.
QList<Bar> barsOf(const std::array<QString, card::kSlots>& times) {
    struct Event {
        double at;
        bool on;
    };
    QList<Event> events;
    for (int i = 0; i < card::kSlots; ++i)
        if (!times[i].isEmpty())
            if (const auto s = secondsOf(times[i]); s && *s >= 0)
                events.append({*s, i % 2 == 0});
    std::stable_sort(events.begin(), events.end(),
                     [](const Event& a, const Event& b) { return a.at < b.at; });
    QList<Bar> bars;
    bool on = false;
    for (const Event& e : events) {
        if (e.on && !on) {
            bars.append({e.at, e.at, true});
            on = true;
        } else if (!e.on && on) {
            bars.last().toS = e.at;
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
    return std::max(10.0, last * 1.1);
}

void Model::setTimes(const card::TrackSettings& settings) {
    pauses.clear();
    for (const QString& p : settings.pauses)
        if (!p.isEmpty())
            if (const auto s = secondsOf(p); s && *s >= 0)
                pauses.append(*s);
    for (int d = 0; d < card::kOutputs; ++d)
        lanes[d] = barsOf(settings.outputs[d]);
    lanes[card::kOutputs] = barsOf(settings.allOutputs);
}

std::optional<double> secondsOf(const QString& text) {
    std::int16_t value = 0;
    if (!card::parseTime(text, &value))
        return std::nullopt;
    return double(value);
}

QString clockText(qint64 ms) {
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    return u"%1:%2"_s.arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

QString lengthText(qint64 ms) {
    return u"Length %1 (%2 s)"_s.arg(clockText(ms)).arg(std::max<qint64>(0, ms) / 1000);
}

std::optional<QString> minutesToSeconds(const QString& text) {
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
    if (lengthMs < 0 || text.isEmpty())
        return false;
    const auto s = secondsOf(text);
    return s && *s * 1000 >= lengthMs;
}

} // namespace timeline
