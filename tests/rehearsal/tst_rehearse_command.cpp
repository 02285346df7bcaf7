/*
 * Runs the rehearse command end to end against a temporary card. runCommand feeds arguments to
 * runRehearseCommand and collects both text streams and the exit code. It can also pass a length
 * lookup that replaces reading track lengths from the files. init writes a fresh card before every
 * test, with two tracks and playlist 1, and each test adds the playlist files it needs. Each
 * expected output line holds seconds, the playlist line concerned (0 when none) and an event,
 * separated by tabs. Exit code 0 is a clean run, 1 is a run that lit the error lamp, and 2 is
 * refused arguments with nothing on standard output.
 */
#include "card/card_files.h"
#include "rehearsal/rehearse_command.h"
#include "tests/support/temp_card.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace rehearsal;

namespace {

struct Result {
    int code = -1;
    QString out;
    QString err;
};

// The command writes into the Result's two strings through these streams, and an empty lengthOf is
// passed on unchanged.
Result runCommand(const QStringList& args, const LengthLookup& lengthOf = {}) {
    Result result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.code = runRehearseCommand(args, out, err, lengthOf);
    return result;
}

} // namespace

class TestRehearseCommand : public QObject {
    Q_OBJECT

private slots:
    void init();
    void printsTheRun();
    void noPlaylistIsTheLampsError();
    void badArguments_data();
    void badArguments();
    void selectorEnds_data();
    void selectorEnds();
    void playlistOfTheLargestSize();
    void eachFileIsScannedOnce();
    void emptyTrackIsNoted();

private:
    // init replaces this card, so each test function starts from a new card folder.
    std::unique_ptr<TempCard> m_card;
};

void TestRehearseCommand::init() {
    m_card = std::make_unique<TempCard>();
    QVERIFY(m_card->isValid());
    // b.mp3 stands in another letter case than the playlist gives it, as FAT allows.
    QVERIFY(m_card->write(u"A.mp3"_s, "ID3"));
    QVERIFY(m_card->write(u"b.mp3"_s, "ID3"));
    QVERIFY(m_card->write(u"Programs/Program1.txt"_s,
                          card::listFileBytes({u"A.mp35V7 1+1 P2"_s, u"Gone.mp3 V7"_s, u"B.mp3 V7 1-1"_s})));
}

void TestRehearseCommand::printsTheRun() {
    QStringList asked;
    // Records every path asked for and answers 4000 for A.mp3 and 3000 for any other file; the
    // output shows these as milliseconds.
    const LengthLookup lengths = [&asked](const QString& path) -> std::optional<qint64> {
        asked << path;
        const QString name = QFileInfo(path).fileName();
        return name == "A.mp3"_L1 ? std::optional<qint64>(4000) : std::optional<qint64>(3000);
    };
    const Result r =
        runCommand({u"--rehearse"_s, m_card->root(), u"1"_s, u"--press"_s, u"3.25:pause"_s}, lengths);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 1); // the missing file lights the error lamp
    // A.mp3 plays from 0.00 and pauses at 2.00 with 2.00 s done; the press at 3.25 resumes it, so
    // its remaining 2.00 s end it at 5.25, and B.mp3 then plays its 3.00 s to 8.25.
    QCOMPARE(r.out, u"0.00\t2\terror missing from the card: Gone.mp3 (skipped)\n"
                    "0.00\t1\tplay A.mp3\n"
                    "1.00\t1\toutput 1 on\n"
                    "2.00\t1\tpause\n"
                    "3.25\t1\tremote pause\n"
                    "3.25\t1\tresume\n"
                    "5.25\t1\tend A.mp3\n"
                    "5.25\t3\tplay B.mp3\n"
                    "6.25\t3\toutput 1 off\n"
                    "8.25\t3\tend B.mp3\n"
                    "8.25\t3\tdone\n"_s);
    // Lengths are asked with the paths as they stand on the card, so B.mp3 is asked as b.mp3, and
    // the missing file is never asked.
    QCOMPARE(asked, (QStringList{m_card->path(u"A.mp3"_s), m_card->path(u"b.mp3"_s)}));
}

void TestRehearseCommand::noPlaylistIsTheLampsError() {
    const Result r = runCommand({u"--rehearse"_s, m_card->root(), u"2"_s});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.out, u"0.00\t0\terror no playlist saved under number 2\n0.00\t0\tdone\n"_s);
}

void TestRehearseCommand::badArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("no operands") << QStringList{u"--rehearse"_s}
                                 << u"takes a card folder and a playlist number"_s;
    QTest::newRow("no --rehearse") << QStringList{u"ROOT"_s, u"1"_s} << u"--rehearse is missing"_s;
    QTest::newRow("number out of the selector")
        << QStringList{u"--rehearse"_s, u"ROOT"_s, u"12"_s} << u"\"12\" is not a playlist number"_s;
    QTest::newRow("negative number") << QStringList{u"--rehearse"_s, u"ROOT"_s, u"-1"_s}
                                     << u"\"-1\" is not a playlist number: use 0 to 9"_s;
    QTest::newRow("negative number first")
        << QStringList{u"--rehearse"_s, u"-3"_s, u"ROOT"_s} << u"\"-3\" is not a playlist number"_s;
    // A number shaped like a path must be refused before it could be joined into a playlist file
    // name.
    QTest::newRow("number that would name another file")
        << QStringList{u"--rehearse"_s, u"ROOT"_s, u"../1"_s} << u"is not a playlist number"_s;
    QTest::newRow("press without a button")
        << QStringList{u"--rehearse"_s, u"ROOT"_s, u"1"_s, u"--press"_s, u"2"_s}
        << u"\"2\" is not SECONDS:BUTTON"_s;
    QTest::newRow("negative time") << QStringList{u"--rehearse"_s, u"ROOT"_s, u"1"_s, u"--press"_s,
                                                  u"-1:next"_s}
                                   << u"is not SECONDS:BUTTON"_s;
    QTest::newRow("unknown button") << QStringList{u"--rehearse"_s, u"ROOT"_s, u"1"_s, u"--press=2:stop"_s}
                                    << u"\"stop\" is not a button"_s;
    QTest::newRow("newline after the button")
        << QStringList{u"--rehearse"_s, u"ROOT"_s, u"1"_s, u"--press=1.02:next\n"_s}
        << u"is not SECONDS:BUTTON"_s;
    QTest::newRow("press without a value") << QStringList{u"--rehearse"_s, u"ROOT"_s, u"1"_s, u"--press"_s}
                                           << u"Missing value after '--press'"_s;
    QTest::newRow("unknown option") << QStringList{u"--rehearse"_s, u"ROOT"_s, u"1"_s, u"--loud"_s}
                                    << u"Unknown option 'loud'"_s;
    QTest::newRow("no such card folder")
        << QStringList{u"--rehearse"_s, u"ROOT/nowhere"_s, u"1"_s} << u"nowhere: no such folder"_s;
    // Reaches the Program7.txt that badArguments makes one byte over the limit, so the read is
    // refused with code 2.
    QTest::newRow("unreadable playlist") << QStringList{u"--rehearse"_s, u"ROOT"_s, u"7"_s}
                                         << u"Program7.txt: too large for a playlist file"_s;
}

void TestRehearseCommand::badArguments() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // Every row gets this oversized file, though only the unreadable playlist row reads it.
    QFile big(m_card->path(u"Programs/Program7.txt"_s));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(card::kMaxPlaylistFileBytes + 1));
    big.close();
    for (QString& arg : args)
        arg.replace(u"ROOT"_s, m_card->root().chopped(1));

    const Result r = runCommand(args);
    QCOMPARE(r.code, 2);
    QCOMPARE(r.out, QString());
    // Only the prefix and a fragment are checked, so a message may carry more, such as a full
    // path.
    QVERIFY2(r.err.startsWith(u"veltrio-setup: "_s) && r.err.contains(message), qPrintable(r.err));
}

void TestRehearseCommand::selectorEnds_data() {
    QTest::addColumn<QString>("number");
    QTest::newRow("9") << u"9"_s;
    QTest::newRow("0") << u"0"_s;
}

void TestRehearseCommand::selectorEnds() {
    QFETCH(QString, number);
    // Both ends of the selector pass isSelectorNumber itself as well as the command.
    QVERIFY(isSelectorNumber(number));
    QVERIFY(m_card->write(u"Programs/Program%1.txt"_s.arg(number), card::listFileBytes({u"A.mp3 V7"_s})));
    const Result r = runCommand({u"--rehearse"_s, m_card->root(), number});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    // No lengthOf is passed, and the expected output stops after the play line, with no end or
    // done line.
    QCOMPARE(r.out, u"0.00\t1\tplay A.mp3\n"_s);
}

// A playlist file of exactly the largest size read is read; one byte more is refused (badArguments).
void TestRehearseCommand::playlistOfTheLargestSize() {
    QByteArray bytes = "A.mp3 V7";
    // With a limit of N, the padding is N − 10 bytes: 8 for the entry and 2 for the CRLF make up
    // the rest.
    bytes.append(card::kMaxPlaylistFileBytes - bytes.size() - 2, ' ');
    bytes.append("\r\n");
    QCOMPARE(bytes.size(), card::kMaxPlaylistFileBytes);
    QVERIFY(m_card->write(u"Programs/Program8.txt"_s, bytes));
    const Result r = runCommand({u"--rehearse"_s, m_card->root(), u"8"_s});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, u"0.00\t1\tplay A.mp3\n"_s);
}

void TestRehearseCommand::eachFileIsScannedOnce() {
    QStringList entries;
    for (int i = 0; i < 200; ++i)
        entries << (i % 2 ? u"A.mp35V7"_s : u"a.mp3 V7"_s);
    entries << u"B.mp35V7"_s;
    QVERIFY(m_card->write(u"Programs/Program4.txt"_s, card::listFileBytes(entries)));
    QStringList asked;
    const LengthLookup lengths = [&asked](const QString& path) -> std::optional<qint64> {
        asked << QFileInfo(path).fileName();
        return 1000;
    };
    const Result r = runCommand({u"--rehearse"_s, m_card->root(), u"4"_s}, lengths);
    QCOMPARE(r.code, 0);
    // The 201 entries yield two lookups, each under the name stored on the card, so case
    // differences and repeats resolve to one file before any length is asked.
    QCOMPARE(asked, (QStringList{u"A.mp3"_s, u"b.mp3"_s}));
}

void TestRehearseCommand::emptyTrackIsNoted() {
    // A zero-byte file exists, so it is not missing, but it has nothing to measure.
    QVERIFY(m_card->write(u"Silent.mp3"_s, QByteArray()));
    QVERIFY(
        m_card->write(u"Programs/Program5.txt"_s, card::listFileBytes({u"Silent.mp35V7"_s, u"A.mp3 V7"_s})));
    QStringList asked;
    const LengthLookup lengths = [&asked](const QString& path) -> std::optional<qint64> {
        asked << QFileInfo(path).fileName();
        return 2000;
    };
    const Result r = runCommand({u"--rehearse"_s, m_card->root(), u"5"_s}, lengths);
    // Unlike the missing file in printsTheRun, the empty file is only noted, and the exit code
    // stays 0.
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, u"0.00\t1\terror empty file on the card: Silent.mp3 (0 bytes, it plays for no time)\n"
                    "0.00\t1\tplay Silent.mp3\n"
                    "0.00\t1\tend Silent.mp3\n"
                    "0.00\t2\tplay A.mp3\n"
                    "2.00\t2\tend A.mp3\n"
                    "2.00\t2\tdone\n"_s);
    // The empty file never reaches the lookup; it ends at 0.00, and A.mp3's 2000 takes the run to
    // 2.00.
    QCOMPARE(asked, QStringList{u"A.mp3"_s});
}

QTEST_GUILESS_MAIN(TestRehearseCommand)
#include "tst_rehearse_command.moc"
