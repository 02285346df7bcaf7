// The cue sheet's reading of a playlist: the run's clock, the pauses and switches, the marks for
// entries that will not play as written, and the totals.

#include "card/cue_sheet.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds one cue input from an advanced string and a track length in ms, empty for unknown;
// missing marks the file as absent from the card, and the remaining two fields get fixed values.
card::CueInput entry(const QString& adv, std::optional<qint64> lengthMs, bool missing = false) {
    return {adv, missing, lengthMs, {}, 100};
}

} // namespace

class TestCueSheet : public QObject {
    Q_OBJECT
private slots:
    void runClock_data();
    void runClock();
    void timesInOrderWithMarks();
    void totals();
};

void TestCueSheet::runClock_data() {
    QTest::addColumn<QList<card::CueInput>>("inputs");
    QTest::addColumn<QStringList>("runs");
    // A and B carry auto play next (the 5 after ".mp3"), so B and C each start where the row
    // before ended: 60,000 plus 90,500 ms ends at 2:30, the half second dropped.
    QTest::newRow("auto play next chains")
        << QList{entry(u"A.mp35V7"_s, 60'000), entry(u"B.mp35V7"_s, 90'500), entry(u"C.mp3 V7"_s, 30'000)}
        << QStringList{u"0:00 – 1:00"_s, u"1:00 – 2:30"_s, u"2:30 – 3:00"_s};
    // Row 1 lacks auto play next, so row 2 waits for the remote and restarts the clock at 0:00;
    // row 3 chains on from row 2 and says so.
    QTest::newRow("without it the next waits")
        << QList{entry(u"A.mp3 V7"_s, 60'000), entry(u"B.mp35V7"_s, 10'000), entry(u"C.mp3 V7"_s, 5'000)}
        << QStringList{u"0:00 – 1:00"_s, u"waits for the remote, then 0:00 – 0:10"_s,
                       u"0:10 – 0:15 from row 2"_s};
    // A pause at 20 s inside a 60 s track leaves its end and the next start open; at 60 s the
    // pause falls at the end and both times stay known.
    QTest::newRow("a pause leaves the end open")
        << QList{entry(u"A.mp35V7 P20"_s, 60'000), entry(u"B.mp3 V7"_s, 10'000)}
        << QStringList{u"0:00 – ?"_s, u"after row 1 ends"_s};
    QTest::newRow("a pause past the end does not")
        << QList{entry(u"A.mp35V7 P60"_s, 60'000), entry(u"B.mp3 V7"_s, 10'000)}
        << QStringList{u"0:00 – 1:00"_s, u"1:00 – 1:10"_s};
    QTest::newRow("unknown length, missing file")
        << QList{entry(u"A.mp35V7"_s, {}, true), entry(u"B.mp3 V7"_s, 10'000)}
        << QStringList{u"0:00 – ?"_s, u"after row 1 ends"_s};
}

void TestCueSheet::runClock() {
    QFETCH(QList<card::CueInput>, inputs);
    QFETCH(QStringList, runs);
    const card::CueSheet sheet = card::buildCueSheet(u"1"_s, u"Show"_s, u"/card"_s, inputs);
    QStringList got;
    for (const card::CueEntry& e : sheet.entries)
        got.append(card::runText(e));
    QCOMPARE(got, runs);
}

// Switches are listed in time order; those at 45 and 60 s fall at or past the 40 s end, so they
// carry neverActs and are gathered into one mark.
void TestCueSheet::timesInOrderWithMarks() {
    const card::CueSheet sheet =
        card::buildCueSheet(u"2"_s, {}, {},
                            {entry(u"Intro.mp36V5 1A0 P10 3+10 3-20 P30 3+45 1X60"_s, 40'000),
                             entry(u"Gone.mp3 V7"_s, {}, true)});
    const card::CueEntry& e = sheet.entries[0];
    QCOMPARE(e.track, u"Intro.mp3"_s);
    QCOMPARE(e.pauses.size(), 2);
    QCOMPARE(e.pauses[1].seconds, 30);
    QStringList switches;
    for (const card::CueSwitch& s : e.switches)
        switches.append(card::switchText(s) + (s.at.neverActs ? u" (past)"_s : QString()));
    QCOMPARE(switches, (QStringList{u"ALL on 0:00"_s, u"Output 3 on 0:10"_s, u"Output 3 off 0:20"_s,
                                    u"Output 3 on 0:45 (past)"_s, u"ALL off 1:00 (past)"_s}));
    QCOMPARE(e.marks, QStringList{u"At or after the end of the track (it lasts 0:40), so never acting: "
                                  u"Output 3 on 0:45, ALL off 1:00."_s});
    QCOMPARE(sheet.entries[1].marks, QStringList{u"\"Gone.mp3\" is not on the card."_s});
    QCOMPARE(card::fadeModeText(e.settings.fadeMode), u"Fade - Que - Play Next"_s);
}

// 3,600,000 + 61,999 ms gives 3,661,999, shown as 1:01:01; C's unknown length adds nothing but is
// counted once. Pauses count 2+1+1, and with no auto play next, rows 2 and 3 each wait for the
// remote.
void TestCueSheet::totals() {
    const card::CueSheet sheet =
        card::buildCueSheet(u"1"_s, {}, {},
                            {entry(u"A.mp3 V7 P5 P50"_s, 3'600'000), entry(u"B.mp3 V7 P5"_s, 61'999),
                             entry(u"C.mp3 V7 P1"_s, {})});
    QCOMPARE(sheet.totalMs, 3'661'999);
    QCOMPARE(card::cueClock(sheet.totalMs), u"1:01:01"_s);
    QCOMPARE(sheet.unknownLengths, 1);
    QCOMPARE(sheet.pauseCount, 4);
    QCOMPARE(sheet.remoteWaits, 2);
}

QTEST_GUILESS_MAIN(TestCueSheet)
#include "tst_cue_sheet.moc"
