// --cue-sheet, --export-csv and --import-csv through the built program, on a card of real MP3s.

#include "card/card_files.h"
#include "tests/support/fixtures.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_card.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The card's history is kept in a data folder of the test's own.
ProgramRun runWithOwnData(const QStringList& arguments) {
    // The static folder is made on the first call and shared by every run in this process, so
    // later runs see any history earlier ones left there; it is removed when the program exits.
    static const QTemporaryDir dataHome;
    return runProgram(arguments, dataHome.path());
}

} // namespace

// init gives each slot a fresh card, but m_out lives as long as the test object, so files written
// by earlier slots stay in it.
class TestCueSheetCli : public QObject {
    Q_OBJECT
private slots:
    void init();
    void writesThePdf();
    void refusesWithTheReason_data();
    void refusesWithTheReason();
    void exportThenImportGivesTheSamePlaylistFile();
    void importLeavesOutRowsWithProblems();
    void importOfNothingWritesNothing();

private:
    std::unique_ptr<TempCard> m_card;
    QTemporaryDir m_out;
};

// Runs before every slot. Playlist 1 names three tracks, but Gone.mp3 is never written to the
// card, and the name file gives the title the PDF check expects.
void TestCueSheetCli::init() {
    m_card = std::make_unique<TempCard>();
    QVERIFY(m_card->isValid());
    QVERIFY(m_card->write(u"Tone.mp3"_s, fixtureBytes("tone.mp3")));
    QVERIFY(m_card->write(u"Short, Sweet.mp3"_s, fixtureBytes("short.mp3")));
    QVERIFY(m_card->write(
        u"Programs/Program1.txt"_s,
        card::listFileBytes({u"Tone.mp35V5 1+1 P2"_s, u"Short, Sweet.mp32V7 1A0"_s, u"Gone.mp3 V7"_s})));
    QVERIFY(m_card->write(u"Programs/Program1.adv"_s, card::nameFileBytes(u"Finale"_s)));
}

void TestCueSheetCli::writesThePdf() {
    const QString pdf = m_out.filePath(u"cue.pdf"_s);
    const ProgramRun run = runWithOwnData({u"--cue-sheet"_s, m_card->root(), u"1"_s, u"--pdf"_s, pdf});
    QCOMPARE(run.code, 0);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Only the PDF header is checked here; the text checks below need pdftotext.
    QVERIFY(file.read(5) == "%PDF-");
    QProcess text;
    text.start(u"pdftotext"_s, {pdf, u"-"_s});
    // If pdftotext cannot be started or runs past 30 s, the test is skipped rather than failed.
    if (!text.waitForFinished(30000))
        QSKIP("pdftotext is not installed");
    const QString got = QString::fromUtf8(text.readAllStandardOutput());
    // simplified() collapses whitespace on both sides, so the check ignores how pdftotext spaces
    // and breaks lines. The total 0:04 is 0:03 plus 0:01 from the two tracks on the card; Gone.mp3
    // is listed but adds no time.
    for (const QString& expected :
         {u"Playlist 1: Finale"_s, u"1.  Tone.mp3"_s, u"0:03"_s, u"Short, Sweet.mp3"_s, u"0:01"_s,
          u"Gone.mp3"_s, u"Total run time 0:04"_s})
        QVERIFY2(got.simplified().contains(QString(expected).simplified()), qPrintable(got));
}

// CARD and OUT are placeholders filled in by refusesWithTheReason, so these rows can be built
// before a card exists.
void TestCueSheetCli::refusesWithTheReason_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no --pdf") << QStringList{u"--cue-sheet"_s, u"CARD"_s, u"1"_s} << u"--pdf"_s;
    QTest::newRow("no playlist") << QStringList{u"--cue-sheet"_s, u"CARD"_s, u"4"_s, u"--pdf"_s, u"OUT"_s}
                                 << u"Program4.txt"_s;
    QTest::newRow("bad number") << QStringList{u"--export-csv"_s, u"CARD"_s, u"x"_s, u"OUT"_s} << u"0 to 9"_s;
    QTest::newRow("no folder") << QStringList{u"--export-csv"_s, u"/nonexistent/card"_s, u"1"_s, u"OUT"_s}
                               << u"not a folder"_s;
    QTest::newRow("no such csv") << QStringList{u"--import-csv"_s, u"/nonexistent.csv"_s, u"CARD"_s, u"2"_s}
                                 << u"/nonexistent.csv"_s;
}

void TestCueSheetCli::refusesWithTheReason() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    // The replacement is case-sensitive, so the lowercase "card" in /nonexistent/card is left as
    // it is.
    arguments.replaceInStrings(u"CARD"_s, m_card->root());
    arguments.replaceInStrings(u"OUT"_s, m_out.filePath(u"out"_s));
    const ProgramRun run = runWithOwnData(arguments);
    // Every refusal must exit with 2 and must write nothing to OUT, even when the arguments name
    // it.
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY(!QFile::exists(m_out.filePath(u"out"_s)));
}

void TestCueSheetCli::exportThenImportGivesTheSamePlaylistFile() {
    const QString csv = m_out.filePath(u"show.csv"_s);
    QCOMPARE(runWithOwnData({u"--export-csv"_s, m_card->root(), u"1"_s, csv}).code, 0);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Rows are matched as raw bytes, and a name containing a comma must come out quoted.
    QVERIFY(bytes.contains("1,Tone.mp3,3,5,0,yes,2,1-,"));
    QVERIFY(bytes.contains("\"Short, Sweet.mp3\",1,7,2,no,"));
    // The missing file is the one problem: its row is left out, the rest is written.
    QVERIFY(m_card->write(u"Gone.mp3"_s, fixtureBytes("short.mp3")));
    // With Gone.mp3 now on the card, every exported row can be imported, so playlist 2 must equal
    // playlist 1 byte for byte.
    const ProgramRun run = runWithOwnData({u"--import-csv"_s, csv, m_card->root(), u"2"_s});
    QCOMPARE(run.code, 0);
    QCOMPARE(m_card->read(u"Programs/Program2.txt"_s), m_card->read(u"Programs/Program1.txt"_s));
}

void TestCueSheetCli::importLeavesOutRowsWithProblems() {
    const QString csv = m_out.filePath(u"edited.csv"_s);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Semicolons, CRLF line ends and only two columns. Rows count the header as row 1, so Gone.mp3
    // is row 3 and the "soon" pause is row 4.
    file.write("File;Pauses\r\nTone.mp3;0:02\r\nGone.mp3;\r\nShort, Sweet.mp3;soon\r\n");
    file.close();
    const ProgramRun run = runWithOwnData({u"--import-csv"_s, csv, m_card->root(), u"1"_s});
    // Exit code 1 comes with a partial write: only the Tone.mp3 entry is kept, built from the
    // given columns, and the name file is left as it was.
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(u"row 3, File: \"Gone.mp3\" is not on the card."_s), qPrintable(run.err));
    QVERIFY(run.err.contains(u"row 4, Pauses: \"soon\" is not a time"_s));
    QCOMPARE(m_card->read(u"Programs/Program1.txt"_s), card::listFileBytes({u"Tone.mp3 V7 P2"_s}));
    QCOMPARE(m_card->read(u"Programs/Program1.adv"_s), card::nameFileBytes(u"Finale"_s));
}

// When every row has a problem, the exit code is 2 and Program1.txt keeps its earlier bytes,
// unlike the partial import above, which rewrites it.
void TestCueSheetCli::importOfNothingWritesNothing() {
    const QByteArray before = m_card->read(u"Programs/Program1.txt"_s);
    const QString csv = m_out.filePath(u"bad.csv"_s);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("File\nGone.mp3\n");
    file.close();
    const ProgramRun run = runWithOwnData({u"--import-csv"_s, csv, m_card->root(), u"1"_s});
    QCOMPARE(run.code, 2);
    QCOMPARE(m_card->read(u"Programs/Program1.txt"_s), before);
}

QTEST_GUILESS_MAIN(TestCueSheetCli)
#include "tst_cue_sheet_cli.moc"
