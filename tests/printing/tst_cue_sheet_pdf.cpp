// The cue sheet as a PDF, read back with poppler: the text a show owner reads, pages that never cut
// an entry, and the strip drawn beside its entry.

#include "card/cue_sheet.h"
#include "printing/cue_sheet_print.h"
#include "tests/printing/pdf_reader.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds a sheet whose entries cycle through three advanced strings: indexes 0, 3, 6… are Intro,
// 1, 4, 7… are Song, and 2, 5, 8… are Quiet, the only kind with a pause. Every entry lasts 60 s
// with a flat 6000-sample envelope at 120 + i % 100, and the second entry is flagged missing.
// Sixty entries therefore hold 20 Quiet entries, which gives the 1:00:00 total and 20 pauses
// checked on the last page.
card::CueSheet sheetOf(int entries) {
    QList<card::CueInput> inputs;
    for (int i = 0; i < entries; ++i) {
        card::CueInput in;
        switch (i % 3) {
        case 0:
            in.advString = u"Intro %1.mp35V5 1+2 1-20"_s.arg(i + 1);
            break;
        case 1:
            in.advString = u"Song %1.mp35V7 8+0 1A30"_s.arg(i + 1);
            break;
        default:
            in.advString = u"Quiet %1.mp3 V3 P10"_s.arg(i + 1);
        }
        in.lengthMs = 60'000;
        in.envelope = QList<quint8>(6000, quint8(120 + i % 100));
        inputs.append(in);
    }
    if (entries > 1)
        inputs[1].missing = true;
    return card::buildCueSheet(u"3"_s, u"Evening"_s, u"/media/SHOW"_s, inputs);
}

// Joins every line of every page with newlines, so one expectation can span consecutive lines,
// such as an entry's title, length and run line.
QString allText(const QList<PdfPage>& pages) {
    QStringList lines;
    for (const PdfPage& p : pages)
        for (const PdfLine& l : p.lines)
            lines.append(l.text);
    return lines.join(u'\n');
}

} // namespace

class TestCueSheetPdf : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsBack_data();
    void readsBack();
    void longPlaylistFlowsWithoutCuttingEntries();
    void stripIsDrawnBesideItsEntry();

private:
    // Shared by all tests; both readsBack rows write sheet.pdf in turn, and the other tests use
    // names of their own.
    QTemporaryDir m_dir;
};

// Skips the whole class when the reader's tools or pdftoppm are missing; only the strip test
// renders pixels, but the check is made once here.
void TestCueSheetPdf::initTestCase() {
    if (!havePdfTools() || QStandardPaths::findExecutable(u"pdftoppm"_s).isEmpty())
        QSKIP("poppler-utils are not installed");
}

// Page sizes in PDF points; readsBack accepts each within one point of these.
void TestCueSheetPdf::readsBack_data() {
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::newRow("A4") << int(QPageSize::A4) << 595.0 << 842.0;
    QTest::newRow("Letter") << int(QPageSize::Letter) << 612.0 << 792.0;
}

// Three entries fit on one page. Run times accumulate, so entry 2 runs 1:00 – 2:00 after entry 1's
// minute. The Check line appears because sheetOf flags entry 2 missing, and the totals count three
// minutes and the single Quiet entry's pause.
void TestCueSheetPdf::readsBack() {
    QFETCH(int, pageSize);
    QFETCH(double, width);
    QFETCH(double, height);
    const QString pdf = m_dir.filePath(u"sheet.pdf"_s);
    QCOMPARE(printing::writeCueSheetPdf(pdf, sheetOf(3), QPageSize::PageSizeId(pageSize), QDate(2026, 3, 14)),
             std::nullopt);
    const QList<PdfPage> pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 1);
    QVERIFY(qAbs(pages[0].width - width) < 1 && qAbs(pages[0].height - height) < 1);
    const QString text = allText(pages);
    for (const QString& expected :
         {u"Playlist 3: Evening"_s, u"Card: /media/SHOW"_s, u"1. Intro 1.mp3\n1:00\nRun: 0:00 – 1:00"_s,
          u"Remote: Fade & Que Next · Volume 5 · Auto play next\n"
          u"Outputs: Output 1 on 0:02, Output 1 off 0:20"_s,
          u"2. Song 2.mp3\n1:00\nRun: 1:00 – 2:00"_s, u"Outputs: Output 8 on 0:00, ALL on 0:30"_s,
          u"Check: \"Song 2.mp3\" is not on the card."_s, u"3. Quiet 3.mp3\n1:00\nRun: 2:00 – ?"_s,
          u"Remote: Fade & Que Next · Volume 3\nPauses: 0:10"_s, u"Total run time 3:00 · 1 pause"_s,
          u"Page 1 of 1"_s})
        QVERIFY2(text.contains(expected), qPrintable(expected + u"\n---\n"_s + text));
}

// Sixty entries on A4 span more than three pages; the loop walks the pages in order, so next must
// climb from 1 to 60 across page breaks with no gap and no repeat.
void TestCueSheetPdf::longPlaylistFlowsWithoutCuttingEntries() {
    const QString pdf = m_dir.filePath(u"long.pdf"_s);
    QCOMPARE(printing::writeCueSheetPdf(pdf, sheetOf(60), QPageSize::A4, QDate(2026, 3, 14)), std::nullopt);
    const QList<PdfPage> pages = pdfPages(pdf);
    QVERIFY(pages.size() > 3);
    static const QRegularExpression title(u"^(\\d+)\\. "_s);
    int next = 1;
    for (int p = 0; p < pages.size(); ++p) {
        const QStringList lines = [&] {
            QStringList l;
            for (const PdfLine& line : pages[p].lines)
                l.append(line.text);
            return l;
        }();
        // Every page carries its own footer with the final page count.
        QVERIFY(lines.contains(u"Page %1 of %2"_s.arg(p + 1).arg(pages.size())));
        for (int i = 0; i < lines.size(); ++i) {
            const auto m = title.match(lines[i]);
            if (!m.hasMatch())
                continue;
            QCOMPARE(m.captured(1).toInt(), next++);
            // The entry's own lines follow it on the same page.
            QVERIFY2(lines.value(i + 2).startsWith("Run: "_L1), qPrintable(lines[i]));
            QVERIFY(lines.value(i + 3).startsWith("Remote: "_L1));
        }
    }
    QCOMPARE(next, 61);
    // The braces wrap the last page in a one-element list for allText.
    QVERIFY(allText({pages.last()}).contains(u"Total run time 1:00:00 · 20 pauses"_s));
}

// Rendering at 72 dpi makes one pixel one PDF point, so the yMin values from the text layer index
// image rows directly.
void TestCueSheetPdf::stripIsDrawnBesideItsEntry() {
    const QString pdf = m_dir.filePath(u"strip.pdf"_s);
    QCOMPARE(printing::writeCueSheetPdf(pdf, sheetOf(3), QPageSize::A4, QDate(2026, 3, 14)), std::nullopt);
    const QList<PdfPage> pages = pdfPages(pdf);
    QProcess render;
    render.start(u"pdftoppm"_s, {u"-r"_s, u"72"_s, u"-png"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s,
                                 u"-singlefile"_s, pdf, m_dir.filePath(u"page"_s)});
    QVERIFY(render.waitForFinished(30000) && render.exitCode() == 0);
    const QImage page(m_dir.filePath(u"page.png"_s));
    QVERIFY(!page.isNull());
    // Entry tops from the text; each entry's strip fills the right column down to the next entry.
    QList<double> tops;
    for (const PdfLine& l : pages[0].lines)
        if (QRegularExpression(u"^\\d+\\. "_s).match(l.text).hasMatch())
            tops.append(l.yMin);
    QCOMPARE(tops.size(), 3);
    // Counts matching pixels in the right half of the page, from an entry's top down to the next
    // entry's top; the last entry has no successor, so its band is the 80 rows below its top.
    auto count = [&](int entry, auto&& isWanted) {
        int n = 0;
        const int y0 = int(tops[entry]);
        const int y1 = entry + 1 < tops.size() ? int(tops[entry + 1]) : y0 + 80;
        for (int y = y0; y < y1; ++y)
            for (int x = page.width() / 2; x < page.width(); ++x)
                n += isWanted(QColor(page.pixel(x, y))) ? 1 : 0;
        return n;
    };
    auto green = [](const QColor& c) { return c.green() > 100 && c.red() < 60 && c.blue() < 60; };
    auto wave = [](const QColor& c) { return c.blue() > 130 && c.red() < 110 && c.green() < 140; };
    auto orange = [](const QColor& c) {
        return c.red() > 160 && c.green() > 70 && c.green() < 130 && c.blue() < 60;
    };
    QVERIFY(count(0, green) > 40);  // output 1 from 0:02 to 0:20
    QVERIFY(count(1, green) > 100); // output 8 all along, ALL from 0:30
    QCOMPARE(count(2, green), 0);   // no outputs
    // Every envelope from sheetOf is a flat non-zero level, so each entry shows waveform pixels.
    for (int e = 0; e < 3; ++e)
        QVERIFY(count(e, wave) > 500);
    QVERIFY(count(2, orange) > 5); // the pause
    QCOMPARE(count(0, orange), 0);
}

QTEST_MAIN(TestCueSheetPdf)
#include "tst_cue_sheet_pdf.moc"
