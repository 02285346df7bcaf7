// `veltrio-setup --rehearse` through the built program, on a card of real MP3s whose lengths the
// program counts itself.

#include "card/card_files.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_card.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs --rehearse against a fresh card from init and compares the printed timeline, or the error
// text and exit code.
class TestRehearseCli : public QObject {
    Q_OBJECT
private slots:
    void init();
    void printsTheRunWithTheTracksLengths();
    void cardThatCannotBeRead_data();
    void cardThatCannotBeRead();

private:
    std::unique_ptr<TempCard> m_card;
};

// Playlist 1 holds two tracks with known lengths; playlist 2 holds only the lengthless Broken.mp3.
void TestRehearseCli::init() {
    m_card = std::make_unique<TempCard>();
    QVERIFY(m_card->isValid());
    // tone.mp3 lasts 3 s, short.mp3 1 s; broken.mp3 has no length, so it plays until a press.
    QVERIFY(m_card->write(u"Tone.mp3"_s, fixtureBytes("tone.mp3")));
    QVERIFY(m_card->write(u"Short.mp3"_s, fixtureBytes("short.mp3")));
    QVERIFY(m_card->write(u"Broken.mp3"_s, fixtureBytes("text.mp3")));
    QVERIFY(m_card->write(u"Programs/Program1.txt"_s,
                          card::listFileBytes({u"Tone.mp3 V7 1+1"_s, u"Short.mp3 V7 1-0"_s})));
    QVERIFY(m_card->write(u"Programs/Program2.txt"_s, card::listFileBytes({u"Broken.mp3 V7"_s})));
}

void TestRehearseCli::printsTheRunWithTheTracksLengths() {
    // Both press forms are given, a separate value and --press=; each value is a time in seconds,
    // a colon, and a button name.
    ProgramRun run = runProgram(
        {u"--rehearse"_s, m_card->root(), u"1"_s, u"--press"_s, u"4:pause"_s, u"--press=4.5:up"_s});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.code, 0);
    // Each line is a time with two decimals, a tab, a second column, a tab and an event. The pause
    // press at 4.00 starts the cued Short.mp3, whose 1 s length ends it at 5.00; the up press at
    // 4.50 is followed by "volume 8".
    QCOMPARE(run.out, u"0.00\t1\tplay Tone.mp3\n"
                      "1.00\t1\toutput 1 on\n"
                      "3.00\t1\tend Tone.mp3\n"
                      "3.00\t2\tcue Short.mp3\n"
                      "4.00\t2\tremote pause\n"
                      "4.00\t2\tplay Short.mp3\n"
                      "4.00\t2\toutput 1 off\n"
                      "4.50\t2\tremote up\n"
                      "4.50\t2\tvolume 8\n"
                      "5.00\t2\tend Short.mp3\n"
                      "5.00\t2\tdone\n"_s);

    // A track without a length plays until the press leaves it; the press form of the help.
    run = runProgram({u"--rehearse"_s, m_card->root(), u"2"_s, u"--press"_s, u"5.5:next"_s});
    // The press at 5.5 s leaves the lengthless track, which fades and ends 2 s later, at 7.50.
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, u"0.00\t1\tplay Broken.mp3\n"
                      "5.50\t1\tremote next\n"
                      "5.50\t1\tfade Broken.mp3\n"
                      "7.50\t1\tend Broken.mp3\n"
                      "7.50\t1\tdone\n"_s);
}

// ROOT stands for the card root and is replaced in cardThatCannotBeRead. Row "11" is out of range,
// row "-1" is negative, and playlist 7 is made too large to read.
void TestRehearseCli::cardThatCannotBeRead_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such folder") << QStringList{u"ROOT/nowhere"_s, u"1"_s} << u"no such folder"_s;
    QTest::newRow("unreadable playlist") << QStringList{u"ROOT"_s, u"7"_s} << u"Program7.txt"_s;
    QTest::newRow("bad number") << QStringList{u"ROOT"_s, u"11"_s} << u"is not a playlist number"_s;
    QTest::newRow("negative number") << QStringList{u"ROOT"_s, u"-1"_s} << u"is a negative number"_s;
}

void TestRehearseCli::cardThatCannotBeRead() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFile big(m_card->path(u"Programs/Program7.txt"_s));
    // resize grows the empty file to one byte past kMaxPlaylistFileBytes, so reading playlist 7
    // must fail.
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(card::kMaxPlaylistFileBytes + 1));
    big.close();
    for (QString& argument : arguments)
        argument.replace(u"ROOT"_s, m_card->root().chopped(1));
    const ProgramRun run = runProgram(QStringList{u"--rehearse"_s} + arguments);
    // A refusal exits with 2, prints nothing to stdout, and names the reason on stderr.
    QCOMPARE(run.code, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestRehearseCli)
#include "tst_rehearse_cli.moc"
