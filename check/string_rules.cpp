#include "check/string_rules.h"

#include "card/advanced_string.h"

#include <algorithm>
#include <array>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace check {

namespace {

using card::SlotRef;

} // namespace

// Slots as users count them, 1 to 10.
QString slotText(const SlotRef& ref) {
    switch (ref.kind) {
    case SlotRef::Pause:
        return u"pause slot %1"_s.arg(ref.slot + 1);
    case SlotRef::Output:
        return u"output %1 slot %2"_s.arg(ref.output).arg(ref.slot + 1);
    case SlotRef::AllOutputs:
        return u"all outputs slot %1"_s.arg(ref.slot + 1);
    }
    return {};
}

std::optional<SlotRef> slotRefOf(const QString& text) {
    static const QRegularExpression pattern(u"^(?:(pause)|output ([1-8])|(all outputs)) slot (10|[1-9])$"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    SlotRef ref;
    ref.slot = match.captured(4).toInt() - 1;
    if (match.hasCaptured(2)) {
        ref.kind = SlotRef::Output;
        ref.output = match.captured(2).toInt();
    } else if (match.hasCaptured(3)) {
        ref.kind = SlotRef::AllOutputs;
    }
    return ref;
}

namespace {

// "the pause", "switching output 3 on", "switching all outputs off"
QString actionText(const SlotRef& ref) {
    const QString onOff = ref.slot % 2 == 0 ? u"on"_s : u"off"_s;
    switch (ref.kind) {
    case SlotRef::Pause:
        return u"The pause"_s;
    case SlotRef::Output:
        return u"Switching output %1 %2"_s.arg(ref.output).arg(onOff);
    case SlotRef::AllOutputs:
        return u"Switching all outputs "_s + onOff;
    }
    return {};
}

Finding placed(Severity severity, const char* code, const Place& place, const QString& message) {
    Finding f;
    f.severity = severity;
    f.code = QString::fromLatin1(code);
    f.file = place.file;
    f.playlist = place.playlist;
    f.entry = place.entry;
    f.message = message;
    return f;
}

struct Timed {
    SlotRef ref;
    std::int16_t seconds = 0;
};

// Every time the string holds, in the device's order (by time; equal times as composing orders
// them: slot by slot pause then all outputs, then output 1 to 8 slot by slot).
QList<Timed> timesOf(const card::TrackSettings& s) {
    QList<Timed> times;
    auto add = [&times](const QString& text, SlotRef ref) {
        std::int16_t seconds = 0;
        if (!text.isEmpty() && card::parseTime(text, &seconds))
            times.append({ref, seconds});
    };
    for (int i = 0; i < card::kSlots; ++i) {
        add(s.pauses[i], {SlotRef::Pause, 0, i});
        add(s.allOutputs[i], {SlotRef::AllOutputs, 0, i});
    }
    for (int d = 1; d <= card::kOutputs; ++d) {
        for (int i = 0; i < card::kSlots; ++i)
            add(s.outputs[d - 1][i], {SlotRef::Output, d, i});
    }
    std::stable_sort(times.begin(), times.end(),
                     [](const Timed& a, const Timed& b) { return a.seconds < b.seconds; });
    return times;
}

bool sameRef(const SlotRef& a, const SlotRef& b) {
    return a.kind == b.kind && a.output == b.output && a.slot == b.slot;
}

} // namespace

QString formatLength(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

QList<Finding> badStringFindings(const QString& adv, const Place& place, const QString& expectedTrack) {
    QList<Finding> findings;
    if (adv.size() > card::kMaxAdvLength) {
        findings.append(placed(
            Severity::Error, "bad-string", place,
            u"The line in %1 has %2 characters; the device reads 79, so the rest is lost. "
            "Open the settings in Veltrio Playlist Setup and save them with fewer times."_s.arg(place.stored)
                .arg(adv.size())));
        return findings;
    }
    if (!adv.contains(".mp3"_L1)) {
        findings.append(placed(
            Severity::Error, "bad-string", place,
            u"The line in %1 holds no track name ending in lower-case \".mp3\", so the "
            "device cannot read it. Save the settings again in Veltrio Playlist Setup."_s.arg(place.stored)));
        return findings;
    }
    const card::TrackSettings settings = card::readAdvString(adv);
    if (!expectedTrack.isEmpty() && settings.trackName != expectedTrack) {
        findings.append(
            placed(Severity::Error, "bad-string", place,
                   u"%1 holds the settings of \"%2\", not of \"%3\". Save this track's settings "
                   "again, or delete the file."_s.arg(place.stored, settings.trackName, expectedTrack)));
        return findings;
    }
    // One blank at the end is read as nothing; any other difference is something the device skips.
    QString stored = adv;
    if (stored.endsWith(u' ') && !stored.endsWith("  "_L1))
        stored.chop(1);
    const card::ComposeResult composed = card::composeAdvString(settings);
    if (composed.status == card::ComposeResult::BadSlot) {
        Finding f =
            placed(Severity::Error, "bad-string", place,
                   u"In %1 the device reads \"%2\" as a time, which is not a number of seconds. "
                   "Correct the time and save the settings again."_s.arg(place.stored, composed.badText));
        f.slot = slotText(composed.badSlot);
        findings.append(f);
    } else if (composed.text != stored) {
        findings.append(placed(Severity::Error, "bad-string", place,
                               u"The device does not read the line in %1 as it stands: it reads \"%2\". Open "
                               "the settings in Veltrio Playlist Setup and save them again."_s.arg(
                                   place.stored, composed.text)));
    }
    return findings;
}

QList<Finding> timeFindings(const QString& adv, std::optional<qint64> lengthMs, const Place& place) {
    QList<Finding> findings;
    if (!adv.contains(".mp3"_L1))
        return findings;
    const QList<Timed> times = timesOf(card::readAdvString(adv));
    auto pastEnd = [&lengthMs](const Timed& t) { return lengthMs && qint64(t.seconds) * 1000 >= *lengthMs; };

    for (const Timed& t : times) {
        if (!pastEnd(t))
            continue;
        Finding f = placed(Severity::Error, "cue-past-end", place,
                           u"%1 at %2 s comes at or after the end of the track (it lasts %3), so it never "
                           "happens. Set an earlier time or empty the slot."_s.arg(actionText(t.ref))
                               .arg(t.seconds)
                               .arg(formatLength(*lengthMs)));
        f.slot = slotText(t.ref);
        findings.append(f);
    }

    struct State {
        bool on = false;
        Timed by;
    };
    std::array<State, card::kOutputs> outputs;
    for (const Timed& t : times) {
        if (pastEnd(t) || t.ref.kind == SlotRef::Pause)
            continue;
        const bool on = t.ref.slot % 2 == 0;
        const int first = t.ref.kind == SlotRef::AllOutputs ? 0 : t.ref.output - 1;
        const int last = t.ref.kind == SlotRef::AllOutputs ? card::kOutputs - 1 : t.ref.output - 1;
        for (int d = first; d <= last; ++d)
            outputs[d] = {on, t};
    }
    const bool allByOne = std::all_of(outputs.begin(), outputs.end(), [&](const State& s) {
        return s.on && s.by.ref.kind == SlotRef::AllOutputs && sameRef(s.by.ref, outputs[0].by.ref);
    });
    const QString advice = u"Add a switch-off time, unless it should stay on after the track."_s;
    if (allByOne) {
        Finding f = placed(Severity::Warning, "output-left-on", place,
                           u"All outputs are switched on at %1 s and not off before the track ends. "_s.arg(
                               outputs[0].by.seconds) +
                               advice);
        f.slot = slotText(outputs[0].by.ref);
        findings.append(f);
        return findings;
    }
    for (int d = 0; d < card::kOutputs; ++d) {
        if (!outputs[d].on)
            continue;
        const Timed& by = outputs[d].by;
        const QString how = by.ref.kind == SlotRef::AllOutputs ? u" (with all outputs)"_s : QString();
        Finding f =
            placed(Severity::Warning, "output-left-on", place,
                   u"Output %1 is switched on at %2 s%3 and not off before the track ends. "_s.arg(d + 1)
                           .arg(by.seconds)
                           .arg(how) +
                       advice);
        f.slot = slotText(by.ref);
        findings.append(f);
    }
    return findings;
}

} // namespace check
