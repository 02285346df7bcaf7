/*
 * Converts one track's advanced string to and from its parts: a file name, a mode character, a
 * volume and up to ten time slots for pauses, for each of eight outputs and for all outputs
 * together. readInto splits the string into space-separated fields and hands each to
 * displaySettingView, which fills a TrackSettings (owning texts) or a TrackSettingsView (views
 * into the string) through the same templates. composeAdvString goes the other way: it judges
 * every filled slot, orders the commands by time and writes the string into one exactly sized
 * buffer. GetCommandTime and InsertCommand keep a plain string list in the same time order.
 */
#include "card/advanced_string.h"

#include "card/device_rules.h"

#include <QVarLengthArray>

#include <algorithm>
#include <type_traits>

#include <utility>

using namespace Qt::StringLiterals;

namespace card {

namespace {

// ASCII 0 to 9 only, so digits of other scripts are read as ordinary text.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Writes the time text into the first empty slot of the given parity; dropped when all are filled.
// The slot filled, or -1.
template <typename Text> int fillFirstEmpty(std::array<Text, kSlots>& row, int firstSlot, QStringView text) {
    // Even slots hold "on" times and odd slots "off" times, so firstSlot 0 tries slots 0, 2, 4, 6
    // and 8, and firstSlot 1 tries 1, 3, 5, 7 and 9.
    for (int i = firstSlot; i < kSlots; i += 2) {
        if (row[i].isEmpty()) {
            if constexpr (std::is_same_v<Text, QString>)
                row[i] = text.toString();
            else
                row[i] = text;
            return i;
        }
    }
    return -1;
}

// A pause is stored as the decimal text of its parsed number, so reading "P2.5" stores "2" and
// reading "P3.5" stores "4".
int addPause(TrackSettings& settings, std::int16_t nTime) {
    for (int i = 0; i < kSlots; ++i) {
        if (settings.pauses[i].isEmpty()) {
            settings.pauses[i] = QString::number(nTime);
            return i;
        }
    }
    return -1;
}

// The view keeps its pauses packed from slot 0, and pauseCount is the next free slot; the slot it
// returns is the one just written.
int addPause(TrackSettingsView& settings, std::int16_t nTime) {
    if (settings.pauseCount == kSlots)
        return -1;
    settings.pauses[settings.pauseCount] = nTime;
    return settings.pauseCount++;
}

QChar modeCharacter(int fadeMode, bool autoPlayNext) {
    // Fade 1 or 2 plus 5 for auto-play gives the codes 1, 2, 5, 6 or 7, which readInto decodes;
    // fade 2 with auto-play gives '7', and no fade without auto-play gives a space.
    const int fade = (fadeMode == 1 || fadeMode == 2) ? fadeMode : 0;
    const int code = fade + (autoPlayNext ? 5 : 0);
    return code == 0 ? QChar(u' ') : QChar(char16_t(u'0' + code));
}

// A time text as a 16-bit number (see parseTime).
bool parseTimeView(QStringView text, std::int16_t* value) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool anyDigit = false;
    std::int64_t whole = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        anyDigit = true;
        if (whole <= 100000) // far enough past the range to know it is out of it
            whole = whole * 10 + (text[i].unicode() - u'0');
    }
    // Fraction: rounded to the nearest whole number, a half to the even neighbour.
    int firstFraction = -1;
    bool restNonZero = false;
    if (i < n && text[i] == u'.') {
        ++i;
        for (; i < n && isDigit(text[i]); ++i) {
            anyDigit = true;
            const int d = text[i].unicode() - u'0';
            if (firstFraction < 0)
                firstFraction = d;
            else if (d != 0)
                restNonZero = true;
        }
    }
    // Trailing text or no digit at all is refused, so "", "+", "." and "5s" all fail, while ".5"
    // reads as 0.
    if (i != n || !anyDigit)
        return false;
    // Worked cases: "2.5" stays 2 because 2 is even, "3.5" becomes 4, "2.51" becomes 3 because a
    // later digit is not zero, and "2.49" stays 2.
    if (firstFraction > 5 || (firstFraction == 5 && (restNonZero || whole % 2 == 1)))
        ++whole;
    // The sign is applied after rounding, so negative times round symmetrically: "-2.5" gives -2
    // and "-3.6" gives -4.
    const std::int64_t signedValue = negative ? -whole : whole;
    if (signedValue < -32768 || signedValue > 32767)
        return false;
    if (value)
        *value = std::int16_t(signedValue);
    return true;
}

// A volume is nearly always a digit: those share static text instead of allocating each time.
QString oneCharacter(QChar c) {
    static const QString digits[10] = {u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s,
                                       u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s};
    // Any character that is not a digit gets a newly made one-character string.
    return isDigit(c) ? digits[c.unicode() - u'0'] : QString(c);
}

// The reading steps on views, so that no field is copied before it is stored.
FieldEffect filled(SlotRef::Kind kind, int output, int slot) {
    // A fill that returns -1 stored nothing, so the field is reported as having no effect.
    return slot < 0 ? FieldEffect{} : FieldEffect{FieldEffect::Slot, {kind, output, slot}};
}

template <typename Settings>
FieldEffect addOutputView(Settings& settings, std::int16_t nChanell, QStringView nCommand) {
    if (nCommand.isEmpty())
        return {};
    // The time text is everything after the sign or letter. It is stored unchecked; only composing
    // judges it.
    const QStringView time = nCommand.sliced(1);
    switch (nCommand.front().unicode()) {
    case u'+':
    case u'-':
        if (nChanell < 1 || nChanell > kOutputs)
            return {}; // there is no output 0 or 9
        return filled(SlotRef::Output, nChanell,
                      fillFirstEmpty(settings.outputs[nChanell - 1], nCommand.front() == u'+' ? 0 : 1, time));
    // 'A' and 'X' ignore the channel digit and use the shared row: 'A' takes an even ("on") slot
    // and 'X' an odd ("off") slot.
    case u'A':
        return filled(SlotRef::AllOutputs, 0, fillFirstEmpty(settings.allOutputs, 0, time));
    case u'X':
        return filled(SlotRef::AllOutputs, 0, fillFirstEmpty(settings.allOutputs, 1, time));
    default:
        return {};
    }
}

template <typename Settings> FieldEffect displaySettingView(Settings& settings, QStringView mySetting) {
    if (mySetting.isEmpty())
        return {};
    const QChar first = mySetting.front();
    if (first == u'P') {
        std::int16_t time = 0;
        // A pause whose time does not parse stores nothing and falls through to the no-effect
        // result.
        if (parseTimeView(mySetting.sliced(1), &time))
            return filled(SlotRef::Pause, 0, addPause(settings, time));
    } else if (first == u'V') {
        // Only the last character is kept, so "V12" sets the volume to "2".
        if constexpr (std::is_same_v<Settings, TrackSettings>)
            settings.volume = oneCharacter(mySetting.back());
        else
            settings.volume = mySetting.last(1);
        return {FieldEffect::Volume, {}};
    } else if (isDigit(first)) {
        // The first digit is the channel, 0 to 9, and the rest is the command, so "3+10" puts "10"
        // into an "on" slot of output 3.
        return addOutputView(settings, std::int16_t(first.unicode() - u'0'), mySetting.sliced(1));
    }
    return {};
}

// Only surrounding spaces and line breaks go; anything inside stays and is judged by isWholeSeconds.
QStringView slotText(const QString& text) {
    const QStringView view = text;
    // Texts with no space at either end are returned as they are, without the scan that trimmed()
    // does.
    if (view.isEmpty() || (!view.front().isSpace() && !view.back().isSpace()))
        return view;
    return view.trimmed();
}

// Only the space character is removed here, unlike slotText, which also removes tabs and line
// breaks.
QStringView trimSpaces(QStringView text) {
    while (text.startsWith(u' '))
        text = text.sliced(1);
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

// A time as the device's rules have it; a typed time counts from 0.
enum class SecondsText { Ok, NotANumber, OutOfRange };
SecondsText judgeSeconds(QStringView text, TimeRule rule) {
    // Under TimeRule::Typed, a time that timeOf accepts is still refused when it is negative.
    if (const auto t = rules::timeOf(text))
        return rule == TimeRule::Typed && *t < 0 ? SecondsText::OutOfRange : SecondsText::Ok;
    // A text that timeOf refuses but that is still digits with an optional minus sign counts as
    // out of range; anything else is not a number.
    const QStringView digits = text.startsWith(u'-') ? text.sliced(1) : text;
    const bool number = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), isDigit);
    return number ? SecondsText::OutOfRange : SecondsText::NotANumber;
}

} // namespace

QString SlotRef::describe() const {
    switch (kind) {
    case Pause:
        return u"Auto pause, slot %1"_s.arg(slot + 1);
    case Output:
        // The On/Off label follows the same parity that fillFirstEmpty uses: even slots are "on"
        // times.
        return u"Output %1, slot %2 (%3)"_s.arg(output).arg(slot + 1).arg(slot % 2 == 0 ? u"On"_s : u"Off"_s);
    case AllOutputs:
        return u"ALL, slot %1 (%2)"_s.arg(slot + 1).arg(slot % 2 == 0 ? u"On"_s : u"Off"_s);
    }
    return {};
}

// ---- Reading ------------------------------------------------------------------------------------

TrackSettings readAdvString(const QString& adv) {
    return readAdvString(adv, nullptr);
}

namespace {

template <typename Settings> void readInto(Settings& settings, const QString& adv, QList<ReadField>* fields) {
    // nameEnd is the length of the name part, so with 5 for "a.mp3 V7 P5", adv[5] is the mode
    // character and the fields are "V7" and "P5".
    const qsizetype nameEnd = trackNameEnd(adv);
    if (nameEnd < 0) {
        // No file-name part: nothing after it can be told apart from the name.
        settings.trackName = adv;
        return;
    }
    if constexpr (std::is_same_v<Settings, TrackSettings>)
        settings.trackName = adv.first(nameEnd);
    else
        settings.trackName = QStringView(adv).first(nameEnd);
    // At least the mode character and one field character must follow the name; otherwise only the
    // name is kept.
    if (adv.size() - nameEnd < 2)
        return;

    // The inverse of modeCharacter. Any other character leaves the default fade 0 and no
    // auto-play, and reading still continues.
    switch (adv[nameEnd].unicode()) {
    case u' ':
        break;
    case u'1':
        settings.fadeMode = 1;
        break;
    case u'2':
        settings.fadeMode = 2;
        break;
    case u'5':
        settings.autoPlayNext = true;
        break;
    case u'6':
        settings.fadeMode = 1;
        settings.autoPlayNext = true;
        break;
    case u'7':
        settings.fadeMode = 2;
        settings.autoPlayNext = true;
        break;
    default:
        break;
    }

    qsizetype pos = nameEnd + 1;
    for (;;) {
        // Fields are split at single spaces and each field is applied in string order, so later
        // fields fill later free slots.
        const qsizetype space = adv.indexOf(u' ', pos);
        const qsizetype end = space < 0 ? adv.size() : space;
        const QStringView field = QStringView(adv).sliced(pos, end - pos);
        const FieldEffect effect = displaySettingView(settings, field);
        // A field's position is its offset in adv, taken before the field is applied.
        if (fields)
            fields->append({pos, field.toString(), effect});
        if (space < 0 || field.isEmpty())
            break; // the last field, or two spaces in a row: the device stops there too
        pos = space + 1;
    }
}

} // namespace

TrackSettings readAdvString(const QString& adv, QList<ReadField>* fields) {
    TrackSettings settings;
    readInto(settings, adv, fields);
    return settings;
}

TrackSettingsView readAdvStringView(const QString& adv) {
    TrackSettingsView settings;
    readInto(settings, adv, nullptr);
    return settings;
}

void DisplaySetting(TrackSettings& settings, const QString& mySetting) {
    displaySettingView(settings, mySetting);
}

void AddPause(TrackSettings& settings, std::int16_t nTime) {
    addPause(settings, nTime);
}

void AddOutput(TrackSettings& settings, std::int16_t nChanell, const QString& nCommand) {
    addOutputView(settings, nChanell, nCommand);
}

// ---- Composing ----------------------------------------------------------------------------------

bool parseTime(const QString& text, std::int16_t* value) {
    return parseTimeView(text, value);
}

std::int16_t GetCommandTime(const QString& sCommand) {
    if (sCommand.isEmpty())
        return 0;
    qsizetype skip = 0;
    // A channel command skips its digit and its sign or letter ("3+10" becomes "10"); a pause
    // skips only its 'P'.
    if (isDigit(sCommand.front()))
        skip = 2;
    else if (sCommand.front() == u'P')
        skip = 1;
    else
        return 0;
    std::int16_t time = 0;
    // A command of only its prefix, such as "3" or "3+", has no time and sorts as 0.
    if (sCommand.size() < skip || !parseTimeView(QStringView(sCommand).sliced(skip), &time))
        return 0;
    return time;
}

void InsertCommand(QStringList& commands, const QString& sCommand) {
    const std::int16_t t = GetCommandTime(sCommand);
    qsizetype at = 0;
    // The scan stops at the first command with a later time, so a new command goes after every
    // equal one: inserting time 5 into times 0, 5, 5, 9 puts it at index 3.
    while (at < commands.size() && GetCommandTime(commands[at]) <= t)
        ++at;
    commands.insert(at, sCommand);
}

bool isWholeSeconds(const QString& text) {
    return rules::timeOf(text).has_value();
}

ComposeResult composeAdvString(const TrackSettings& settings, TimeRule rule) {
    ComposeResult result;

    // The command list in time order, as InsertCommand builds it: a command goes behind every
    // one with an equal time. Commands are kept as prefix and slot text, with their time.
    struct Command {
        std::int16_t time;
        char16_t prefix[2];
        qsizetype prefixSize;
        QStringView text;
    };
    // Most strings hold few commands, so up to 24 of them stay in inline storage without a heap
    // allocation.
    QVarLengthArray<Command, 24> commands;
    // Slots are checked in the order they are composed, so a refusal names the first bad box.
    auto insert = [&](char16_t p0, char16_t p1, const QString& slot, SlotRef ref) {
        // The trimmed view is both judged and written out, but badText keeps the slot exactly as
        // the user typed it.
        const QStringView text = slotText(slot);
        if (const SecondsText judged = judgeSeconds(text, rule); judged != SecondsText::Ok) {
            result.status = ComposeResult::BadSlot;
            result.badSlot = ref;
            result.badText = slot;
            result.outOfRange = judged == SecondsText::OutOfRange;
            return false;
        }
        std::int16_t t = 0;
        // t stays 0 if parseTimeView does not read the text.
        parseTimeView(text, &t);
        qsizetype at = commands.size();
        // The scan goes backward past later times only, which gives the same order as
        // InsertCommand: equal times keep the order in which they were inserted.
        while (at > 0 && commands[at - 1].time > t)
            --at;
        // A pause has a one-character prefix, marked by p1 being 0; every other command has two.
        commands.insert(at, Command{t, {p0, p1}, p1 ? 2 : 1, text});
        return true;
    };
    // Slots are taken by index, the pause before the shared row, then output 1 to 8 slot by slot.
    // This order fixes the order of equal times and which bad slot is reported.
    for (int i = 0; i < kSlots; ++i) {
        if (!settings.pauses[i].isEmpty() && !insert(u'P', 0, settings.pauses[i], {SlotRef::Pause, 0, i}))
            return result;
        // The shared row is written under channel 1 as "1A" or "1X", which reading sends through
        // the digit branch back to allOutputs.
        if (!settings.allOutputs[i].isEmpty() &&
            !insert(u'1', i % 2 == 0 ? u'A' : u'X', settings.allOutputs[i], {SlotRef::AllOutputs, 0, i}))
            return result;
    }
    for (int d = 1; d <= kOutputs; ++d) {
        for (int i = 0; i < kSlots; ++i) {
            const QString& slot = settings.outputs[d - 1][i];
            if (!slot.isEmpty() &&
                !insert(char16_t(u'0' + d), i % 2 == 0 ? u'+' : u'-', slot, {SlotRef::Output, d, i}))
                return result;
        }
    }

    const QStringView name = trimSpaces(settings.trackName);
    // The 2 counts the mode character and 'V'. For "a.mp3", volume "7", and the commands "P5" and
    // "3+10", the size is 5 + 2 + 1 + 3 + 5 = 16, the length of "a.mp3 V7 P5 3+10".
    qsizetype size = name.size() + 2 + settings.volume.size();
    for (const Command& c : commands)
        size += 1 + c.prefixSize + c.text.size();
    // The buffer is left uninitialized, so the writes below must fill exactly the size counted
    // above; any change to one side needs the same change to the other.
    QString text(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    auto put = [&out](QStringView part) {
        std::copy(part.utf16(), part.utf16() + part.size(), out);
        out += part.size();
    };
    put(name);
    *out++ = modeCharacter(settings.fadeMode, settings.autoPlayNext).unicode();
    *out++ = u'V';
    put(settings.volume);
    for (const Command& c : commands) {
        *out++ = u' ';
        put(QStringView(c.prefix, c.prefixSize));
        put(c.text);
    }

    result.length = int(text.size());
    result.text = std::move(text);
    // An overlong string is still returned whole, with its length, so the message can show it.
    if (result.length > kMaxAdvLength)
        result.status = ComposeResult::TooLong;
    return result;
}

QString tooManyTimesMessage(const ComposeResult& result) {
    return u"Too many times!\r\n"_s + QString::number(result.length) + u" charachters out of 79!\r\n"_s +
           result.text;
}

QString badSlotMessage(const ComposeResult& result) {
    // outOfRange selects between the two endings; the slot is named as describe() numbers it,
    // counting from 1.
    return result.badSlot.describe() + u": \""_s + result.badText +
           (result.outOfRange ? u"\" is out of range (0 to 32767)."_s : u"\" is not a number of seconds."_s);
}

} // namespace card
