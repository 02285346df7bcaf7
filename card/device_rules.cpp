/*
 * Holds the device's rules for the times and file names of a card. Times in advanced strings are
 * parsed into whole seconds and judged against a track's length; a line's or a settings object's
 * timed commands are gathered, sorted by time and checked for order; and file names are tested
 * against the characters and length the device accepts, with names made for kept copies.
 */
#include "card/device_rules.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace card::rules {

namespace {
constexpr QLatin1StringView kMp3 = ".mp3"_L1;
} // namespace

// Accepts an optional leading '-' and then ASCII digits only; an empty text, a lone "-", a '+',
// spaces or any other character give nullopt. Digits past the cap are still checked but no longer
// added, so a long run of digits cannot overflow. Example: "12" gives 12, "-0" gives 0, "1x" gives
// nullopt.
std::optional<std::int16_t> timeOf(QStringView text) {
    const qsizetype n = text.size();
    const bool negative = n > 0 && text[0] == u'-';
    qsizetype i = negative ? 1 : 0;
    if (i == n)
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < n; ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
        if (value <= 100000) // far enough past the range to know it is out of it
            value = value * 10 + (text[i].unicode() - u'0');
    }
    if (negative)
        value = -value;
    if (value < kEarliestTime || value > kLatestTime)
        return std::nullopt;
    return std::int16_t(value);
}

// A time valid for timeOf that is negative is refused here.
std::optional<std::int16_t> boxTimeOf(QStringView text) {
    const auto t = timeOf(text);
    return t && *t >= 0 ? t : std::nullopt;
}

// A negative time is before the start whatever the length; with the length unknown or negative any
// other time acts. Example: 204 s on a 204000 ms track is at its end, 203 s acts.
Timing timingOf(int seconds, std::optional<qint64> lengthMs) {
    if (seconds < 0)
        return Timing::BeforeStart;
    if (lengthMs && *lengthMs >= 0 && qint64(seconds) * 1000 >= *lengthMs)
        return Timing::AtOrAfterEnd;
    return Timing::Acts;
}

// Commands come in the order of the line's fields, and only fields that set a slot give one; each
// command takes its slot's text from the parsed settings and keeps the field's own text as its
// last member.
QList<Command> commandsOfLine(const QString& adv, QList<ReadField>* fields) {
    QList<ReadField> read;
    const TrackSettings settings = readAdvString(adv, &read);
    QList<Command> commands;
    for (const ReadField& f : std::as_const(read)) {
        if (f.effect.kind != FieldEffect::Slot)
            continue;
        const QString* text = nullptr;
        const SlotRef& ref = f.effect.slot;
        switch (ref.kind) {
        case SlotRef::Pause:
            text = &settings.pauses[ref.slot];
            break;
        case SlotRef::AllOutputs:
            text = &settings.allOutputs[ref.slot];
            break;
        case SlotRef::Output:
            text = &settings.outputs[ref.output - 1][ref.slot];
            break;
        }
        commands.append({ref, *text, timeOf(*text), f.text});
    }
    if (fields)
        *fields = std::move(read);
    return commands;
}

// Pause and all-outputs slots come in turns, slot by slot, then each output's slots; texts are
// trimmed, empty ones skipped, and no field text is kept.
QList<Command> commandsOfSettings(const TrackSettings& settings) {
    QList<Command> commands;
    const auto add = [&commands](const QString& text, SlotRef ref) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            commands.append({ref, trimmed, timeOf(trimmed), {}});
    };
    for (int i = 0; i < kSlots; ++i) {
        add(settings.pauses[i], {SlotRef::Pause, 0, i});
        add(settings.allOutputs[i], {SlotRef::AllOutputs, 0, i});
    }
    for (int d = 1; d <= kOutputs; ++d)
        for (int i = 0; i < kSlots; ++i)
            add(settings.outputs[d - 1][i], {SlotRef::Output, d, i});
    return commands;
}

// Commands with a time come before those without; the stable sort keeps commands without a time,
// and commands at equal times, in their given order.
void sortByTime(QList<Command>& commands) {
    std::stable_sort(commands.begin(), commands.end(), [](const Command& a, const Command& b) {
        if (!a.seconds || !b.seconds)
            return a.seconds.has_value() && !b.seconds.has_value();
        return *a.seconds < *b.seconds;
    });
}

// Commands without a time are skipped. Example: times 5, 10, 7 give index 2, since 7 is earlier
// than the latest time seen, 10; -1 means every time is in order.
qsizetype firstOutOfOrder(const QList<Command>& commands) {
    std::optional<std::int16_t> latest;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const auto& t = commands[i].seconds;
        if (!t)
            continue;
        if (latest && *t < *latest)
            return i;
        latest = latest ? std::max(*latest, *t) : *t;
    }
    return -1;
}

bool isDeviceSafeCharacter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u' ';
}

// The extension must be exactly lower-case ".mp3", and the stem must be non-empty, no longer than
// kDeviceSafeStemLength, start with no space and hold only ASCII letters, digits and spaces.
bool isDeviceSafeName(const QString& name) {
    if (!name.endsWith(kMp3))
        return false;
    const QStringView stem = QStringView(name).chopped(kMp3.size());
    if (stem.isEmpty() || stem.size() > kDeviceSafeStemLength || stem.front() == u' ')
        return false;
    return std::all_of(stem.begin(), stem.end(), isDeviceSafeCharacter);
}

// The extension is matched in any letter case and always written back as ".mp3"; a name without it
// gets it added. A device-safe name takes " n" inside the safe stem length, with the truncated
// stem trimmed so no space stands before the suffix; any other name takes " (n)" within
// kLongestCopyName. Example: "Intro.mp3" with 2 gives "Intro 2.mp3"; "Song.MP3" with 2 gives "Song
// (2).mp3".
QString keepBothName(const QString& name, int n) {
    const bool hasExtension = name.endsWith(kMp3, Qt::CaseInsensitive);
    QString stem = hasExtension ? name.chopped(kMp3.size()) : name;
    if (isDeviceSafeName(name)) {
        const QString suffix = u" %1"_s.arg(n);
        stem.truncate(kDeviceSafeStemLength - suffix.size());
        return stem.trimmed() + suffix + kMp3;
    }
    const QString suffix = u" (%1)"_s.arg(n);
    stem.truncate(kLongestCopyName - kMp3.size() - suffix.size());
    return stem + suffix + kMp3;
}

} // namespace card::rules
