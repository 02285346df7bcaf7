// The printout end to end: the current printer writes a real PDF, read back with poppler.
#include "pdf_reader.h"
#include "printing/PrintDialog.h"
#include "printing/print_list.h"
#include "ui/program.h"

#include <QPushButton> // before the watcher, which uses it

#include "tests/support/modal_watcher.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using ui::programTitle;

namespace {
// Liberation Sans Bold, which "Arial" resolves to: (ascender + descender + line gap) / units per em.
constexpr double kLineSpacingEm = (1854.0 + 434.0 + 67.0) / 2048.0;
constexpr double kTitlePt = 16 * kLineSpacingEm;
constexpr double kLineStepPt = 5 + 14 * kLineSpacingEm; // 100 twips plus one 14 pt line
constexpr double kTolerancePt = 0.3;

QStringList songs(int count) {
    QStringList items;
    for (int i = 1; i <= count; ++i)
        items.append(u"Song %1.mp3"_s.arg(i));
    return items;
}

#define QCOMPARE_PT(actual, expected)                                                                        \
    QVERIFY2(qAbs((actual) - (expected)) < kTolerancePt,                                                     \
             qPrintable(u"%1 is not %2"_s.arg(actual).arg(expected)))
} // namespace

class PrintPdfTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void pagesLinesAndSpacing();
    void pageBreakAtTheEnd_data();
    void pageBreakAtTheEnd();
    void wholeSheetOfATurnedA4();
    void entryWithoutExtensionSendsNothingAndSaysWhich();
    void noCopiesSendsNothing();
    void printerThatCannotStartIsReported();

private:
    QString pdfPath() const { return m_dir.filePath(u"out.pdf"_s); }
    QTemporaryDir m_dir;
};

void PrintPdfTest::init() {
    if (!havePdfTools())
        QSKIP("poppler-utils (pdfinfo, pdftotext, pdffonts) is not installed");
    QVERIFY(m_dir.isValid());
    QFile::remove(pdfPath());
    QPrinter& printer = PrintDialog::currentPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath());
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setResolution(1200);
}

void PrintPdfTest::pagesLinesAndSpacing() {
    // 35 entries: the 30th line is the first to end below B, so each copy takes two pages.
    printing::PrintList(nullptr, songs(35), 2, u"My Show"_s);
    QCOMPARE(pdfPageCount(pdfPath()), 4);
    QVERIFY2(pdfFonts(pdfPath()).contains(u"LiberationSans-Bold"_s), qPrintable(pdfFonts(pdfPath())));

    const QList<PdfPage> pages = pdfPages(pdfPath());
    QCOMPARE(pages.size(), 4);
    for (const PdfPage& page : pages) {
        QCOMPARE(page.width, 612.0);
        QCOMPARE(page.height, 792.0);
    }
    const double left = 1530 / 20.0;
    const double top = 1440 / 20.0;
    // Line heights are whole printer pixels (1/1200 inch), so a step may differ from the font's
    // exact figure by a pixel or two; every step must be the same one.
    const double step = pages[0].lines[2].yMin - pages[0].lines[1].yMin;
    QVERIFY2(qAbs(step - kLineStepPt) < 0.1, qPrintable(u"step %1, font %2"_s.arg(step).arg(kLineStepPt)));
    const double firstLine = top + kTitlePt + 10 + 5;
    for (int copy = 0; copy < 2; ++copy) {
        const PdfPage& first = pages[copy * 2];
        const PdfPage& second = pages[copy * 2 + 1];
        QCOMPARE(first.lines.size(), 31);
        QCOMPARE(first.lines[0].text, u"My Show"_s);
        QCOMPARE_PT(first.lines[0].xMin, left);
        QCOMPARE_PT(first.lines[0].yMin, top);
        QCOMPARE_PT(first.lines[1].yMin, firstLine);
        for (int i = 1; i <= 30; ++i) {
            const PdfLine& line = first.lines[i];
            QCOMPARE(line.text, u"%1) Song %1"_s.arg(i));
            QCOMPARE_PT(line.xMin, left);
            QCOMPARE_PT(line.yMin, first.lines[1].yMin + (i - 1) * step);
        }
        // The continuation page: no title, the count goes on at T + 100.
        QCOMPARE(second.lines.size(), 5);
        for (int i = 31; i <= 35; ++i) {
            const PdfLine& line = second.lines[i - 31];
            QCOMPARE(line.text, u"%1) Song %1"_s.arg(i));
            QCOMPARE_PT(line.xMin, left);
            QCOMPARE_PT(line.yMin, top + 5 + (i - 31) * step);
        }
    }
}

void PrintPdfTest::pageBreakAtTheEnd_data() {
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("pages");
    QTest::newRow("one copy: no blank sheet after it") << 1 << 1;
    // The next copy's own page break follows the one after the last line.
    QTest::newRow("two copies: a blank sheet between them") << 2 << 3;
}

void PrintPdfTest::pageBreakAtTheEnd() {
    QFETCH(int, copies);
    QFETCH(int, pages);
    // The 30th line is the first to end below B: the list ends with a page break.
    printing::PrintList(nullptr, songs(30), qint16(copies), u"Show"_s);
    QCOMPARE(pdfPageCount(pdfPath()), pages);
    const QList<PdfPage> read = pdfPages(pdfPath());
    QCOMPARE(read.first().lines.size(), 31);
    QCOMPARE(read.last().lines.size(), 31);
    if (pages == 3)
        QCOMPARE(read[1].lines.size(), 0);
}

void PrintPdfTest::wholeSheetOfATurnedA4() {
    QPrinter& printer = PrintDialog::currentPrinter();
    PrintDialog::ApplyOrientation(printer, PrintDialog::DMORIENT_LANDSCAPE);
    PrintDialog::ApplyPaperSize(printer, PrintDialog::DMPAPER_A4);
    printing::PrintList(nullptr, songs(1), 1, u"Directory of E:\\"_s);
    const QList<PdfPage> pages = pdfPages(pdfPath());
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages[0].width, 842.0);
    QCOMPARE(pages[0].height, 595.0);
    QCOMPARE(pages[0].lines.size(), 2);
    QCOMPARE(pages[0].lines[0].text, u"Directory of E:\\"_s);
    // From the sheet's edge: L = 16840 / 8 = 2105, T = 11900 / 11.
    QCOMPARE_PT(pages[0].lines[0].xMin, 2105 / 20.0);
    QCOMPARE_PT(pages[0].lines[0].yMin, 11900 / 11.0 / 20.0);
    QCOMPARE(pages[0].lines[1].text, u"1) Song 1"_s);
}

void PrintPdfTest::entryWithoutExtensionSendsNothingAndSaysWhich() {
    QWidget owner;
    ModalWatcher watcher;
    const QStringList items{u"one.mp3"_s, u"two.mp3"_s, u"SONG.MP3"_s};
    printing::PrintList(&owner, items, 1, u"Show"_s);
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().title, programTitle());
    QCOMPARE(watcher.last().icon, QMessageBox::Critical);
    QVERIFY2(watcher.last().text.contains(u"\"SONG.MP3\""_s), qPrintable(watcher.last().text));
    QVERIFY(!QFile::exists(pdfPath()));
}

void PrintPdfTest::noCopiesSendsNothing() {
    ModalWatcher watcher;
    printing::PrintList(nullptr, songs(3), 0, u"Show"_s);
    QVERIFY(!QFile::exists(pdfPath()));
    QCOMPARE(watcher.count(), 0);
}

void PrintPdfTest::printerThatCannotStartIsReported() {
    const QString unwritable = m_dir.filePath(u"missing-folder/out.pdf"_s);
    PrintDialog::currentPrinter().setOutputFileName(unwritable);
    QWidget owner;
    ModalWatcher watcher;
    printing::PrintList(&owner, songs(3), 1, u"Show"_s);
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().icon, QMessageBox::Critical);
    QVERIFY2(watcher.last().text.contains(unwritable), qPrintable(watcher.last().text));
}

QTEST_MAIN(PrintPdfTest)
#include "tst_print_pdf.moc"
