#include "card/advanced_string.h"

#include <QVarLengthArray>

#include <utility>

using namespace Qt::StringLiterals;

namespace card {

namespace {

constexpr QLatin1StringView kMp3 = ".mp3"_L1;

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Writes the time text into the first empty slot of the given parity; dropped when all are filled.
void fillFirstEmpty(std::array<QString, kSlots>& row, int firstSlot, const QString& text)
{
    for (int i = firstSlot; i < kSlots; i += 2) {
        if (row[i].isEmpty()) {
            row[i] = text;
            return;
        }
    }
}

QChar modeCharacter(int fadeMode, bool autoPlayNext)
{
    const int fade = (fadeMode == 1 || fadeMode == 2) ? fadeMode : 0;
    const int code = fade + (autoPlayNext ? 5 : 0);
    return code == 0 ? QChar(u' ') : QChar(char16_t(u'0' + code));
}

// Only surrounding spaces and line breaks go; anything inside stays and is judged by isWholeSeconds.
QString slotText(const QString& text) { return text.trimmed(); }

QString trimSpaces(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b] == u' ')
        ++b;
    while (e > b && text[e - 1] == u' ')
        --e;
    return (b == 0 && e == text.size()) ? text : text.sliced(b, e - b);
}

} // namespace

QString SlotRef::describe() const
{
    switch (kind) {
    case Pause:
        return u"Auto pause, slot %1"_s.arg(slot);
    case Output:
        return u"Output %1, slot %2 (%3)"_s.arg(output).arg(slot).arg(slot % 2 == 0 ? u"On"_s : u"Off"_s);
    case AllOutputs:
        return u"ALL, slot %1 (%2)"_s.arg(slot).arg(slot % 2 == 0 ? u"On"_s : u"Off"_s);
    }
    return {};
}

// ---- Reading ------------------------------------------------------------------------------------

QString trackNameOf(const QString& adv)
{
    const qsizetype at = adv.indexOf(kMp3);
    return at < 0 ? adv : adv.first(at + kMp3.size());
}

TrackSettings readAdvString(const QString& adv)
{
    TrackSettings settings;
    const qsizetype at = adv.indexOf(kMp3);
    if (at < 0) {
        // No file-name part: nothing after it can be told apart from the name.
        settings.trackName = adv;
        return settings;
    }
    const qsizetype nameEnd = at + kMp3.size();
    settings.trackName = adv.first(nameEnd);
    if (adv.size() - nameEnd < 2)
        return settings;

    switch (adv[nameEnd].unicode()) {
    case u' ': break;
    case u'1': settings.fadeMode = 1; break;
    case u'2': settings.fadeMode = 2; break;
    case u'5': settings.autoPlayNext = true; break;
    case u'6': settings.fadeMode = 1; settings.autoPlayNext = true; break;
    case u'7': settings.fadeMode = 2; settings.autoPlayNext = true; break;
    default: break;
    }

    qsizetype pos = nameEnd + 1;
    for (;;) {
        const qsizetype space = adv.indexOf(u' ', pos);
        const qsizetype end = space < 0 ? adv.size() : space;
        const QString field = adv.sliced(pos, end - pos);
        DisplaySetting(settings, field);
        if (space < 0 || field.isEmpty())
            break; // the last field, or two spaces in a row: the device stops there too
        pos = space + 1;
    }
    return settings;
}

void DisplaySetting(TrackSettings& settings, const QString& mySetting)
{
    if (mySetting.isEmpty())
        return;
    const QChar first = mySetting.front();
    if (first == u'P') {
        std::int16_t time = 0;
        if (parseTime(mySetting.sliced(1), &time))
            AddPause(settings, time);
    } else if (first == u'V') {
        settings.volume = mySetting.back();
    } else if (isDigit(first)) {
        AddOutput(settings, std::int16_t(first.unicode() - u'0'), mySetting.sliced(1));
    }
}

void AddPause(TrackSettings& settings, std::int16_t nTime)
{
    for (QString& slot : settings.pauses) {
        if (slot.isEmpty()) {
            slot = QString::number(nTime);
            return;
        }
    }
}

void AddOutput(TrackSettings& settings, std::int16_t nChanell, const QString& nCommand)
{
    if (nCommand.isEmpty())
        return;
    const QString time = nCommand.sliced(1);
    switch (nCommand.front().unicode()) {
    case u'+':
    case u'-':
        if (nChanell < 1 || nChanell > kOutputs)
            return; // there is no output 0 or 9
        fillFirstEmpty(settings.outputs[nChanell - 1], nCommand.front() == u'+' ? 0 : 1, time);
        break;
    case u'A':
        fillFirstEmpty(settings.allOutputs, 0, time);
        break;
    case u'X':
        fillFirstEmpty(settings.allOutputs, 1, time);
        break;
    default:
        break;
    }
}

// ---- Composing ----------------------------------------------------------------------------------

bool parseTime(const QString& text, std::int16_t* value)
{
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
    if (i != n || !anyDigit)
        return false;
    if (firstFraction > 5 || (firstFraction == 5 && (restNonZero || whole % 2 == 1)))
        ++whole;
    const std::int64_t signedValue = negative ? -whole : whole;
    if (signedValue < -32768 || signedValue > 32767)
        return false;
    if (value)
        *value = std::int16_t(signedValue);
    return true;
}

std::int16_t GetCommandTime(const QString& sCommand)
{
    if (sCommand.isEmpty())
        return 0;
    qsizetype skip = 0;
    if (isDigit(sCommand.front()))
        skip = 2;
    else if (sCommand.front() == u'P')
        skip = 1;
    else
        return 0;
    std::int16_t time = 0;
    if (sCommand.size() < skip || !parseTime(sCommand.sliced(skip), &time))
        return 0;
    return time;
}

void InsertCommand(QStringList& commands, const QString& sCommand)
{
    const std::int16_t t = GetCommandTime(sCommand);
    qsizetype at = 0;
    while (at < commands.size() && GetCommandTime(commands[at]) <= t)
        ++at;
    commands.insert(at, sCommand);
}

bool isWholeSeconds(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = (n > 0 && text[0] == u'-') ? 1 : 0;
    if (i == n)
        return false;
    std::int64_t value = 0;
    for (; i < n; ++i) {
        if (!isDigit(text[i]))
            return false;
        if (value <= 100000)
            value = value * 10 + (text[i].unicode() - u'0');
    }
    return text[0] == u'-' ? value <= 32768 : value <= 32767;
}

ComposeResult composeAdvString(const TrackSettings& settings)
{
    ComposeResult result;

    // Every slot is checked before anything is composed, so a refusal names the first bad box.
    auto check = [&](const QString& text, SlotRef ref) {
        if (text.isEmpty() || isWholeSeconds(slotText(text)))
            return true;
        result.status = ComposeResult::BadSlot;
        result.badSlot = ref;
        result.badText = text;
        return false;
    };
    for (int i = 0; i < kSlots; ++i) {
        if (!check(settings.pauses[i], {SlotRef::Pause, 0, i})
            || !check(settings.allOutputs[i], {SlotRef::AllOutputs, 0, i}))
            return result;
    }
    for (int d = 1; d <= kOutputs; ++d) {
        for (int i = 0; i < kSlots; ++i) {
            if (!check(settings.outputs[d - 1][i], {SlotRef::Output, d, i}))
                return result;
        }
    }

    // The command list in time order; equal times keep the order they were produced in. The
    // times are kept beside the texts so that no command is parsed twice.
    QVarLengthArray<std::pair<std::int16_t, QString>, 16> commands;
    auto insert = [&commands](QString command, qsizetype timeAt) {
        std::int16_t t = 0;
        parseTime(command.sliced(timeAt), &t);
        qsizetype at = commands.size();
        while (at > 0 && commands[at - 1].first > t)
            --at;
        commands.insert(at, {t, std::move(command)});
    };
    for (int i = 0; i < kSlots; ++i) {
        if (!settings.pauses[i].isEmpty())
            insert(u'P' + slotText(settings.pauses[i]), 1);
        if (!settings.allOutputs[i].isEmpty())
            insert((i % 2 == 0 ? u"1A"_s : u"1X"_s) + slotText(settings.allOutputs[i]), 2);
    }
    for (int d = 1; d <= kOutputs; ++d) {
        for (int i = 0; i < kSlots; ++i) {
            const QString& text = settings.outputs[d - 1][i];
            if (!text.isEmpty())
                insert(QChar(char16_t(u'0' + d)) + QChar(i % 2 == 0 ? u'+' : u'-') + slotText(text), 2);
        }
    }

    const QString name = trimSpaces(settings.trackName);
    qsizetype size = name.size() + 2 + settings.volume.size();
    for (const auto& c : commands)
        size += 1 + c.second.size();
    QString text;
    text.reserve(size);
    text += name;
    text += modeCharacter(settings.fadeMode, settings.autoPlayNext);
    text += u'V';
    text += settings.volume;
    for (const auto& c : commands) {
        text += u' ';
        text += c.second;
    }

    result.length = int(text.size());
    result.text = std::move(text);
    if (result.length > kMaxAdvLength)
        result.status = ComposeResult::TooLong;
    return result;
}

QString tooManyTimesMessage(const ComposeResult& result)
{
    return u"Too many times!\r\n"_s + QString::number(result.length) + u" charachters out of 79!\r\n"_s
         + result.text;
}

QString badSlotMessage(const ComposeResult& result)
{
    return result.badSlot.describe() + u": \""_s + result.badText + u"\" is not a number of seconds."_s;
}

} // namespace card
