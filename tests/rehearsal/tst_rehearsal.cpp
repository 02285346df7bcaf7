/*
 * Checks a model of a playback device that runs a numbered playlist against button presses.
 * inputOf turns compact "LENGTH|ADV" rows into an Input, pressesOf parses "time:button" texts, and
 * simulate returns the Events that linesOf formats for comparison with the expected tables. Each
 * expected line reads wall-clock seconds, then the playlist row, then the event. Rehearsal is the
 * same model stepped by hand through advanceTo and press, and queried for state, position, volume,
 * outputs and lamp. Both the simulation and Rehearsal stop at a step bound with an error line
 * rather than running on.
 */
#include "rehearsal/rehearsal.h"
#include "rehearsal/rehearse_command.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace rehearsal;

namespace {

// "LENGTH|ADV": LENGTH in seconds, "?" when unknown, "!" for a file missing from the card.
Input inputOf(const QStringList& entries, bool noPlaylist = false) {
    Input input;
    // The number shows up only in the no-playlist error text.
    input.number = u"3"_s;
    input.noPlaylist = noPlaylist;
    for (const QString& row : entries) {
        const QString length = row.section(u'|', 0, 0);
        std::optional<qint64> ms;
        // "?" and "!" leave the length unset. Any other text is read as seconds, so "3.5" becomes
        // 3500 ms, and text that is not a number reads as 0.
        if (length != "?"_L1 && length != "!"_L1)
            ms = qint64(length.toDouble() * 1000);
        Entry entry = entryFromAdvString(row.section(u'|', 1), ms);
        // A "!" row is both missing and without a length. Only the exact text "0" marks a file as
        // empty, so "0.0" would give a zero length without the empty flag.
        entry.missing = length == "!"_L1;
        entry.empty = length == "0"_L1;
        input.entries.append(entry);
    }
    return input;
}

QList<Press> pressesOf(const QStringList& texts) {
    QList<Press> presses;
    for (const QString& text : texts)
        presses.append(parsePress(text).value());
    return presses;
}

// Lines as the command line prints them, with spaces for tabs so the table stays readable.
QStringList linesOf(const QList<Event>& events) {
    QStringList lines;
    for (const Event& event : events)
        lines << formatEvent(event).replace(u'\t', u' ');
    return lines;
}

} // namespace

class TestRehearsal : public QObject {
    Q_OBJECT

private slots:
    void run_data();
    void run();
    void commandsFollowTheStringOrder();
    void queriesFollowTheRun();
    void missingFilesLightTheLamp();
    void runsAlwaysEnd_data();
    void runsAlwaysEnd();
    void eventsEscapeControlCharacters();
};

void TestRehearsal::run_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<bool>("noPlaylist");
    QTest::addColumn<QStringList>("expected");

    // The row names tie a 5 between the file name and V, as in A.mp35V7, to playing the next entry
    // at once; a space leaves the next entry cued.
    QTest::newRow("auto play next on")
        << QStringList{u"5|A.mp35V7"_s, u"3|B.mp3 V7"_s} << QStringList{} << false
        << QStringList{u"0.00 1 play A.mp3"_s, u"5.00 1 end A.mp3"_s, u"5.00 2 play B.mp3"_s,
                       u"8.00 2 end B.mp3"_s, u"8.00 2 done"_s};
    // With automatic play off, B waits cued from 5.00 until the pause press at 7.00 starts it, and
    // its 3 s then end at 10.00.
    QTest::newRow("auto play next off: cued until pause/resume")
        << QStringList{u"5|A.mp3 V7"_s, u"3|B.mp3 V7"_s} << QStringList{u"7:pause"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s,   u"5.00 1 end A.mp3"_s,  u"5.00 2 cue B.mp3"_s,
                       u"7.00 2 remote pause"_s, u"7.00 2 play B.mp3"_s, u"10.00 2 end B.mp3"_s,
                       u"10.00 2 done"_s};
    // No done line appears, because a cued entry needs a press to move on.
    QTest::newRow("cued with no press left: the run stops there")
        << QStringList{u"5|A.mp3 V7"_s, u"3|B.mp3 V7"_s} << QStringList{} << false
        << QStringList{u"0.00 1 play A.mp3"_s, u"5.00 1 end A.mp3"_s, u"5.00 2 cue B.mp3"_s};
    // Times are wall clock, so holds add to them. P2 holds the track from 2.00 until the press at
    // 3.50, so its commands at 4 s and 6 s land at 5.50 and 7.50, and its 8 s end lands at 9.50;
    // at equal times the pause comes before the output line, as in the string.
    QTest::newRow("auto pause, resume, outputs, equal times")
        << QStringList{u"8|A.mp3 V7 P2 1+2 1A4 2-4 1X6"_s} << QStringList{u"3.5:pause"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s,   u"2.00 1 pause"_s,   u"2.00 1 output 1 on"_s,
                       u"3.50 1 remote pause"_s, u"3.50 1 resume"_s,  u"5.50 1 all on"_s,
                       u"5.50 1 output 2 off"_s, u"7.50 1 all off"_s, u"9.50 1 end A.mp3"_s,
                       u"9.50 1 done"_s};
    // The first pause press holds the track at 2.00 and the second resumes it at 5.00, so the 10 s
    // track ends 3 s late, at 13.00.
    QTest::newRow("pause pressed while playing holds the track")
        << QStringList{u"10|A.mp3 V7"_s} << QStringList{u"2:pause"_s, u"5:pause"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s, u"2.00 1 remote pause"_s, u"5.00 1 remote pause"_s,
                       u"5.00 1 resume"_s,     u"13.00 1 end A.mp3"_s,   u"13.00 1 done"_s};
    // Next starts a 2 s fade, from 3.00 to 5.00. The output command due at 4 s never appears
    // because commands do not act while fading, and B is then only cued.
    QTest::newRow("next, fade mode 0: fade, cue; no commands while fading")
        << QStringList{u"20|A.mp3 V7 1+4"_s, u"5|B.mp3 V7"_s} << QStringList{u"3:next"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s, u"3.00 1 remote next"_s, u"3.00 1 fade A.mp3"_s,
                       u"5.00 1 end A.mp3"_s, u"5.00 2 cue B.mp3"_s};
    QTest::newRow("next, fade mode 1: fade, play")
        << QStringList{u"20|A.mp31V7"_s, u"5|B.mp3 V7"_s} << QStringList{u"3:next"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s, u"3.00 1 remote next"_s, u"3.00 1 fade A.mp3"_s,
                       u"5.00 1 end A.mp3"_s,  u"5.00 2 play B.mp3"_s,  u"10.00 2 end B.mp3"_s,
                       u"10.00 2 done"_s};
    QTest::newRow("next, fade mode 2: play at once")
        << QStringList{u"20|A.mp32V7"_s, u"5|B.mp3 V7"_s} << QStringList{u"3:next"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s, u"3.00 1 remote next"_s, u"3.00 1 end A.mp3"_s,
                       u"3.00 2 play B.mp3"_s, u"8.00 2 end B.mp3"_s,   u"8.00 2 done"_s};
    // The 4 s track ends at 4.00, one second into the fade, so the end comes from the track and
    // not from the fade.
    QTest::newRow("the track's end cuts a fade short")
        << QStringList{u"4|A.mp3 V7"_s, u"5|B.mp3 V7"_s} << QStringList{u"3:next"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s, u"3.00 1 remote next"_s, u"3.00 1 fade A.mp3"_s,
                       u"4.00 1 end A.mp3"_s, u"4.00 2 cue B.mp3"_s};
    // Presses during the fade are logged as remote lines but change nothing, and the fade still
    // ends on time at 5.00.
    QTest::newRow("presses during a fade are ignored")
        << QStringList{u"20|A.mp3 V7"_s, u"5|B.mp3 V7"_s}
        << QStringList{u"3:next"_s, u"4:pause"_s, u"4:next"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s,   u"3.00 1 remote next"_s, u"3.00 1 fade A.mp3"_s,
                       u"4.00 1 remote pause"_s, u"4.00 1 remote next"_s, u"5.00 1 end A.mp3"_s,
                       u"5.00 2 cue B.mp3"_s};
    // P1 holds A at 1.00, so next at 2.00 ends it at once without a fade, and fade mode 1 then
    // plays B.
    QTest::newRow("next on a held track: no fade, mode 1 plays on")
        << QStringList{u"20|A.mp31V7 P1"_s, u"5|B.mp3 V7"_s} << QStringList{u"2:next"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s, u"1.00 1 pause"_s,      u"2.00 1 remote next"_s,
                       u"2.00 1 end A.mp3"_s,  u"2.00 2 play B.mp3"_s, u"7.00 2 end B.mp3"_s,
                       u"7.00 2 done"_s};
    QTest::newRow("next on the last entry ends the run")
        << QStringList{u"20|A.mp31V7"_s} << QStringList{u"3:next"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s, u"3.00 1 remote next"_s, u"3.00 1 fade A.mp3"_s,
                       u"5.00 1 end A.mp3"_s, u"5.00 1 done"_s};
    // Previous on row 2 at 7.00 ends B and cues row 1 rather than playing it.
    QTest::newRow("previous cues the previous entry")
        << QStringList{u"5|A.mp35V7"_s, u"10|B.mp3 V7"_s} << QStringList{u"7:previous"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s,      u"5.00 1 end A.mp3"_s, u"5.00 2 play B.mp3"_s,
                       u"7.00 2 remote previous"_s, u"7.00 2 end B.mp3"_s, u"7.00 1 cue A.mp3"_s};
    // On the first row, previous ends and cues that same row. The pause press then plays it again
    // from the start, so its 10 s end at 13.00.
    QTest::newRow("previous on the first entry cues it again")
        << QStringList{u"10|A.mp3 V7"_s} << QStringList{u"2:previous"_s, u"3:pause"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s,   u"2.00 1 remote previous"_s,
                       u"2.00 1 end A.mp3"_s,    u"2.00 1 cue A.mp3"_s,
                       u"3.00 1 remote pause"_s, u"3.00 1 play A.mp3"_s,
                       u"13.00 1 end A.mp3"_s,   u"13.00 1 done"_s};
    // While an entry is cued, next and previous move the cue one row and log only the press at
    // either end. Volume up while cued is logged with no volume line.
    QTest::newRow("presses while cued move the cue; not past either end")
        << QStringList{u"1|A.mp3 V7"_s, u"5|B.mp3 V7"_s, u"5|C.mp3 V7"_s}
        << QStringList{u"2:next"_s, u"3:next"_s, u"4:up"_s, u"5:previous"_s, u"6:previous"_s, u"7:previous"_s}
        << false
        << QStringList{u"0.00 1 play A.mp3"_s,      u"1.00 1 end A.mp3"_s,       u"1.00 2 cue B.mp3"_s,
                       u"2.00 2 remote next"_s,     u"2.00 3 cue C.mp3"_s,       u"3.00 3 remote next"_s,
                       u"4.00 3 remote up"_s,       u"5.00 3 remote previous"_s, u"5.00 2 cue B.mp3"_s,
                       u"6.00 2 remote previous"_s, u"6.00 1 cue A.mp3"_s,       u"7.00 1 remote previous"_s};
    // The second up, pressed at 9, logs only the press.
    QTest::newRow("volume up stops at 9")
        << QStringList{u"10|A.mp3 V8"_s} << QStringList{u"1:up"_s, u"2:up"_s, u"3:down"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s, u"1.00 1 remote up"_s,   u"1.00 1 volume 9"_s,
                       u"2.00 1 remote up"_s,  u"3.00 1 remote down"_s, u"3.00 1 volume 8"_s,
                       u"10.00 1 end A.mp3"_s, u"10.00 1 done"_s};
    QTest::newRow("volume down stops at 0")
        << QStringList{u"10|A.mp3 V0"_s} << QStringList{u"1:down"_s, u"2:up"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s, u"1.00 1 remote down"_s, u"2.00 1 remote up"_s,
                       u"2.00 1 volume 1"_s,   u"10.00 1 end A.mp3"_s,  u"10.00 1 done"_s};
    // Commands due at or after the track's 5 s end do not act, so only output 1 at 4 s appears.
    QTest::newRow("a command at the very end never acts, nor a later one")
        << QStringList{u"5|A.mp3 V7 1+4 1+5 2+6"_s} << QStringList{} << false
        << QStringList{u"0.00 1 play A.mp3"_s, u"4.00 1 output 1 on"_s, u"5.00 1 end A.mp3"_s,
                       u"5.00 1 done"_s};
    QTest::newRow("a command after the end never acts")
        << QStringList{u"5|A.mp3 V7 1+6"_s} << QStringList{} << false
        << QStringList{u"0.00 1 play A.mp3"_s, u"5.00 1 end A.mp3"_s, u"5.00 1 done"_s};
    QTest::newRow("volume 9 is read as 9")
        << QStringList{u"10|A.mp3 V9"_s} << QStringList{u"1:down"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s, u"1.00 1 remote down"_s, u"1.00 1 volume 8"_s,
                       u"10.00 1 end A.mp3"_s, u"10.00 1 done"_s};
    // A missing first row is reported at 0.00 and skipped. Previous on row 2 therefore cues row 2
    // itself, and a further previous changes nothing.
    QTest::newRow("previous stops at the first entry on the card")
        << QStringList{u"!|Gone.mp3 V7"_s, u"10|A.mp3 V7"_s} << QStringList{u"2:previous"_s, u"3:previous"_s}
        << false
        << QStringList{u"0.00 1 error missing from the card: Gone.mp3 (skipped)"_s,
                       u"0.00 2 play A.mp3"_s,
                       u"2.00 2 remote previous"_s,
                       u"2.00 2 end A.mp3"_s,
                       u"2.00 2 cue A.mp3"_s,
                       u"3.00 2 remote previous"_s};
    // The empty-file error comes before the play line of the same row, and the entry plays and
    // ends at 0.00.
    QTest::newRow("an empty file is noted and lasts no time")
        << QStringList{u"0|E.mp3 V7 1+0"_s, u"3|B.mp3 V7"_s} << QStringList{u"1:pause"_s} << false
        << QStringList{u"0.00 1 error empty file on the card: E.mp3 (0 bytes, it plays for no time)"_s,
                       u"0.00 1 play E.mp3"_s,
                       u"0.00 1 end E.mp3"_s, // its command at 0 comes when it is over
                       u"0.00 2 cue B.mp3"_s,
                       u"1.00 2 remote pause"_s,
                       u"1.00 2 play B.mp3"_s,
                       u"4.00 2 end B.mp3"_s,
                       u"4.00 2 done"_s};
    // With no length, the track never ends by itself. Its output command still acts at 2.00, next
    // at 60.00 fades it for 2 s, and as it is the last row the run is then done.
    QTest::newRow("unknown length: plays until a press leaves it")
        << QStringList{u"?|A.mp3 V7 1+2"_s} << QStringList{u"60:next"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s,  u"2.00 1 output 1 on"_s, u"60.00 1 remote next"_s,
                       u"60.00 1 fade A.mp3"_s, u"62.00 1 end A.mp3"_s,  u"62.00 1 done"_s};
    QTest::newRow("presses after done are not logged")
        << QStringList{u"1|A.mp3 V7"_s} << QStringList{u"5:pause"_s} << false
        << QStringList{u"0.00 1 play A.mp3"_s, u"1.00 1 end A.mp3"_s, u"1.00 1 done"_s};
    // With no rows, the run is done on row 0 at once, and the later press is never logged.
    QTest::newRow("empty playlist") << QStringList{} << QStringList{u"1:pause"_s} << false
                                    << QStringList{u"0.00 0 done"_s};
    // Missing rows are reported at 0.00 under their own row number before play begins. Both
    // automatic play and previous pass over row 2.
    QTest::newRow("missing file: error, skipped, the others play")
        << QStringList{u"5|A.mp35V7"_s, u"!|Gone.mp3 V7"_s, u"3|B.mp3 V7"_s} << QStringList{u"6:previous"_s}
        << false
        << QStringList{u"0.00 2 error missing from the card: Gone.mp3 (skipped)"_s,
                       u"0.00 1 play A.mp3"_s,
                       u"5.00 1 end A.mp3"_s,
                       u"5.00 3 play B.mp3"_s,
                       u"6.00 3 remote previous"_s,
                       u"6.00 3 end B.mp3"_s,
                       u"6.00 1 cue A.mp3"_s};
    QTest::newRow("only missing files")
        << QStringList{u"!|Gone.mp3 V7"_s} << QStringList{} << false
        << QStringList{u"0.00 1 error missing from the card: Gone.mp3 (skipped)"_s, u"0.00 0 done"_s};
    // A missing playlist gives an error on row 0 that names the number set by inputOf.
    QTest::newRow("no playlist under the number")
        << QStringList{} << QStringList{u"1:pause"_s} << true
        << QStringList{u"0.00 0 error no playlist saved under number 3"_s, u"0.00 0 done"_s};
}

void TestRehearsal::run() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, presses);
    QFETCH(bool, noPlaylist);
    QFETCH(QStringList, expected);
    QCOMPARE(linesOf(simulate(inputOf(entries, noPlaylist), pressesOf(presses))), expected);
}

void TestRehearsal::commandsFollowTheStringOrder() {
    // Composing would write P1 1A1 2+1; a string in another order acts in its own order.
    const QStringList expected{u"0.00 1 play A.mp3"_s, u"1.00 1 output 2 on"_s, u"1.00 1 pause"_s,
                               u"1.00 1 all on"_s};
    // All three commands are due at 1 s and come out as output 2, pause, all on.
    QCOMPARE(linesOf(simulate(inputOf({u"3|A.mp3 V7 2+1 P1 1A1"_s}), {})), expected);

    // Settings carry no string order: equal times then act in composing order.
    const card::TrackSettings settings = card::readAdvString(u"A.mp3 V7 2+1 P1 1A1"_s);
    const QList<Command> composed{
        {Command::Pause, 0, 1000}, {Command::AllOn, 0, 1000}, {Command::OutputOn, 2, 1000}};
    // Each command holds a kind, a number and a time in milliseconds.
    QCOMPARE(commandsOf(settings), composed);

    // What the reading drops acts neither: an eleventh pause, an output 9, a time that is no number.
    QString adv = u"A.mp3 V7"_s;
    // Builds pauses P1 to P11, of which only ten are read.
    for (int i = 1; i <= 11; ++i)
        adv += u" P%1"_s.arg(i);
    // 9+1 and 3+x are dropped and 4-2 is kept, so ten pauses plus one output command make 11.
    const QList<Command> read = commandsOfString(adv + u" 9+1 3+x 4-2"_s);
    QCOMPARE(read.size(), 11);
    QCOMPARE(read.at(2), (Command{Command::OutputOff, 4, 2000})); // behind P2, as in the string
    // The last command is P10 at 10 s, so P11 is the one dropped. The list is in time order, with
    // ties kept in string order.
    QCOMPARE(read.last(), (Command{Command::Pause, 0, 10000}));
}

void TestRehearsal::queriesFollowTheRun() {
    // A plays at volume 3, switches outputs 1 and 2 on at 1 s and holds at 2 s; B follows with no
    // press needed.
    Rehearsal run(inputOf({u"10|A.mp35V3 1+1 2+1 P2"_s, u"10|B.mp3 V6"_s}));
    QCOMPARE(run.state(), State::Playing);
    QCOMPARE(run.currentRow(), 1);
    QCOMPARE(run.volume(), 3);
    QCOMPARE(run.lamp(), Lamp::Normal);
    // advanceTo returns the events up to the given time; at 0 that is only the play line.
    QCOMPARE(run.advanceTo(0).size(), 1); // play A.mp3

    run.advanceTo(1500);
    QCOMPARE(run.positionMs(), 1500);
    // outputs() is indexed from 0, so indexes 0 and 1 are outputs 1 and 2.
    QVERIFY(run.outputs()[0] && run.outputs()[1] && !run.outputs()[2]);

    run.advanceTo(2500);
    QCOMPARE(run.state(), State::Paused);
    // Advancing past the hold leaves the position at 2000, and a held track has no next due time.
    QCOMPARE(run.positionMs(), 2000);
    QCOMPARE(run.nextDueMs(), std::nullopt);
    run.press(Button::VolumeUp, 3000);
    QCOMPARE(run.volume(), 4);
    run.press(Button::Pause, 3000);
    // Resumed at 3000 with 8 s of A left, A's end is due at 11000.
    QCOMPARE(run.nextDueMs(), std::optional<qint64>(11000));

    // Each entry starts at its own volume; outputs keep their state into the next track.
    run.advanceTo(12000);
    QCOMPARE(run.currentRow(), 2);
    // B started at 11000, so at 12000 it is 1000 ms in.
    QCOMPARE(run.positionMs(), 1000);
    QCOMPARE(run.volume(), 6);
    QVERIFY(run.outputs()[0] && run.outputs()[1]);

    // Next starts a fade that is still running a second later. The 2 s fade ends B at 14000, and
    // since B is the last row, the only other event is done.
    run.press(Button::Next, 12000);
    QCOMPARE(run.state(), State::Fading);
    run.advanceTo(13000);
    QCOMPARE(run.state(), State::Fading);
    const QList<Event> last = run.advanceTo(20000);
    QCOMPARE(run.state(), State::Done);
    QCOMPARE(last.size(), 2);
    QCOMPARE(last[0].atMs, 14000);
    QCOMPARE(last[1].kind, Event::Done);
}

void TestRehearsal::missingFilesLightTheLamp() {
    // A missing file or a missing playlist lights the error lamp; an empty playlist does not.
    QCOMPARE(Rehearsal(inputOf({u"!|Gone.mp3 V7"_s, u"3|B.mp3 V7"_s})).lamp(), Lamp::Error);
    QCOMPARE(Rehearsal(inputOf({}, true)).lamp(), Lamp::Error);
    QCOMPARE(Rehearsal(inputOf({})).lamp(), Lamp::Normal);
    QVERIFY(modellingNotes().startsWith(u"How this rehearsal models the device\n- "_s));
}

void TestRehearsal::runsAlwaysEnd_data() {
    QTest::addColumn<qint64>("maxSteps");
    QTest::addColumn<int>("events"); // without the error and done of a stopped run
    // kMaxRunSteps is large enough for the four-entry run to finish with its 21 events; the
    // smaller bounds stop it early and add an error line and a done line.
    QTest::newRow("enough steps") << kMaxRunSteps << 21;
    QTest::newRow("stopped after 5 steps") << qint64(5) << 7;
    QTest::newRow("stopped at the first step") << qint64(1) << 2;
}

// However many events a run would make, it ends: a fault in the model that kept an event due
// for ever shows as an error at the step bound, not as a hang.
void TestRehearsal::runsAlwaysEnd() {
    QFETCH(qint64, maxSteps);
    QFETCH(int, events);
    QStringList entries;
    for (int i = 0; i < 4; ++i)
        entries << u"4|T%1.mp35V7 1+1 1-2 2+3"_s.arg(i);
    const QList<Event> run = simulate(inputOf(entries), {}, maxSteps);
    // Times never go backwards, even when the run is cut short.
    for (qsizetype i = 1; i < run.size(); ++i)
        QVERIFY(run[i].atMs >= run[i - 1].atMs);
    QCOMPARE(run.last().kind, Event::Done);
    // Any bound below kMaxRunSteps counts as stopped here, since the table's smaller bounds cut
    // this run short.
    const bool stopped = maxSteps < kMaxRunSteps;
    QCOMPARE(run.size(), events + (stopped ? 2 : 0));
    if (stopped) {
        QCOMPARE(run[run.size() - 2].kind, Event::Error);
        QCOMPARE(run[run.size() - 2].text, u"error the run was stopped after %1 steps"_s.arg(maxSteps));
    }

    // The window's clock meets the same bound.
    Rehearsal window(inputOf(entries), 3);
    window.advanceTo(1'000'000);
    QVERIFY(window.isDone());
    QCOMPARE(window.lamp(), Lamp::Error);
}

void TestRehearsal::eventsEscapeControlCharacters() {
    // The file name holds an escape character and a bell. The formatted line shows them as the
    // text \x1B and \x07, so only printable characters reach the output.
    const Input input = inputOf({u"!|A\x1B]2;x\x07 B.mp3 V7"_s});
    QCOMPARE(linesOf(simulate(input, {})),
             (QStringList{u"0.00 1 error missing from the card: A\\x1B]2;x\\x07 B.mp3 (skipped)"_s,
                          u"0.00 0 done"_s}));
}

QTEST_GUILESS_MAIN(TestRehearsal)
#include "tst_rehearsal.moc"
