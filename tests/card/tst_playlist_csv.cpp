// A playlist as a spreadsheet: this program's own files come back byte for byte, and files a
// spreadsheet program wrote are read the way a stage manager means them.

#include "card/card_formats.h"
#include "card/playlist_csv.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every name is on the card except those starting with "Gone".
std::optional<QString> onCard(const QString& name) {
    if (name.startsWith("Gone"_L1))
        return std::nullopt;
    return name;
}

// Row problems appear only as "row column" and file problems by their text, so each test row
// states just where its problems are.
QString problemsText(const card::CsvImport& imported) {
    QStringList lines;
    for (const card::CsvProblem& p : imported.fileProblems)
        lines.append(u"file: "_s + p.text);
    for (const card::CsvImportRow& r : imported.rows)
        for (const card::CsvProblem& p : r.problems)
            lines.append(u"%1 %2"_s.arg(p.row).arg(p.column));
    return lines.join(u"; "_s);
}

} // namespace

class TestPlaylistCsv : public QObject {
    Q_OBJECT
private slots:
    void writesTheHeadersAndOneRowPerEntry();
    void roundTripKeepsThePlaylistFile_data();
    void roundTripKeepsThePlaylistFile();
    void readsSpreadsheetFiles_data();
    void readsSpreadsheetFiles();
    void problemRowsCanBeKept();
};

void TestPlaylistCsv::writesTheHeadersAndOneRowPerEntry() {
    // Each export entry is an advanced string with a track length in ms; the second length is
    // unknown.
    const QByteArray csv = card::exportPlaylistCsv(
        {{u"Intro.mp36V5 1A0 P10 3+10 3-20 P30 3+45 1X60"_s, 61'500}, {u"Hello, \"World\".mp3 V7"_s, {}}});
    QCOMPARE(csv.left(3), QByteArray("\xEF\xBB\xBF"));
    // The export opens with the UTF-8 byte order mark and ends each line with CR LF, so splitting
    // on LF after the mark leaves a CR at the end of each line.
    const QList<QByteArray> lines = csv.mid(3).split('\n');
    QCOMPARE(lines.value(0), QByteArray("Row,File,Length (s),Volume,Fade Mode,Auto Play Next,Pauses,Output 1,"
                                        "Output 2,Output 3,Output 4,Output 5,Output 6,Output 7,Output 8,"
                                        "All Outputs,Advanced String\r"));
    // Traced: ".mp36" gives fade mode 1 with auto play next, V5 gives volume 5, and 61,500 ms
    // gives length 61; 3+10 3-20 3+45 pair into "10-20 45-", the last on left open, and 1A0 with
    // 1X60 give All Outputs "0-60".
    QCOMPARE(lines.value(1), QByteArray("1,Intro.mp3,61,5,1,yes,10 30,,,10-20 45-,,,,,,0-60,"
                                        "Intro.mp36V5 1A0 P10 3+10 3-20 P30 3+45 1X60\r"));
    QCOMPARE(
        lines.value(2),
        QByteArray("2,\"Hello, \"\"World\"\".mp3\",,7,0,no,,,,,,,,,,,\"Hello, \"\"World\"\".mp3 V7\"\r"));
    QCOMPARE(lines.size(), 4); // the last line ends with CR LF too
}

void TestPlaylistCsv::roundTripKeepsThePlaylistFile_data() {
    QTest::addColumn<QStringList>("advStrings");
    QTest::newRow("defaults") << QStringList{u"Song.mp3 V7"_s};
    QTest::newRow("every setting") << QStringList{u"Intro.mp36V5 1A0 P10 3+10 3-20 P30 3+45 1X60"_s,
                                                  u"Next.mp37V0 1+1 2+2 8+3 8-4 8+5"_s, u"Last.mp32V9"_s};
    QTest::newRow("names a spreadsheet quotes")
        << QStringList{u"Hello, World.mp3 V7 P5"_s, u"Say \"Hi\"; go.mp3 V7"_s, u"Café Müller.mp3 V3"_s};
    // Offs with no on before them, and the on after them, must come back in the same string.
    QTest::newRow("switch-offs before switch-ons") << QStringList{u"Dark.mp3 V7 1-5 1-9 1+12"_s};
    QTest::newRow("a missing file") << QStringList{u"Gone.mp3 V7 P1"_s, u"Here.mp3 V7"_s};
}

void TestPlaylistCsv::roundTripKeepsThePlaylistFile() {
    QFETCH(QStringList, advStrings);
    QList<card::CsvExportEntry> entries;
    for (const QString& adv : advStrings)
        entries.append({adv, 200'000});
    // All entries last 200,000 ms, longer than any time in the rows; the strings are compared as
    // the bytes of the card's list file.
    const card::CsvImport back = card::importPlaylistCsv(card::exportPlaylistCsv(entries), onCard);
    QCOMPARE(back.rows.size(), advStrings.size());
    QStringList all;
    for (const card::CsvImportRow& r : back.rows)
        all.append(r.advString);
    QCOMPARE(card::listFileBytes(all), card::listFileBytes(advStrings));
}

void TestPlaylistCsv::readsSpreadsheetFiles_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("imported"); // the rows without problems
    QTest::addColumn<QString>("problems");     // "row column" each

    // ';' separates fields and m:ss times read as seconds, 1:30 as 90 and 2:05 as 125; "0:10-1:00"
    // becomes 3+10 3-60, placed before the pauses.
    QTest::newRow("semicolons, no BOM, m:ss")
        << QByteArray("File;Pauses;Output 3\nSong.mp3;1:30 2:05;0:10-1:00\n")
        << QStringList{u"Song.mp3 V7 3+10 3-60 P90 P125"_s} << QString();
    // Headers match in any case and order and unknown ones are skipped; Yes with fade mode 2 gives
    // Big.mp37V9, and blank cells leave "Small.mp3 V7".
    QTest::newRow("BOM, CRLF, any case and order, an extra column")
        << QByteArray(
               "\xEF\xBB\xBF"
               "notes,AUTO PLAY NEXT,volume,file,fade mode\r\nloud,Yes,9,Big.mp3,2\r\n,no,,Small.mp3,\r\n")
        << QStringList{u"Big.mp37V9"_s, u"Small.mp3 V7"_s} << QString();
    // A quoted note may hold a CR LF without ending the row; All Outputs "5-" turns ALL on at 5
    // with no off.
    QTest::newRow("quoted name with a comma and a line break in a note")
        << QByteArray("File,Notes,All Outputs\r\n\"Hello, World.mp3\",\"two\r\nlines\",5-\r\n")
        << QStringList{u"Hello, World.mp3 V7 1A5"_s} << QString();
    // The header is row 1, so Gone.mp3 on the next line is a problem in row 2's File column.
    QTest::newRow("a file not on the card")
        << QByteArray("File,Pauses\nGone.mp3,5\nHere.mp3,\n") << QStringList{u"Here.mp3 V7"_s} << u"2 File"_s;
    // 1.5, -3, "4-x" and the four-part 2:05:0:1 are refused, while the h:mm:ss 0:01:05 reads as
    // 65.
    QTest::newRow("times that are not times")
        << QByteArray(
               "File,Pauses,Output 1\nA.mp3,1.5,\nB.mp3,,4-x\nC.mp3,-3,\nD.mp3,0:01:05,\nE.mp3,2:05:0:1,\n")
        << QStringList{u"D.mp3 V7 P65"_s} << u"2 Pauses; 3 Output 1; 4 Pauses; 6 Pauses"_s;
    QTest::newRow("bad volume, fade mode and yes or no")
        << QByteArray("File,Volume,Fade Mode,Auto Play Next\nA.mp3,10,3,maybe\n") << QStringList{}
        << u"2 Volume; 2 Fade Mode; 2 Auto Play Next"_s;
    // The built string passes 79 characters; the problem belongs to the whole row, so its column
    // is empty.
    QTest::newRow("a string over 79 characters")
        << QByteArray("File,Output 1\nA Long Name For A Song That Goes On.mp3,1-2 3-4 5-6 7-8 9-10\n")
        << QStringList{} << u"2 "_s;
    // With no setting column, the advanced string is taken whole, and its own file name wins over
    // the File cell.
    QTest::newRow("advanced string only when no setting column")
        << QByteArray("File,Advanced String\nIgnored.mp3,Song.mp35V4 P07\n")
        << QStringList{u"Song.mp35V4 P07"_s} << QString();
    // Volume alone is a setting column, so the row is built from the cells and the advanced
    // string's P9 is lost.
    QTest::newRow("a setting column wins over the advanced string")
        << QByteArray("File,Volume,Advanced String\nSong.mp3,3,Song.mp3 V7 P9\n")
        << QStringList{u"Song.mp3 V3"_s} << QString();
    QTest::newRow("blank lines and an empty last field")
        << QByteArray("File,Pauses\n\nA.mp3,\n\n") << QStringList{u"A.mp3 V7"_s} << QString();
    QTest::newRow("no File column")
        << QByteArray("Track,Pauses\nA.mp3,5\n") << QStringList{}
        << u"file: The file has no \"File\" column (nor an \"Advanced String\" one)."_s;
    QTest::newRow("a line break in a name")
        << QByteArray("File\n\"Two\nLines.mp3\"\n") << QStringList{} << u"2 File"_s;
    QTest::newRow("a name that is no MP3") << QByteArray("File\nnotes.txt\n") << QStringList{} << u"2 File"_s;
}

void TestPlaylistCsv::readsSpreadsheetFiles() {
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, imported);
    QFETCH(QString, problems);
    const card::CsvImport result = card::importPlaylistCsv(csv, onCard);
    QCOMPARE(problemsText(result), problems);
    QCOMPARE(result.kept(), imported);
}

void TestPlaylistCsv::problemRowsCanBeKept() {
    const card::CsvImport result =
        card::importPlaylistCsv("File,Pauses\nGone.mp3,5\nHere.mp3,x\nToo.mp3,\n", onCard);
    // Gone.mp3 (not on the card) and Here.mp3 (time x) are the two problem rows.
    QCOMPARE(result.problemRows(), 2);
    // The missing file can still be an entry; the bad time is left out of its string.
    QCOMPARE(result.kept({2, 3}), (QStringList{u"Gone.mp3 V7 P5"_s, u"Here.mp3 V7"_s, u"Too.mp3 V7"_s}));
    QCOMPARE(result.kept(), QStringList{u"Too.mp3 V7"_s});
    // Nothing the device could not read whole is kept, ticked or not.
    const card::CsvImport broken = card::importPlaylistCsv("File\n\"Gone\r\nAway.mp3\"\n", onCard);
    QCOMPARE(broken.kept({2}), QStringList());
}

QTEST_GUILESS_MAIN(TestPlaylistCsv)
#include "tst_playlist_csv.moc"
