/*
 * Checks one stored advanced-string line for a track. badStringFindings asks whether the device
 * reads the line as stored, and timeFindings asks whether its times fall inside the track and
 * whether any output is left switched on. Both functions build each Finding through placed, which
 * copies the Place into it. Findings about a slot carry slotText's wording, which slotRefOf parses
 * back. badStringFindings stops at the first whole-line fault; otherwise it walks the fields read
 * from the line next to the commands from card::rules::commandsOfLine. timeFindings keeps only
 * commands that have seconds, sorts them by time and replays the switches.
 */
#include "check/string_rules.h"

#include "card/advanced_string.h"
#include "card/device_rules.h"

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
    // Slots are stored counting from 0 and shown counting from 1: an Output ref with output 3 and
    // slot 5 gives "output 3 slot 6".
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
    // The pattern accepts only what slotText writes: outputs 1 to 8, slots 1 to 10 and nothing
    // around them. It is static, so it is compiled once.
    static const QRegularExpression pattern(u"^(?:(pause)|output ([1-8])|(all outputs)) slot (10|[1-9])$"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    SlotRef ref;
    // Turns the shown slot back into the stored one: "slot 10" gives 9.
    ref.slot = match.captured(4).toInt() - 1;
    // Group 2 holds an output number and group 3 marks all outputs. ref.output is set only for
    // Output refs.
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
    // Even stored slots switch on and odd ones switch off: stored slot 0 (shown as slot 1) is
    // "on", stored slot 1 is "off".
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

// Copies file, playlist and entry from the Place. Place::stored appears only in the message text,
// and the slot stays empty for the caller to fill.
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

// Compares output as well, even when the kind is not Output.
bool sameRef(const SlotRef& a, const SlotRef& b) {
    return a.kind == b.kind && a.output == b.output && a.slot == b.slot;
}

// What one read command's stored field says, next to what the device makes of it.
Finding commandFinding(const card::rules::Command& c, const Place& place) {
    // A Finding with an empty code means there is nothing to report, and the caller tests for
    // exactly that.
    const Finding none;
    // Drops the field's prefix, one character for a pause and two for an output. The pause field
    // "P07" leaves "07".
    const QStringView written = QStringView(c.field).sliced(c.slot.kind == SlotRef::Pause ? 1 : 2);
    // The device's reading of the field gave no number of seconds, so the action is lost.
    if (!c.seconds) {
        Finding f = placed(Severity::Error, "bad-string", place,
                           u"In %1 the device reads \"%2\" as a time, which is not a number of seconds. "
                           "Correct the time and save the settings again."_s.arg(place.stored, c.text));
        f.slot = slotText(c.slot);
        return f;
    }
    const QString plain = QString::number(*c.seconds);
    // The field is spelled exactly as a save would write it, so there is no finding.
    if (written == plain)
        return none;
    // A pause's time is converted when read: a sign or leading zeros keep the number, a fraction
    // does not.
    const QStringView unsigned_ = written.startsWith(u'+') ? written.sliced(1) : written;
    const auto asWritten = card::rules::timeOf(unsigned_);
    // When the written text does not read as the seconds the device uses, the action moves to
    // another time, which is an error.
    if (!asWritten || *asWritten != *c.seconds) {
        Finding f =
            placed(Severity::Error, "bad-string", place,
                   u"In %1 the device reads \"%2\" as a pause at %3 s. Write whole seconds and save the "
                   "settings again."_s.arg(place.stored, c.field)
                       .arg(*c.seconds));
        f.slot = slotText(c.slot);
        return f;
    }
    // The value is the one meant and only the spelling differs, so this is information only.
    Finding f = placed(Severity::Information, "time-spelling", place,
                       u"In %1 \"%2\" is read as %3 s, as meant. Saving the settings again writes it as "
                       "\"%4\"."_s.arg(place.stored, c.field)
                           .arg(*c.seconds)
                           .arg(c.field.first(c.field.size() - written.size()) + plain));
    f.slot = slotText(c.slot);
    return f;
}

} // namespace

// Whole seconds only, with the seconds padded to two digits: 185000 ms gives 185 s, which gives
// "3:05".
QString formatLength(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

// The first three checks return at once, because per-field checks mean nothing on a cut line, a
// line the device cannot read or another track's line.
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
    // The test is case-sensitive, so a name ending in ".MP3" fails here.
    if (!adv.contains(".mp3"_L1)) {
        findings.append(placed(
            Severity::Error, "bad-string", place,
            u"The line in %1 holds no track name ending in lower-case \".mp3\", so the "
            "device cannot read it. Save the settings again in Veltrio Playlist Setup."_s.arg(place.stored)));
        return findings;
    }
    const card::TrackSettings settings = card::readAdvString(adv);
    // An empty expectedTrack skips the track-name check.
    if (!expectedTrack.isEmpty() && settings.trackName != expectedTrack) {
        findings.append(
            placed(Severity::Error, "bad-string", place,
                   u"%1 holds the settings of \"%2\", not of \"%3\". Save this track's settings "
                   "again, or delete the file."_s.arg(place.stored, settings.trackName, expectedTrack)));
        return findings;
    }
    // Field by field: what the device skips or reads otherwise is an error, a harmless spelling
    // is information, and commands out of time order a departure from the format.
    QList<card::ReadField> fields;
    // commandsOfLine fills fields alongside the commands. The command index advances only on Slot
    // fields, so the nth Slot field is taken to match the nth command.
    const QList<card::rules::Command> commands = card::rules::commandsOfLine(adv, &fields);
    qsizetype command = 0;
    for (const card::ReadField& field : std::as_const(fields)) {
        switch (field.effect.kind) {
        case card::FieldEffect::Slot:
            // Only a finding with a code is kept; commandFinding returns an empty one for a field
            // spelled as saved.
            if (Finding f = commandFinding(commands[command++], place); !f.code.isEmpty())
                findings.append(f);
            break;
        case card::FieldEffect::Volume:
            // A volume field must be exactly two characters. The message names the field's last
            // character as the volume the device reads.
            if (field.text.size() != 2)
                findings.append(
                    placed(Severity::Error, "bad-string", place,
                           u"In %1 the device reads \"%2\" as volume %3. Set the volume and save "
                           "the settings again."_s.arg(place.stored, field.text, field.text.back())));
            break;
        case card::FieldEffect::None:
            // A skipped field has text. An empty field marks where the reading ended, and any
            // non-blank text after its position is never read.
            if (!field.text.isEmpty()) {
                findings.append(
                    placed(Severity::Error, "bad-string", place,
                           u"In %1 the device skips \"%2\": it is no command it reads, or every "
                           "slot of its kind is filled. Correct it and save the settings again."_s.arg(
                               place.stored, field.text)));
            } else if (const QString rest = adv.mid(field.at).trimmed(); !rest.isEmpty()) {
                findings.append(placed(
                    Severity::Error, "bad-string", place,
                    u"In %1 two blanks in a row end the device's reading: \"%2\" is never "
                    "read. Save the settings again in Veltrio Playlist Setup."_s.arg(place.stored, rest)));
            }
            break;
        }
    }
    // A negative index means the commands are in order; otherwise it indexes commands.
    if (const qsizetype at = card::rules::firstOutOfOrder(commands); at >= 0) {
        Finding f =
            placed(Severity::Warning, "commands-out-of-order", place,
                   u"In %1 the commands are not in time order (\"%2\" stands after a later time). "
                   "Saving the settings again puts them in order."_s.arg(place.stored, commands[at].field));
        f.slot = slotText(commands[at].slot);
        findings.append(f);
    }
    return findings;
}

QList<Finding> timeFindings(const QString& adv, std::optional<qint64> lengthMs, const Place& place) {
    QList<Finding> findings;
    // Same guard as in badStringFindings: without ".mp3" the line gives no timing findings at all.
    if (!adv.contains(".mp3"_L1))
        return findings;
    QList<card::rules::Command> times = card::rules::commandsOfLine(adv);
    // Times the device cannot read are left out here, since badStringFindings already reports
    // them.
    times.removeIf([](const card::rules::Command& c) { return !c.seconds; });
    // Sorting makes the replay below end with each output's last switch in time.
    card::rules::sortByTime(times);
    // timingOf receives the optional length itself, so the caller needs no separate check for a
    // missing length.
    const auto timing = [&lengthMs](const card::rules::Command& c) {
        return card::rules::timingOf(*c.seconds, lengthMs);
    };

    for (const card::rules::Command& t : std::as_const(times)) {
        if (timing(t) == card::rules::Timing::AtOrAfterEnd) {
            Finding f =
                placed(Severity::Error, "cue-past-end", place,
                       u"%1 at %2 s comes at or after the end of the track (it lasts %3), so it never "
                       "happens. Set an earlier time or empty the slot."_s.arg(actionText(t.slot))
                           .arg(*t.seconds)
                           .arg(formatLength(*lengthMs)));
            f.slot = slotText(t.slot);
            findings.append(f);
        } else if (timing(t) == card::rules::Timing::BeforeStart) {
            Finding f =
                placed(Severity::Error, "cue-before-start", place,
                       u"%1 at %2 s comes before the track starts, so it never happens. Set a time of "
                       "0 or more, or empty the slot."_s.arg(actionText(t.slot))
                           .arg(*t.seconds));
            f.slot = slotText(t.slot);
            findings.append(f);
        }
    }

    // An output's state after the replay: whether it was left on, and the command that last
    // switched it.
    struct State {
        bool on = false;
        card::rules::Command by;
    };
    // Output n is stored at index n - 1.
    std::array<State, card::kOutputs> outputs;
    for (const card::rules::Command& t : std::as_const(times)) {
        // Only switches that act within the track change a state; pauses and out-of-range times
        // are skipped.
        if (timing(t) != card::rules::Timing::Acts || t.slot.kind == SlotRef::Pause)
            continue;
        // An all-outputs command covers indexes 0 to kOutputs - 1, while output 3 covers only
        // index 2. A later command overwrites an earlier state.
        const int first = t.slot.kind == SlotRef::AllOutputs ? 0 : t.slot.output - 1;
        const int last = t.slot.kind == SlotRef::AllOutputs ? card::kOutputs - 1 : t.slot.output - 1;
        for (int d = first; d <= last; ++d)
            outputs[d] = {t.isOn(), t};
    }
    const QString advice = u"Add a switch-off time, unless it should stay on after the track."_s;
    // One finding per switch-on left standing, naming every output it leaves on.
    QList<bool> told(card::kOutputs, false);
    for (int d = 0; d < card::kOutputs; ++d) {
        if (!outputs[d].on || told[d])
            continue;
        const card::rules::Command& by = outputs[d].by;
        QList<int> left;
        // Groups outputs left on by the same slot. If all outputs are switched on and output 2 is
        // later switched off, the rest share one finding that says "(with all outputs)".
        for (int e = d; e < card::kOutputs; ++e) {
            if (outputs[e].on && sameRef(outputs[e].by.slot, by.slot)) {
                left.append(e + 1);
                told[e] = true;
            }
        }
        QString message;
        // Only an all-outputs switch-on that nothing undid can leave every output on, so "how" is
        // not needed here.
        if (left.size() == card::kOutputs) {
            message =
                u"All outputs are switched on at %1 s and not off before the track ends. "_s.arg(*by.seconds);
        } else {
            const QString how = by.slot.kind == SlotRef::AllOutputs ? u" (with all outputs)"_s : QString();
            if (left.size() == 1) {
                message =
                    u"Output %1 is switched on at %2 s%3 and not off before the track ends. "_s.arg(left[0])
                        .arg(*by.seconds)
                        .arg(how);
            } else {
                QStringList numbers;
                for (int n : left)
                    numbers << QString::number(n);
                // The last number is split off for "and": {1, 3, 4} reads "Outputs 1, 3 and 4".
                const QString last = numbers.takeLast();
                message = u"Outputs %1 and %2 are switched on at %3 s%4 and not off before the track ends. "_s
                              .arg(numbers.join(u", "_s), last)
                              .arg(*by.seconds)
                              .arg(how);
            }
        }
        // Each message ends in a space, so the advice follows as its own sentence.
        Finding f = placed(Severity::Warning, "output-left-on", place, message + advice);
        f.slot = slotText(by.slot);
        findings.append(f);
    }
    return findings;
}

} // namespace check
