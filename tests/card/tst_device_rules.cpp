/*
 * Checks the rules the device applies to playlist data: which texts read as whole seconds between
 * -32768 and 32767, where a time falls against a track's length, how an advanced string splits
 * into per-slot commands with their times and order, and which file names the device accepts. Each
 * _data function feeds rows to its same-named test through QFETCH, and the name test also checks
 * the name that "Keep both" gives a second copy.
 */
#include "card/device_rules.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace card;

class tst_device_rules : public QObject {
    Q_OBJECT
private slots:
    void time_data();
    void time();
    void timing_data();
    void timing();
    void lineCommands_data();
    void lineCommands();
    void deviceSafeNames_data();
    void deviceSafeNames();
};

void tst_device_rules::time_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds"); // -99999: not a time
    QTest::newRow("plain") << u"30"_s << 30;
    QTest::newRow("leading zeros") << u"007"_s << 7;
    QTest::newRow("minus") << u"-5"_s << -5;
    QTest::newRow("lowest") << u"-32768"_s << -32768;
    QTest::newRow("highest") << u"32767"_s << 32767;
    QTest::newRow("above") << u"32768"_s << -99999;
    QTest::newRow("below") << u"-32769"_s << -99999;
    QTest::newRow("plus sign") << u"+5"_s << -99999;
    QTest::newRow("fraction") << u"1.5"_s << -99999;
    QTest::newRow("blank inside") << u"1 5"_s << -99999;
    QTest::newRow("empty") << QString() << -99999;
    QTest::newRow("minus alone") << u"-"_s << -99999;
    // Only ASCII digits with an optional leading minus are read; a digit from another script is
    // refused.
    QTest::newRow("other digits") << u"\u0663"_s << -99999; // Arabic-Indic three
}

void tst_device_rules::time() {
    QFETCH(QString, text);
    QFETCH(int, seconds);
    const auto t = rules::timeOf(text);
    QCOMPARE(t ? int(*t) : -99999, seconds);
    // isWholeSeconds must agree with timeOf on every row.
    QCOMPARE(isWholeSeconds(text), t.has_value());
}

void tst_device_rules::timing_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<qint64>("lengthMs"); // -1: unknown
    QTest::addColumn<int>("timing");
    QTest::newRow("inside") << 10 << qint64(20500) << int(rules::Timing::Acts);
    // 20 s still acts in a 20.5 s track since the last second has begun; at exactly 20,000 ms the
    // same 20 s is at the end and never acts.
    QTest::newRow("last second begun") << 20 << qint64(20500) << int(rules::Timing::Acts);
    QTest::newRow("equal to the length") << 20 << qint64(20000) << int(rules::Timing::AtOrAfterEnd);
    QTest::newRow("after") << 21 << qint64(20000) << int(rules::Timing::AtOrAfterEnd);
    QTest::newRow("start") << 0 << qint64(20000) << int(rules::Timing::Acts);
    QTest::newRow("below 0") << -5 << qint64(20000) << int(rules::Timing::BeforeStart);
    // With no known length nothing can fall past the end, so even 30000 s counts as acting.
    QTest::newRow("length unknown") << 30000 << qint64(-1) << int(rules::Timing::Acts);
}

void tst_device_rules::timing() {
    QFETCH(int, seconds);
    QFETCH(qint64, lengthMs);
    QFETCH(int, timing);
    const std::optional<qint64> length = lengthMs < 0 ? std::nullopt : std::optional(lengthMs);
    QCOMPARE(int(rules::timingOf(seconds, length)), timing);
}

// The commands as "slot=text@seconds" in line order, "x" for a text that is not a time.
void tst_device_rules::lineCommands_data() {
    QTest::addColumn<QString>("adv");
    QTest::addColumn<QString>("commands");
    QTest::addColumn<int>("outOfOrder");
    // 1A0 is the ALL slot on at 0 and P10 a pause; on and off commands are numbered per output, so
    // 3+10 is Output 3's slot 1 and 3-20 its slot 2.
    QTest::newRow("composed") << u"Intro.mp36V5 1A0 P10 3+10 3-20"_s
                              << u"ALL, slot 1 (On)=0@0|Auto pause, slot 1=10@10|Output 3, slot 1 (On)=10@10|"
                                 "Output 3, slot 2 (Off)=20@20"_s
                              << -1;
    QTest::newRow("leading zeros") << u"a.mp3 V7 P07 3+07"_s
                                   << u"Auto pause, slot 1=7@7|Output 3, slot 1 (On)=07@7"_s << -1;
    QTest::newRow("fraction and sign")
        << u"a.mp3 V7 3+1.5 4++5"_s << u"Output 3, slot 1 (On)=1.5@x|Output 4, slot 1 (On)=+5@x"_s << -1;
    QTest::newRow("out of order") << u"a.mp3 V7 P30 3+10"_s
                                  << u"Auto pause, slot 1=30@30|Output 3, slot 1 (On)=10@10"_s << 1;
    // Only P5 is read: 9+5, the lower-case p5 and P9, which follows a double blank, yield no
    // command.
    QTest::newRow("dropped fields") << u"a.mp3 V7 9+5 p5 P5  P9"_s << u"Auto pause, slot 1=5@5"_s << -1;
}

void tst_device_rules::lineCommands() {
    QFETCH(QString, adv);
    QFETCH(QString, commands);
    QFETCH(int, outOfOrder);
    const QList<rules::Command> read = rules::commandsOfLine(adv);
    QStringList got;
    for (const rules::Command& c : read)
        got << u"%1=%2@%3"_s.arg(c.slot.describe(), c.text, c.seconds ? QString::number(*c.seconds) : u"x"_s);
    QCOMPARE(got.join(u'|'), commands);
    // firstOutOfOrder gives -1 for commands in time order; for "P30 3+10" it gives index 1, the 10
    // s command after the 30 s one.
    QCOMPARE(int(rules::firstOutOfOrder(read)), outOfOrder);
}

void tst_device_rules::deviceSafeNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::addColumn<QString>("second"); // the name "Keep both" gives the second file
    // keepBothName adds " 2" to a safe name, else " (2)": a full 20-character stem is cut to 18 so
    // " 2" fits, and a blank left at the cut is dropped, giving 19 characters.
    QTest::newRow("safe") << u"Song 1.mp3"_s << true << u"Song 1 2.mp3"_s;
    QTest::newRow("too long") << u"Cue 01 House Lights Down.mp3"_s << false
                              << u"Cue 01 House Lights Down (2).mp3"_s;
    QTest::newRow("full stem") << u"Abcdefghijklmnopqrst.mp3"_s << true << u"Abcdefghijklmnopqr 2.mp3"_s;
    QTest::newRow("blank at the cut")
        << u"Abcdefghijklmnopq st.mp3"_s << true << u"Abcdefghijklmnopq 2.mp3"_s;
    QTest::newRow("mark") << u"Fireworks!.mp3"_s << false << u"Fireworks! (2).mp3"_s;
    QTest::newRow("blank first") << u" Song.mp3"_s << false << u" Song (2).mp3"_s;
    QTest::newRow("upper-case extension") << u"Song.MP3"_s << false << u"Song (2).mp3"_s;
    QTest::newRow("letter outside ASCII") << u"Caf\u00e9.mp3"_s << false << u"Caf\u00e9 (2).mp3"_s;
}

void tst_device_rules::deviceSafeNames() {
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QFETCH(QString, second);
    QCOMPARE(rules::isDeviceSafeName(name), safe);
    const QString kept = rules::keepBothName(name, 2);
    QCOMPARE(kept, second);
    // The copy's name must be exactly as safe, or as unsafe, as the name it came from.
    QCOMPARE(rules::isDeviceSafeName(kept), safe);
}

QTEST_GUILESS_MAIN(tst_device_rules)
#include "tst_device_rules.moc"
