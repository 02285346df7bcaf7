// The numbered-list layout, to the twip, against a page printer that records what it is asked.
#include "printing/print_list.h"
#include "recording_printer.h"

#include <QTest>

using printing::FontSpec;

namespace {
// The fonts the recording printer must report: the title at 16 points and list lines at 14, with
// the same family and flag.
const FontSpec kTitleFont{QStringLiteral("Arial"), true, 16};
const FontSpec kLineFont{QStringLiteral("Arial"), true, 14};

// Gives s1.mp3 … sN.mp3, which print as "1)  s1" and so on once the extension is cut.
QStringList songs(int count) {
    QStringList items;
    for (int i = 1; i <= count; ++i)
        items.append(QStringLiteral("s%1.mp3").arg(i));
    return items;
}
} // namespace

class PrintLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void pageValues_data();
    void pageValues();
    void tooWidePageStopsBeforePrinting();
    void extractFilename_data();
    void extractFilename();
    void titleAndLinesToTheTwip();
    void lineThatPassesTheBottomStaysAndTheNextStartsAPage();
    void breakOnlyWhenStrictlyBelowTheBottom_data();
    void breakOnlyWhenStrictlyBelowTheBottom();
    void copies_data();
    void copies();
    void emptyTitleStillTakesItsLine();
    void entryNamesLoseTheirExtension();
    void entryWithoutLowerCaseExtensionAbortsTheDocument();
    void printerFailureAtTheEndIsReported();
};

// Left margin L = W / 8 rounded half to even, top T = H / 11 and bottom limit B = 10 H / 11, all
// in twips. For Letter these are 12240 / 8 = 1530, 15840 / 11 = 1440 and B = 14400. The rounding
// rows sit around the half: 12244 / 8 = 1530.5 gives 1530, 12252 / 8 = 1531.5 gives 1532, and
// 12245 / 8 = 1530.625 gives 1531. 262139 / 8 = 32767.375 is the widest width whose L still fits
// in qint16.
void PrintLayoutTest::pageValues_data() {
    QTest::addColumn<qint32>("w");
    QTest::addColumn<qint32>("h");
    QTest::addColumn<qint16>("left");
    QTest::addColumn<float>("top");
    QTest::addColumn<float>("bottom");
    QTest::newRow("letter") << 12240 << 15840 << qint16(1530) << 1440.0f << 14400.0f;
    // A4 as Qt gives it in whole points; T and B stay unrounded, held in single precision.
    QTest::newRow("a4") << 11900 << 16840 << qint16(1488) << 1530.9090576171875f << 15309.0908203125f;
    QTest::newRow("a4 landscape") << 16840 << 11900 << qint16(2105) << 1081.8182373046875f
                                  << 10818.181640625f;
    QTest::newRow("half rounds down to even") << 12244 << 15840 << qint16(1530) << 1440.0f << 14400.0f;
    QTest::newRow("half rounds up to even") << 12252 << 15840 << qint16(1532) << 1440.0f << 14400.0f;
    QTest::newRow("above half rounds up") << 12245 << 15840 << qint16(1531) << 1440.0f << 14400.0f;
    QTest::newRow("below half rounds down") << 12243 << 15840 << qint16(1530) << 1440.0f << 14400.0f;
    QTest::newRow("widest sheet") << 262139 << 15840 << qint16(32767) << 1440.0f << 14400.0f;
}

void PrintLayoutTest::pageValues() {
    QFETCH(qint32, w);
    QFETCH(qint32, h);
    QFETCH(qint16, left);
    QFETCH(float, top);
    QFETCH(float, bottom);
    QCOMPARE(printing::leftMargin(w), std::optional<qint16>(left));
    QCOMPARE(printing::topPosition(h), top);
    QCOMPARE(printing::bottomLimit(h), bottom);
}

// 262140 / 8 = 32767.5 rounds to the even 32768, one past qint16. The list then aborts before
// drawing anything and names the width in its message.
void PrintLayoutTest::tooWidePageStopsBeforePrinting() {
    QCOMPARE(printing::leftMargin(262140), std::nullopt); // W / 8 = 32767.5 rounds past 16 bits
    RecordingPrinter out;
    out.width = 262140;
    const auto failure = printing::PrintNumberedList(out, songs(2), 1, QStringLiteral("Show"));
    QVERIFY(failure);
    QVERIFY(failure->contains(QStringLiteral("262140")));
    QCOMPARE(out.kinds(), QStringList{QStringLiteral("<abort>")});
}

// The name is the text before the first lower-case ".mp3". Entries without it, including upper- or
// mixed-case extensions and the empty string, report not found with an empty name.
void PrintLayoutTest::extractFilename_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "song.mp3" << true << "song";
    QTest::newRow("first occurrence") << "a.mp3.mp3" << true << "a";
    QTest::newRow("inside the name") << "live.mp3 take two.mp3" << true << "live";
    QTest::newRow("extension only") << ".mp3" << true << "";
    QTest::newRow("with advanced string") << "song.mp3 V7 P30" << true << "song";
    QTest::newRow("upper case") << "SONG.MP3" << false << "";
    QTest::newRow("mixed case") << "song.Mp3" << false << "";
    QTest::newRow("none") << "song" << false << "";
    QTest::newRow("empty") << "" << false << "";
}

void PrintLayoutTest::extractFilename() {
    QFETCH(QString, entry);
    QFETCH(bool, ok);
    QFETCH(QString, name);
    // Starts found at the opposite of the expected value, so the comparison proves that
    // ExtractFilename wrote it.
    bool found = !ok;
    QCOMPARE(printing::ExtractFilename(entry, &found), name);
    QCOMPARE(found, ok);
}

// Default heights are 320 for the title and 280 for a line. The title sits at 1440 and the cursor
// moves to 1440 + 320 + 200 = 1960. Each line then adds 100, is drawn, and adds 280, which gives
// 2060, 2440 and 2820.
void PrintLayoutTest::titleAndLinesToTheTwip() {
    RecordingPrinter out;
    QCOMPARE(printing::PrintNumberedList(out, songs(3), 1, QStringLiteral("My Show")), std::nullopt);
    const QList<PrintOp> t = out.texts();
    QCOMPARE(t.size(), 4);
    // Title at L, T; then 320 (its line) + 200, and each line 100 below the previous line's end.
    QCOMPARE(t[0].text, QStringLiteral("My Show"));
    QCOMPARE(t[0].x, 1530.0f);
    QCOMPARE(t[0].y, 1440.0f);
    QCOMPARE(t[0].font, kTitleFont);
    const float ys[] = {2060, 2440, 2820};
    for (int i = 1; i <= 3; ++i) {
        QCOMPARE(t[i].text, QStringLiteral("%1)  s%1").arg(i));
        QCOMPARE(t[i].x, 1530.0f);
        QCOMPARE(t[i].y, ys[i - 1]);
        QCOMPARE(t[i].font, kLineFont);
    }
    QCOMPARE(out.ops.last().kind, PrintOp::End);
    // The page width is read once per document, not once per line.
    QCOMPARE(out.widthReads, 1);
    // The font stays set on the printer afterwards.
    QCOMPARE(out.font(), kLineFont);
}

void PrintLayoutTest::lineThatPassesTheBottomStaysAndTheNextStartsAPage() {
    RecordingPrinter out;
    QCOMPARE(printing::PrintNumberedList(out, songs(40), 1, QStringLiteral("Long")), std::nullopt);
    const QStringList kinds = out.kinds();
    QCOMPARE(kinds.count(QStringLiteral("<new page>")), 1);
    QCOMPARE(kinds.count(QStringLiteral("Long")), 1);
    const qsizetype pageBreak = kinds.indexOf(QStringLiteral("<new page>"));
    QCOMPARE(kinds.at(pageBreak - 1), QStringLiteral("33)  s33"));
    QCOMPARE(kinds.at(pageBreak + 1), QStringLiteral("34)  s34"));
    QCOMPARE(kinds.last(), QStringLiteral("<end>"));

    const PrintOp& last = out.ops.at(pageBreak - 1);
    QCOMPARE(last.y, 14220.0f); // starts above B = 14400, ends below it, and stays
    const PrintOp& next = out.ops.at(pageBreak + 1);
    QCOMPARE(next.x, 1530.0f);
    QCOMPARE(next.y, 1540.0f); // T + 100, no title above
    QCOMPARE(out.ops.at(pageBreak + 2).y, 1920.0f);
}

void PrintLayoutTest::breakOnlyWhenStrictlyBelowTheBottom_data() {
    QTest::addColumn<float>("lineHeight");
    QTest::addColumn<QString>("lastOnFirstPage");
    // 1960 + 4 x (100 + 3010) ends line 4 exactly on B = 14400: no break yet.
    QTest::newRow("ends on the limit") << 3010.0f << "5)  s5";
    QTest::newRow("ends past the limit") << 3011.0f << "4)  s4";
}

void PrintLayoutTest::breakOnlyWhenStrictlyBelowTheBottom() {
    QFETCH(float, lineHeight);
    QFETCH(QString, lastOnFirstPage);
    RecordingPrinter out;
    // Requests for 14 points get the row's height; anything else, here the 16-point title, gets
    // 320.
    out.heightFor = [lineHeight](float points) { return points == 14 ? lineHeight : 320.0f; };
    QCOMPARE(printing::PrintNumberedList(out, songs(6), 1, QStringLiteral("T")), std::nullopt);
    const QStringList kinds = out.kinds();
    const qsizetype pageBreak = kinds.indexOf(QStringLiteral("<new page>"));
    QVERIFY(pageBreak > 0);
    QCOMPARE(kinds.at(pageBreak - 1), lastOnFirstPage);
    QCOMPARE(out.ops.at(pageBreak + 1).y, 1540.0f);
}

// Zero or negative copies draw nothing but still end the document. Each further copy starts on a
// new page and repeats the title, and an empty list still prints the title once per copy.
void PrintLayoutTest::copies_data() {
    QTest::addColumn<qint16>("copies");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("expected");
    const QStringList two{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")};
    const QStringList set{QStringLiteral("Show"), QStringLiteral("1)  a"), QStringLiteral("2)  b")};
    const QString page = QStringLiteral("<new page>");
    const QString end = QStringLiteral("<end>");
    QTest::newRow("none") << qint16(0) << two << QStringList{end};
    QTest::newRow("negative") << qint16(-3) << two << QStringList{end};
    QTest::newRow("one") << qint16(1) << two << (set + QStringList{end});
    QTest::newRow("two") << qint16(2) << two << (set + QStringList{page} + set + QStringList{end});
    QTest::newRow("empty list, two") << qint16(2) << QStringList{}
                                     << QStringList{QStringLiteral("Show"), page, QStringLiteral("Show"),
                                                    end};
}

void PrintLayoutTest::copies() {
    QFETCH(qint16, copies);
    QFETCH(QStringList, items);
    QFETCH(QStringList, expected);
    RecordingPrinter out;
    QCOMPARE(printing::PrintNumberedList(out, items, copies, QStringLiteral("Show")), std::nullopt);
    QCOMPARE(out.kinds(), expected);
    // Every copy's title stands at L, T of its own first page.
    for (const PrintOp& op : out.texts()) {
        if (op.text == QStringLiteral("Show")) {
            QCOMPARE(op.x, 1530.0f);
            QCOMPARE(op.y, 1440.0f);
        }
    }
}

void PrintLayoutTest::emptyTitleStillTakesItsLine() {
    RecordingPrinter out;
    QCOMPARE(printing::PrintNumberedList(out, songs(1), 1, QString()), std::nullopt);
    const QList<PrintOp> t = out.texts();
    QCOMPARE(t.size(), 2);
    QCOMPARE(t[0].text, QString());
    QCOMPARE(t[0].font, kTitleFont);
    QCOMPARE(t[1].y, 2060.0f); // where it stands under a title
}

// Only the first ".mp3" is cut, so a.mp3.mp3 prints as a; the title goes out unchanged, backslash
// included.
void PrintLayoutTest::entryNamesLoseTheirExtension() {
    RecordingPrinter out;
    const QStringList items{QStringLiteral("a.mp3.mp3"), QStringLiteral("b.mp3"), QStringLiteral("c.mp3"),
                            QStringLiteral("d.mp3"), QStringLiteral("song.mp3")};
    QCOMPARE(printing::PrintNumberedList(out, items, 1, QStringLiteral("Directory of E:\\")), std::nullopt);
    const QStringList kinds = out.kinds();
    QCOMPARE(kinds.at(0), QStringLiteral("Directory of E:\\"));
    QCOMPARE(kinds.at(1), QStringLiteral("1)  a"));
    QCOMPARE(kinds.at(5), QStringLiteral("5)  song"));
}

void PrintLayoutTest::entryWithoutLowerCaseExtensionAbortsTheDocument() {
    RecordingPrinter out;
    const QStringList items{QStringLiteral("one.mp3"), QStringLiteral("two.mp3"), QStringLiteral("SONG.MP3"),
                            QStringLiteral("four.mp3")};
    const auto failure = printing::PrintNumberedList(out, items, 2, QStringLiteral("Show"));
    QVERIFY(failure);
    QVERIFY2(failure->contains(QStringLiteral("\"SONG.MP3\"")), qPrintable(*failure));
    QVERIFY2(failure->contains(QStringLiteral("entry 3")), qPrintable(*failure));
    const QStringList expected{QStringLiteral("Show"), QStringLiteral("1)  one"), QStringLiteral("2)  two"),
                               QStringLiteral("<abort>")};
    QCOMPARE(out.kinds(), expected);
}

// A failure reported when the document ends is returned as the printer's own message.
void PrintLayoutTest::printerFailureAtTheEndIsReported() {
    RecordingPrinter out;
    out.failEnd = true;
    QCOMPARE(printing::PrintNumberedList(out, songs(1), 1, QStringLiteral("Show")),
             std::optional<QString>(QStringLiteral("the test printer failed")));
}

QTEST_APPLESS_MAIN(PrintLayoutTest)
#include "tst_print_layout.moc"
