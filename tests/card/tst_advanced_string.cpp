/*
 * Checks the conversion between a track's advanced string and its TrackSettings in both
 * directions. Read cases pass a string to readAdvString and compare a one-line summary() of the
 * resulting settings. Compose cases build settings with settingsOf(), which takes the same slot
 * notation, and compare the text and length that composeAdvString returns. Further cases pin down
 * how GetCommandTime parses numbers, how InsertCommand orders commands, the 79-character limit,
 * how a bad slot is reported under the default and Typed time rules, and a seeded random round
 * trip of compose, read and compose again.
 */
#include "card/advanced_string.h"

#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace card;

// Lets TrackSettings be stored in a QTest data column, which compose_data needs.
Q_DECLARE_METATYPE(card::TrackSettings)

namespace {

// Track settings as one line: "name|fade|auto|volume|filled slots", slots as kind+output:slot=text.
QString summary(const TrackSettings& s) {
    // Slots are listed pauses first, then all-output slots, then each output from 1 up, with empty
    // slots left out. Settings with no times therefore end in an empty last field, as in
    // "Song.mp3|0|0|7|".
    QStringList slots_;
    for (int i = 0; i < kSlots; ++i) {
        if (!s.pauses[i].isEmpty())
            slots_ << u"P%1=%2"_s.arg(i).arg(s.pauses[i]);
    }
    for (int i = 0; i < kSlots; ++i) {
        if (!s.allOutputs[i].isEmpty())
            slots_ << u"A%1=%2"_s.arg(i).arg(s.allOutputs[i]);
    }
    // Outputs are numbered from 1 in the text while the array is indexed from 0, the same shift
    // settingsOf undoes.
    for (int d = 1; d <= kOutputs; ++d) {
        for (int i = 0; i < kSlots; ++i) {
            if (!s.outputs[d - 1][i].isEmpty())
                slots_ << u"O%1:%2=%3"_s.arg(d).arg(i).arg(s.outputs[d - 1][i]);
        }
    }
    // The booleans appear as 1 or 0; the two-argument arg fills %4 and %5 in one call.
    return u"%1|%2|%3|%4|%5"_s.arg(s.trackName)
        .arg(s.fadeMode)
        .arg(s.autoPlayNext ? 1 : 0)
        .arg(s.volume, slots_.join(u' '));
}

// Builds settings from the same notation summary() writes for the slots: "P0=30 A1=60 O3:2=45".
TrackSettings settingsOf(const QString& name, int fade, bool autoNext, const QString& volume,
                         const QString& filled) {
    TrackSettings s;
    s.trackName = name;
    s.fadeMode = fade;
    s.autoPlayNext = autoNext;
    s.volume = volume;
    // Each item must hold '='. An underscore stands for a space so that texts with spaces fit the
    // space-separated list: "P0=_5_" puts " 5 " in pause slot 0.
    for (const QString& item : filled.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype eq = item.indexOf(u'=');
        const QString where = item.first(eq);
        const QString text = item.sliced(eq + 1).replace(u'_', u' ');
        if (where.startsWith(u'P')) {
            s.pauses[where.sliced(1).toInt()] = text;
        } else if (where.startsWith(u'A')) {
            s.allOutputs[where.sliced(1).toInt()] = text;
        } else {
            // "O3:2=45" splits into "3" and "2" and fills outputs[2][2]: the output number is
            // shifted down by one, the slot is used as written.
            const auto parts = where.sliced(1).split(u':');
            s.outputs[parts[0].toInt() - 1][parts[1].toInt()] = text;
        }
    }
    return s;
}

// Read, this gives fade 1 and auto-next from the mode character '6', volume 5, all-output slots 0
// and 60 from 1A0 and 1X60, pauses 10 and 30, and output 3 slots 0, 1 and 2 from 3+10, 3-20 and
// 3+45. Composing rebuilds it from settings whose pauses are in the other order, because commands
// are written by time.
const QString kExample = u"Intro.mp36V5 1A0 P10 3+10 3-20 P30 3+45 1X60"_s;

} // namespace

class TstAdvancedString : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void modeCharacter_data();
    void modeCharacter();
    void compose_data();
    void compose();
    void commandTime_data();
    void commandTime();
    void insertCommandKeepsEqualTimesInOrder();
    void lengthLimit_data();
    void lengthLimit();
    void badSlot_data();
    void badSlot();
    void typedTimes_data();
    void typedTimes();
    void roundTripOfRandomSettings();
};

void TstAdvancedString::read_data() {
    QTest::addColumn<QString>("adv");
    QTest::addColumn<QString>("expected");
    QTest::newRow("worked example") << kExample
                                    << u"Intro.mp3|1|1|5|P0=10 P1=30 A0=0 A1=60 O3:0=10 O3:1=20 O3:2=45"_s;
    QTest::newRow("default string") << u"Song.mp3 V7"_s << u"Song.mp3|0|0|7|"_s;
    // Two spaces in a row end the commands, so P9 is never read; one trailing space ends the
    // string normally.
    QTest::newRow("two spaces stop reading") << u"Song.mp3 V7 P5  P9"_s << u"Song.mp3|0|0|7|P0=5"_s;
    QTest::newRow("one final space ends normally") << u"Song.mp3 V3 P5 "_s << u"Song.mp3|0|0|3|P0=5"_s;
    // Each kind has ten slots, so the eleventh and twelfth pauses are dropped.
    QTest::newRow("twelve pauses: ten kept")
        << u"S.mp3 V7 P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 P11 P12"_s
        << u"S.mp3|0|0|7|P0=1 P1=2 P2=3 P3=4 P4=5 P5=6 P6=7 P7=8 P8=9 P9=10"_s;
    // On commands take the even slots 0, 2, 4, 6 and 8 and off commands the odd ones. The sixth 3+
    // finds no even slot left and is dropped, while 3-7 still takes slot 1.
    QTest::newRow("sixth on-time dropped") << u"S.mp3 V7 3+1 3+2 3+3 3+4 3+5 3+6 3-7"_s
                                           << u"S.mp3|0|0|7|O3:0=1 O3:1=7 O3:2=2 O3:4=3 O3:6=4 O3:8=5"_s;
    // A pause time is stored as a number and loses its leading zero, while an output time keeps
    // its text.
    QTest::newRow("P07 is a number, 3+07 a text") << u"S.mp3 V7 P07 3+07"_s << u"S.mp3|0|0|7|P0=7 O3:0=07"_s;
    QTest::newRow("volume is the last character") << u"S.mp3 V10"_s << u"S.mp3|0|0|0|"_s;
    QTest::newRow("later V wins") << u"S.mp3 V7 V3"_s << u"S.mp3|0|0|3|"_s;
    QTest::newRow("lone V") << u"S.mp3 V"_s << u"S.mp3|0|0|V|"_s;
    QTest::newRow("lower case and other letters ignored") << u"S.mp3 V7 p5 v3 Q1 a+3"_s << u"S.mp3|0|0|7|"_s;
    QTest::newRow("name alone") << u"Song.mp3"_s << u"Song.mp3|0|0|7|"_s;
    QTest::newRow("name and one space") << u"Song.mp3 "_s << u"Song.mp3|0|0|7|"_s;
    QTest::newRow("one character after the name is no mode") << u"Song.mp31"_s << u"Song.mp3|0|0|7|"_s;
    QTest::newRow("tenth slot of a row")
        << u"S.mp3 V7 3-1 3-2 3-3 3-4 3-5 3-6"_s << u"S.mp3|0|0|7|O3:1=1 O3:3=2 O3:5=3 O3:7=4 O3:9=5"_s;
    QTest::newRow("mode character outside the table") << u"Song.mp3xV5"_s << u"Song.mp3|0|0|5|"_s;
    QTest::newRow("spaces inside the name") << u"My Song.mp3 V7 P5"_s << u"My Song.mp3|0|0|7|P0=5"_s;
    QTest::newRow("name ends at the first .mp3") << u"a.mp3.mp3 V4"_s << u"a.mp3|0|0|4|"_s;
    // Without a lower-case .mp3 the whole string is the name and no command is read, so the volume
    // is the default 7.
    QTest::newRow("no lower-case .mp3: whole string is the name")
        << u"Song.MP3 V5 P3"_s << u"Song.MP3 V5 P3|0|0|7|"_s;
    QTest::newRow("P without a number ignored") << u"S.mp3 V7 P Px P1x P5"_s << u"S.mp3|0|0|7|P0=5"_s;
    // Pause times outside -32768 to 32767 are skipped without using a slot, so the two values in
    // range take slots 0 and 1.
    QTest::newRow("P out of range ignored")
        << u"S.mp3 V7 P40000 P-32768 P32767"_s << u"S.mp3|0|0|7|P0=-32768 P1=32767"_s;
    // Fractions round half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, while 0.51 is
    // above a half and gives 1.
    QTest::newRow("P fraction rounds half to even")
        << u"S.mp3 V7 P2.5 P3.5 P-2.5 P0.51"_s << u"S.mp3|0|0|7|P0=2 P1=4 P2=-2 P3=1"_s;
    QTest::newRow("outputs 0 and 9 do not exist") << u"S.mp3 V7 0+5 9-5 2+5"_s << u"S.mp3|0|0|7|O2:0=5"_s;
    // All-output commands fill the slots in reading order, whatever digit comes before A or X.
    QTest::newRow("A and X ignore the digit")
        << u"S.mp3 V7 5A10 7X20 1A30"_s << u"S.mp3|0|0|7|A0=10 A1=20 A2=30"_s;
    // 3+ with no time is skipped without taking a slot, so 3+4 still lands in slot 0.
    QTest::newRow("empty switch time has no effect") << u"S.mp3 V7 3+ 3+4"_s << u"S.mp3|0|0|7|O3:0=4"_s;
    QTest::newRow("other character after the digit") << u"S.mp3 V7 3*4 3a4"_s << u"S.mp3|0|0|7|"_s;
}

void TstAdvancedString::read() {
    QFETCH(QString, adv);
    QFETCH(QString, expected);
    // trackNameOf must agree with the name readAdvString finds, which is the first field of the
    // expected summary.
    QCOMPARE(summary(readAdvString(adv)), expected);
    QCOMPARE(trackNameOf(adv), expected.section(u'|', 0, 0));
}

void TstAdvancedString::modeCharacter_data() {
    QTest::addColumn<QString>("adv");
    QTest::addColumn<int>("fade");
    QTest::addColumn<bool>("autoNext");
    QTest::newRow("space") << u"S.mp3 V7"_s << 0 << false;
    QTest::newRow("1") << u"S.mp31V7"_s << 1 << false;
    QTest::newRow("2") << u"S.mp32V7"_s << 2 << false;
    QTest::newRow("5") << u"S.mp35V7"_s << 0 << true;
    QTest::newRow("6") << u"S.mp36V7"_s << 1 << true;
    QTest::newRow("7") << u"S.mp37V7"_s << 2 << true;
    // A character outside the table reads as a space, and composing then writes a space, which the
    // check below allows for.
    QTest::newRow("3 is not in the table") << u"S.mp33V7"_s << 0 << false;
}

void TstAdvancedString::modeCharacter() {
    QFETCH(QString, adv);
    QFETCH(int, fade);
    QFETCH(bool, autoNext);
    const TrackSettings s = readAdvString(adv);
    QCOMPARE(s.fadeMode, fade);
    QCOMPARE(s.autoPlayNext, autoNext);
    QCOMPARE(s.volume, u"7"_s);
    // Composing writes the same character back.
    QCOMPARE(composeAdvString(s).text, adv == u"S.mp33V7"_s ? u"S.mp3 V7"_s : adv);
}

void TstAdvancedString::compose_data() {
    QTest::addColumn<TrackSettings>("settings");
    QTest::addColumn<QString>("adv");
    QTest::newRow("worked example") << settingsOf(u"Intro.mp3"_s, 1, true, u"5"_s,
                                                  u"P0=30 P1=10 A0=0 A1=60 O3:0=10 O3:1=20 O3:2=45"_s)
                                    << kExample;
    QTest::newRow("default") << settingsOf(u"Song.mp3"_s, 0, false, u"7"_s, {}) << u"Song.mp3 V7"_s;
    QTest::newRow("ordered by time, not slot")
        << settingsOf(u"S.mp3"_s, 0, false, u"7"_s, u"P0=40 P5=12"_s) << u"S.mp3 V7 P12 P40"_s;
    // Times are compared as numbers: 9 comes before 10, although "10" sorts first as text.
    QTest::newRow("9 before 10") << settingsOf(u"S.mp3"_s, 0, false, u"7"_s, u"P0=10 O1:0=9"_s)
                                 << u"S.mp3 V7 1+9 P10"_s;
    // For equal times within one slot, the order is pause, then all-output, then output.
    QTest::newRow("equal times: pause, all, output")
        << settingsOf(u"S.mp3"_s, 0, false, u"7"_s, u"O2:0=5 A0=5 P0=5"_s) << u"S.mp3 V7 P5 1A5 2+5"_s;
    // For equal times, a lower slot comes before a higher one, here all-output slot 0 before pause
    // slot 3.
    QTest::newRow("equal times: slot order before kind")
        << settingsOf(u"S.mp3"_s, 0, false, u"7"_s, u"P3=5 A0=5"_s) << u"S.mp3 V7 1A5 P5"_s;
    // Odd slots compose to the off forms, 8-7 for output 8 slot 9 and 1X8 for all-output slot 1;
    // mode 2 without auto-next writes '2'.
    QTest::newRow("odd slots switch off")
        << settingsOf(u"S.mp3"_s, 2, false, u"9"_s, u"A1=8 O8:9=7"_s) << u"S.mp32V9 8-7 1X8"_s;
    // Texts go into the string as typed, leading zeros included; mode 0 with auto-next writes '5'.
    QTest::newRow("texts copied unchanged")
        << settingsOf(u"S.mp3"_s, 0, true, u"7"_s, u"O3:0=07 P0=007"_s) << u"S.mp35V7 P007 3+07"_s;
    // The order is by value: 0, then 3, then 1+07, which counts as 7.
    QTest::newRow("zero first") << settingsOf(u"S.mp3"_s, 0, false, u"7"_s, u"P0=3 O1:0=07 P1=0"_s)
                                << u"S.mp3 V7 P0 P3 1+07"_s;
    // The track name and the slot texts are trimmed of spaces before they are written.
    QTest::newRow("name and slots trimmed")
        << settingsOf(u"  My Song.mp3 "_s, 0, false, u"7"_s, u"P0=_5_"_s) << u"My Song.mp3 V7 P5"_s;
    QTest::newRow("slot with a space on one side")
        << settingsOf(u"S.mp3"_s, 0, false, u"7"_s, u"P0=_5 O2:1=7_"_s) << u"S.mp3 V7 P5 2-7"_s;
}

void TstAdvancedString::compose() {
    QFETCH(TrackSettings, settings);
    QFETCH(QString, adv);
    const ComposeResult result = composeAdvString(settings);
    QVERIFY(result.ok());
    QCOMPARE(result.text, adv);
    // length counts the characters of the composed text.
    QCOMPARE(result.length, adv.size());
}

void TstAdvancedString::commandTime_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("time");
    QTest::newRow("pause") << u"P10"_s << 10;
    QTest::newRow("output") << u"3+45"_s << 45;
    QTest::newRow("all on") << u"1A0"_s << 0;
    QTest::newRow("leading zeros") << u"3+07"_s << 7;
    QTest::newRow("other letter") << u"X5"_s << 0;
    QTest::newRow("P alone") << u"P"_s << 0;
    QTest::newRow("digit alone") << u"3"_s << 0;
    QTest::newRow("largest") << u"P32767"_s << 32767;
    QTest::newRow("smallest") << u"1X-32768"_s << -32768;
    // A value outside -32768 to 32767 gives 0, the same result as text that is not a number.
    QTest::newRow("out of range") << u"P32768"_s << 0;
    QTest::newRow("huge") << u"P99999999999999999999999"_s << 0;
    QTest::newRow("half down to even") << u"P2.5"_s << 2;
    QTest::newRow("half up to even") << u"P3.5"_s << 4;
    QTest::newRow("negative half") << u"P-3.5"_s << -4;
    QTest::newRow("above half") << u"P2.500001"_s << 3;
    // 32767.5 rounds to the even 32768, which is out of range and so gives 0.
    QTest::newRow("rounds out of range") << u"P32767.5"_s << 0;
    QTest::newRow("not a number") << u"3+abc"_s << 0;
    // An exponent is not accepted, but a leading plus sign is, as the next row shows.
    QTest::newRow("exponent is not a number") << u"P1e3"_s << 0;
    QTest::newRow("plus sign") << u"P+5"_s << 5;
}

void TstAdvancedString::commandTime() {
    QFETCH(QString, command);
    QFETCH(int, time);
    QCOMPARE(int(GetCommandTime(command)), time);
}

void TstAdvancedString::insertCommandKeepsEqualTimesInOrder() {
    QStringList list;
    // Each command is inserted by its time, after any commands with an equal time. The two 10s and
    // the two 9s therefore keep the order in which they arrived.
    for (const QString& c : {u"3+10"_s, u"P10"_s, u"P9"_s, u"1A10"_s, u"P-1"_s, u"2-9"_s})
        InsertCommand(list, c);
    QCOMPARE(list, (QStringList{u"P-1"_s, u"P9"_s, u"2-9"_s, u"3+10"_s, u"P10"_s, u"1A10"_s}));
}

void TstAdvancedString::lengthLimit_data() {
    QTest::addColumn<int>("length");
    // "S...S.mp3 V7 P1": name of n characters plus 6 more.
    QTest::newRow("79 accepted") << 79;
    QTest::newRow("80 refused") << 80;
    QTest::newRow("far too long") << 200;
}

void TstAdvancedString::lengthLimit() {
    QFETCH(int, length);
    // For length 79 the name is 69 S's plus .mp3, 73 characters, and " V7 P1" adds 6 to make 79.
    // For 80 the text is one character longer and is refused.
    const QString name = QString(length - 10, u'S') + u".mp3"_s;
    const ComposeResult result = composeAdvString(settingsOf(name, 0, false, u"7"_s, u"P0=1"_s));
    QCOMPARE(result.length, length);
    // The text is composed in full even when it is too long, so the message can show it.
    QCOMPARE(result.text, name + u" V7 P1"_s);
    QCOMPARE(result.ok(), length <= 79);
    QCOMPARE(result.status, length <= 79 ? ComposeResult::Ok : ComposeResult::TooLong);
    if (!result.ok()) {
        QCOMPARE(tooManyTimesMessage(result),
                 u"Too many times!\r\n%1 charachters out of 79!\r\n%2"_s.arg(length).arg(result.text));
    }
}

void TstAdvancedString::badSlot_data() {
    QTest::addColumn<QString>("filled");
    QTest::addColumn<QString>("described"); // empty: accepted
    // Slot numbers in a description count from 1, and all-output and output slots add On for an
    // even slot and Off for an odd one. So P1 is reported as slot 2 and O3:5 as slot 6 (Off).
    QTest::newRow("letters") << u"P1=abc"_s << u"Auto pause, slot 2"_s;
    QTest::newRow("only spaces") << u"O3:5=___"_s << u"Output 3, slot 6 (Off)"_s;
    QTest::newRow("out of range") << u"A0=32768"_s << u"ALL, slot 1 (On)"_s;
    QTest::newRow("below range") << u"O8:0=-32769"_s << u"Output 8, slot 1 (On)"_s;
    QTest::newRow("space inside") << u"P0=1_2"_s << u"Auto pause, slot 1"_s;
    QTest::newRow("fraction") << u"P0=1.5"_s << u"Auto pause, slot 1"_s;
    // A plus sign is refused here, although GetCommandTime accepts it in P+5.
    QTest::newRow("plus sign") << u"A1=+5"_s << u"ALL, slot 2 (Off)"_s;
    QTest::newRow("minus alone") << u"P9=-"_s << u"Auto pause, slot 10"_s;
    // Pauses are checked before outputs, so P4 is reported even though the output slot also holds
    // bad text.
    QTest::newRow("first bad slot is named") << u"O1:0=x P4=y"_s << u"Auto pause, slot 5"_s;
    // Both ends of the range pass, and output text with leading zeros is accepted as a number.
    QTest::newRow("limits accepted") << u"P0=-32768 P1=32767 O2:0=0007"_s << QString();
}

void TstAdvancedString::badSlot() {
    QFETCH(QString, filled);
    QFETCH(QString, described);
    const ComposeResult result = composeAdvString(settingsOf(u"S.mp3"_s, 0, false, u"7"_s, filled));
    if (described.isEmpty()) {
        QVERIFY(result.ok());
        return;
    }
    QCOMPARE(result.status, ComposeResult::BadSlot);
    QCOMPARE(result.badSlot.describe(), described);
    // A bad slot leaves no text. The message opens with the description and the offending text in
    // quotes.
    QVERIFY(result.text.isEmpty());
    QVERIFY(badSlotMessage(result).startsWith(described + u": \""_s + result.badText + u'"'));
}

// A time box takes 0 to 32767; a stored string may hold negative times the device reads back.
void TstAdvancedString::typedTimes_data() {
    QTest::addColumn<QString>("filled");
    QTest::addColumn<QString>("message"); // empty: accepted
    QTest::newRow("limits") << u"P0=0 P1=32767"_s << QString();
    QTest::newRow("negative") << u"O3:5=-5"_s
                              << u"Output 3, slot 6 (Off): \"-5\" is out of range (0 to 32767)."_s;
    QTest::newRow("lowest stored time")
        << u"P0=-32768"_s << u"Auto pause, slot 1: \"-32768\" is out of range (0 to 32767)."_s;
    QTest::newRow("too large") << u"A0=40000"_s
                               << u"ALL, slot 1 (On): \"40000\" is out of range (0 to 32767)."_s;
    QTest::newRow("minus alone") << u"P9=-"_s << u"Auto pause, slot 10: \"-\" is not a number of seconds."_s;
}

void TstAdvancedString::typedTimes() {
    QFETCH(QString, filled);
    QFETCH(QString, message);
    const TrackSettings settings = settingsOf(u"S.mp3"_s, 0, false, u"7"_s, filled);
    const ComposeResult typed = composeAdvString(settings, TimeRule::Typed);
    if (message.isEmpty()) {
        QVERIFY(typed.ok());
        return;
    }
    QCOMPARE(typed.status, ComposeResult::BadSlot);
    QCOMPARE(badSlotMessage(typed), message);
    // The default rule accepts exactly the rows that hold a negative number: -5 and -32768 pass
    // it, while 40000 and a lone minus fail under both rules.
    QCOMPARE(composeAdvString(settings).ok(), filled.contains(u'-') && !filled.endsWith(u'-'));
}

// Settings with distinct times (equal times may swap places between kinds when read back into
// slots) and pauses in their read-back form: composing, reading and composing again is stable.
void TstAdvancedString::roundTripOfRandomSettings() {
    // The fixed seed makes every run draw the same 2000 settings.
    QRandomGenerator rng(20240611);
    int composed = 0;
    for (int round = 0; round < 2000; ++round) {
        TrackSettings s;
        s.trackName =
            (rng.bounded(2) ? u"My Song "_s : u"t"_s) + QString::number(rng.bounded(1000)) + u".mp3"_s;
        s.fadeMode = rng.bounded(3);
        s.autoPlayNext = rng.bounded(2);
        s.volume = QString::number(rng.bounded(10));
        QSet<int> used;
        // Each round has up to eight commands, each with a time from -40 to 3999 not used before
        // in that round. A slot drawn twice is simply overwritten.
        const int count = rng.bounded(9);
        for (int c = 0; c < count; ++c) {
            int t = 0;
            do {
                t = rng.bounded(-40, 4000);
            } while (used.contains(t));
            used.insert(t);
            const int slot = rng.bounded(kSlots);
            const int kind = rng.bounded(3);
            // Pauses get plain numbers, because a leading zero is lost when a pause is read back.
            // Output times sometimes get a leading zero, to check that their text survives.
            if (kind == 0)
                s.pauses[slot] = QString::number(t);
            else if (kind == 1)
                s.allOutputs[slot] = QString::number(t);
            else
                s.outputs[rng.bounded(kOutputs)][slot] =
                    (t >= 0 && rng.bounded(4) == 0 ? u"0"_s : QString()) + QString::number(t);
        }
        const ComposeResult first = composeAdvString(s);
        // Settings that fail to compose, such as a string over 79 characters, are skipped.
        if (!first.ok())
            continue;
        ++composed;
        const ComposeResult again = composeAdvString(readAdvString(first.text));
        QVERIFY2(again.ok(), qPrintable(first.text));
        QCOMPARE(again.text, first.text);
    }
    // More than half of the rounds must compose, so that the round trip is checked on enough
    // cases.
    QVERIFY(composed > 1000);
}

QTEST_APPLESS_MAIN(TstAdvancedString)
#include "tst_advanced_string.moc"
