/*
 * Runs the card-check command in-process against temporary cards and checks its exit code, its two
 * streams and the shape of its text and JSON reports. runCommand wraps runCheckCardCommand with
 * two string-backed streams, a FakeProbe and a free-space source, so each test reads back what the
 * command wrote and what it returned. The tests expect 0 for a card without errors, 1 for a
 * checked card with errors, and 2 for a usage or folder problem, where only the error stream
 * carries text. The later tests pin the report's totals, its ordering, how card names are escaped
 * for a terminal, and the per-code cap on findings.
 */
#include "check/check_command.h"
#include "tests/check/check_cards.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace check;
using namespace check_cards;

namespace {

// Holds what one run produced; code starts at -1 so a run that never set it cannot match any of
// the expected codes 0, 1 or 2.
struct Result {
    int code = -1;
    QString out;
    QString err;
};

// The streams write straight into the Result's strings and the probe is always a FakeProbe; free
// space defaults to plentyOfSpace, so a test that wants the card to look nearly full passes
// nearlyFull instead.
Result runCommand(const QStringList& operands, FreeSpaceSource space = plentyOfSpace) {
    Result result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.code = runCheckCardCommand(operands, out, err, FakeProbe{}, space);
    return result;
}

} // namespace

class TestCheckCommand : public QObject {
    Q_OBJECT

private slots:
    void exitCodes_data();
    void exitCodes();
    void jsonReadsBack();
    void textGroupsAndCounts();
    void namesCannotSteerTheTerminal();
    void manyFindingsAreCapped();
};

// Each row names the card to build, the operands with ROOT standing for the card's folder, the
// expected exit code and, for code 2, a fragment the error stream must contain. The rows show that
// --json may come before or after the folder, that '--' turns '-x' into a folder name, and that an
// empty folder, or one with neither MP3 files nor playlists, is refused as not a card.
void TestCheckCommand::exitCodes_data() {
    QTest::addColumn<QString>("cardKind");
    QTest::addColumn<QStringList>("operands");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err");
    QTest::newRow("clean") << u"clean"_s << QStringList{u"ROOT"_s} << 0 << QString();
    QTest::newRow("clean, json first") << u"clean"_s << QStringList{u"--json"_s, u"ROOT"_s} << 0 << QString();
    QTest::newRow("errors") << u"bad"_s << QStringList{u"ROOT"_s, u"--json"_s} << 1 << QString();
    QTest::newRow("no such folder") << u"clean"_s << QStringList{u"ROOT/nowhere"_s} << 2 << u"as a card: "_s;
    QTest::newRow("no folder") << u"clean"_s << QStringList{u"--json"_s} << 2 << u"needs a card folder"_s;
    QTest::newRow("two folders") << u"clean"_s << QStringList{u"ROOT"_s, u"ROOT"_s} << 2
                                 << u"takes one card folder"_s;
    QTest::newRow("unknown option") << u"clean"_s << QStringList{u"ROOT"_s, u"--xml"_s} << 2
                                    << u"unknown option \"--xml\""_s;
    QTest::newRow("json twice") << u"clean"_s << QStringList{u"--json"_s, u"ROOT"_s, u"--json"_s} << 2
                                << u"twice"_s;
    QTest::newRow("after --") << u"clean"_s << QStringList{u"--"_s, u"-x"_s} << 2 << u"as a card: "_s;
    QTest::newRow("empty folder") << u"empty"_s << QStringList{u"ROOT"_s} << 2 << u"not a card"_s;
    QTest::newRow("no MP3, no playlists")
        << u"documents"_s << QStringList{u"ROOT"_s, u"--json"_s} << 2 << u"not a card"_s;
}

void TestCheckCommand::exitCodes() {
    QFETCH(QString, cardKind);
    QFETCH(QStringList, operands);
    QFETCH(int, code);
    QFETCH(QString, err);
    // cardKind picks the contents: "documents" writes two non-audio files, "empty" leaves the
    // folder bare, and "bad" and "clean" use the shared card writers.
    TempCard card;
    if (cardKind == "documents"_L1)
        QVERIFY(card.write(u"README"_s, "text") && card.write(u"html/index.html"_s, "<p>"));
    else if (cardKind != "empty"_L1)
        QVERIFY(cardKind == "bad"_L1 ? writeBadCard(card) : writeCleanCard(card));
    // Puts the real folder into every operand, so "ROOT/nowhere" becomes a path under the card
    // that does not exist.
    for (QString& word : operands)
        word.replace(u"ROOT"_s, card.root());
    const Result r = runCommand(operands);
    QCOMPARE(r.code, code);
    // A code-2 run must write nothing to the report stream; any other run must produce a report
    // and leave the error stream empty.
    if (code == 2) {
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    } else {
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QVERIFY(!r.out.isEmpty());
    }
}

void TestCheckCommand::jsonReadsBack() {
    TempCard card;
    QVERIFY(writeBadCard(card));
    // With nearlyFull space the bad card gives 7 errors, 6 warnings and 3 information, 16 findings
    // in all, one warning more than the text test below, which runs with plenty of space.
    const Result r = runCommand({card.root(), u"--json"_s}, nearlyFull);
    QCOMPARE(r.code, 1);
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(root.value(u"card"_s).toString(), card.root());
    QCOMPARE(root.value(u"errors"_s).toInt(), 7);
    QCOMPARE(root.value(u"warnings"_s).toInt(), 6);
    QCOMPARE(root.value(u"information"_s).toInt(), 3);
    const QJsonArray findings = root.value(u"findings"_s).toArray();
    QCOMPARE(findings.size(), 16);
    QHash<QString, QJsonObject> byCode;
    for (const QJsonValue& v : findings) {
        const QJsonObject f = v.toObject();
        // Every finding carries the same seven keys even where a value does not apply;
        // QJsonObject::keys returns them sorted, hence the alphabetical list.
        QCOMPARE(f.keys(), (QStringList{u"code"_s, u"entry"_s, u"file"_s, u"message"_s, u"playlist"_s,
                                        u"severity"_s, u"slot"_s}));
        // Keyed by code, so if a code appeared twice only its last finding would be kept.
        byCode.insert(f.value(u"code"_s).toString(), f);
    }
    // Findings are listed most severe first: the first is an error and the last is information.
    QCOMPARE(findings.first().toObject().value(u"severity"_s).toString(), u"error"_s);
    QCOMPARE(findings.last().toObject().value(u"severity"_s).toString(), u"information"_s);

    const QJsonObject left = byCode.value(u"output-left-on"_s);
    QCOMPARE(left.value(u"severity"_s).toString(), u"warning"_s);
    QCOMPARE(left.value(u"file"_s).toString(), u"Good Song.mp3"_s);
    QCOMPARE(left.value(u"playlist"_s).toString(), u"1"_s);
    QCOMPARE(left.value(u"entry"_s).toInt(), 3);
    QCOMPARE(left.value(u"slot"_s).toString(), u"output 3 slot 1"_s);

    const QJsonObject space = byCode.value(u"low-space"_s);
    // The low-space finding concerns the card as a whole, so its file, playlist, entry and slot
    // are JSON null rather than empty strings.
    for (const char* key : {"file", "playlist", "entry", "slot"})
        QVERIFY2(space.value(QLatin1StringView(key)).isNull(), key);
    QVERIFY(!space.value(u"message"_s).toString().isEmpty());
}

void TestCheckCommand::textGroupsAndCounts() {
    TempCard card;
    QVERIFY(writeBadCard(card));
    const Result r = runCommand({card.root()});
    QCOMPARE(r.code, 1);
    // The text report states the totals on one line, groups findings under severity headings with
    // errors before warnings, and under each heading gives a code with its count, indented two
    // spaces, then its findings indented four spaces as quoted file, playlist, entry and message.
    QVERIFY2(r.out.contains(u"7 errors, 5 warnings, 3 information\n"_s), qPrintable(r.out));
    QVERIFY(r.out.indexOf(u"\nErrors\n"_s) < r.out.indexOf(u"\nWarnings\n"_s));
    QVERIFY(
        r.out.contains(u"  missing-entry (1)\n    \"Absent.mp3\", playlist 1, entry 1: Entry 1 of playlist 1 "
                       "plays \"Absent.mp3\""_s));
}

// Names from the card reach the terminal with their control characters written out; JSON keeps
// them as they are (its own escaping is valid).
void TestCheckCommand::namesCannotSteerTheTerminal() {
    TempCard card;
    // Both names hold control characters, one name below 0x20 and the other in the 0x80 to 0x9F
    // range, and both are written to the card as files.
    const QString title = u"Song\x1B]0;owned\x07.mp3"_s;
    const QString lines = u"One\nTwo\u009B2J.mp3"_s;
    QVERIFY(writeCleanCard(card));
    QVERIFY(card.write(title, "ID3") && card.write(lines, "ID3"));
    const Result text = runCommand({card.root()});
    // Every character of the text report must be a newline or printable: at or above 0x20, not DEL
    // (0x7F), and outside 0x80 to 0x9F.
    for (const QChar c : text.out) {
        const char16_t u = c.unicode();
        QVERIFY2(u == u'\n' || (u >= 0x20 && u != 0x7F && (u < 0x80 || u >= 0xA0)),
                 qPrintable(QString::number(u, 16)));
    }
    QVERIFY2(text.out.contains(u"\"Song\\x1B]0;owned\\x07.mp3\""_s), qPrintable(text.out));
    QVERIFY2(text.out.contains(u"\"One\\nTwo\\u009B2J.mp3\""_s), qPrintable(text.out));

    const Result json = runCommand({card.root(), u"--json"_s});
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // Gathers the file of every finding into a set, so the order the findings come in does not
    // matter.
    QSet<QString> files;
    for (const QJsonValue& v : root.value(u"findings"_s).toArray())
        files.insert(v.toObject().value(u"file"_s).toString());
    QVERIFY(files.contains(title));
    QVERIFY(files.contains(lines));
}

// A playlist whose every line is wrong many times over: the report keeps each code's first
// findings and counts the rest, in text and in JSON alike.
void TestCheckCommand::manyFindingsAreCapped() {
    TempCard card;
    constexpr int kLines = 300;
    constexpr int kCuesPerLine = 16; // each after the minute the track lasts
    // The line sets 16 cue times from 61 to 76 s on A.mp3: ten pauses and six output on and off
    // commands, which is kCuesPerLine.
    const QString line = u"A.mp3 V7 P61 P62 P63 P64 P65 P66 P67 P68 P69 P70 1+71 1-72 2+73 2-74 3+75 3-76"_s;
    QVERIFY(card.write(u"A.mp3"_s, "ID3") &&
            card.write(u"Programs/Program1.txt"_s, card::listFileBytes(QStringList(kLines, line))));
    // 300 lines of 16 cues each give 4800 cue-past-end findings for the cap to trim.
    constexpr int kCues = kLines * kCuesPerLine;

    const Result text = runCommand({card.root()});
    QCOMPARE(text.code, 1);
    // The group header still gives the full count, 4800, while the closing line states how many
    // were left out, 4800 minus kMaxFindingsPerCode.
    QVERIFY2(text.out.contains(u"\n  cue-past-end (%1)\n"_s.arg(kCues)), qPrintable(text.out.left(2000)));
    QVERIFY2(text.out.contains(u"\n    and %1 more like this\n"_s.arg(kCues - kMaxFindingsPerCode)),
             qPrintable(text.out.right(2000)));
    // Only kept findings print their message, so the message text appears exactly
    // kMaxFindingsPerCode times.
    QCOMPARE(text.out.count(u"comes at or after the end of the track"_s), kMaxFindingsPerCode);

    const Result json = runCommand({card.root(), u"--json"_s});
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The errors total counts every finding, kept or not, and may exceed 4800 if other error codes
    // also fire.
    QVERIFY(root.value(u"errors"_s).toInt() >= kCues);
    QHash<int, int> perEntry;
    int cues = 0;
    for (const QJsonValue& v : root.value(u"findings"_s).toArray()) {
        const QJsonObject f = v.toObject();
        if (f.value(u"code"_s).toString() != "cue-past-end"_L1)
            continue;
        ++cues;
        ++perEntry[f.value(u"entry"_s).toInt()];
    }
    QCOMPARE(cues, kMaxFindingsPerCode);
    // The first entries, each with its first findings only.
    QCOMPARE(perEntry.size(), kMaxFindingsPerCode / kMaxFindingsPerEntry);
    // The kept findings fill entries 1 through kMaxFindingsPerCode / kMaxFindingsPerEntry, each
    // with exactly kMaxFindingsPerEntry findings; later lines contribute none.
    for (auto it = perEntry.cbegin(); it != perEntry.cend(); ++it) {
        QVERIFY(it.key() >= 1 && it.key() <= kMaxFindingsPerCode / kMaxFindingsPerEntry);
        QCOMPARE(it.value(), kMaxFindingsPerEntry);
    }
    bool told = false;
    // The JSON report lists what it left out under "more": an object per capped code with its
    // count, its severity and the same wording the text report prints.
    for (const QJsonValue& v : root.value(u"more"_s).toArray()) {
        const QJsonObject m = v.toObject();
        if (m.value(u"code"_s).toString() != "cue-past-end"_L1)
            continue;
        told = true;
        QCOMPARE(m.value(u"count"_s).toInt(), kCues - kMaxFindingsPerCode);
        QCOMPARE(m.value(u"severity"_s).toString(), u"error"_s);
        QCOMPARE(m.value(u"message"_s).toString(),
                 u"and %1 more like this"_s.arg(kCues - kMaxFindingsPerCode));
    }
    // Fails if no "more" entry for cue-past-end appeared, since the loop alone would pass on an
    // empty array.
    QVERIFY(told);
}

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCheckCommand)
#include "tst_check_command.moc"
