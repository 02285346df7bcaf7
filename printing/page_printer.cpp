/*
 * QPrinterPagePrinter collects each text line in memory instead of drawing it: drawText appends to
 * the last page, and newPage opens another. Nothing reaches the QPrinter until endDoc() calls
 * render(), which opens one QPainter, turns twips into device pixels and paints the pages in
 * order. Both endDoc() and abortDoc() reset the state to a single empty page with nothing begun,
 * so the same object can start a new document afterwards.
 */
#include "printing/page_printer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

using namespace Qt::StringLiterals;

namespace printing {

namespace {
// With 72 points to the inch, this makes 20 twips per point, the factor pageWidth() and
// pageHeight() use.
constexpr double kTwipsPerInch = 1440.0;

// The name the user knows the output by, for messages.
QString outputName(const QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return printer.outputFileName();
    return printer.printerName();
}
} // namespace

QPrinterPagePrinter::QPrinterPagePrinter(QPrinter& printer) : m_printer(printer) {
    // Full-page mode puts the painter's origin at the sheet's corner, matching twip positions
    // measured from the sheet's top-left rather than from the margins.
    m_printer.setFullPage(true);
}

qint32 QPrinterPagePrinter::pageWidth() const {
    // Points times 20 gives twips: a 595-point-wide sheet gives 11900.
    return qRound(m_printer.pageLayout().fullRect(QPageLayout::Point).width() * 20.0);
}

qint32 QPrinterPagePrinter::pageHeight() const {
    return qRound(m_printer.pageLayout().fullRect(QPageLayout::Point).height() * 20.0);
}

QFont QPrinterPagePrinter::toQFont(const FontSpec& wanted) {
    QFont font(wanted.name);
    font.setBold(wanted.bold);
    font.setPointSizeF(wanted.points);
    return font;
}

float QPrinterPagePrinter::lineHeight(const FontSpec& font) const {
    // Only the last font's height is cached, so alternating two fonts measures again each time.
    // The zero check also catches the default FontSpec before anything has been measured.
    if (!(font == m_measured) || m_measuredHeight == 0) {
        // Fonts stay in points: measured on the printer itself, at its resolution.
        const QFontMetricsF metrics(toQFont(font), &m_printer);
        m_measured = font;
        // lineSpacing is in printer pixels; for example, 60 pixels at 1200 dpi give 60 × 1440 /
        // 1200 = 72 twips.
        m_measuredHeight = float(metrics.lineSpacing() * kTwipsPerInch / m_printer.resolution());
    }
    return m_measuredHeight;
}

void QPrinterPagePrinter::drawText(float x, float y, const FontSpec& font, const QString& text) {
    // Marks that output exists, so endDoc() knows there is something to render.
    m_begun = true;
    m_pages.last().append({x, y, font, text});
}

void QPrinterPagePrinter::newPage() {
    m_begun = true;
    m_pages.append(Page{});
}

void QPrinterPagePrinter::abortDoc() {
    m_pages = {Page{}};
    m_begun = false;
}

bool QPrinterPagePrinter::endDoc() {
    // A document with no output sends nothing and still counts as a success.
    const bool ok = !m_begun || render();
    m_pages = {Page{}};
    m_begun = false;
    return ok;
}

bool QPrinterPagePrinter::render() {
    // A page break right before the end leaves no blank sheet behind.
    if (m_pages.size() > 1 && m_pages.last().isEmpty())
        m_pages.removeLast();

    // A PDF printer without a file name has nowhere to write, so this is reported before any
    // painting starts.
    if (m_printer.outputFormat() == QPrinter::PdfFormat && m_printer.outputFileName().isEmpty()) {
        m_error = u"No printer is available to print on."_s;
        return false;
    }
    QPainter painter;
    if (!painter.begin(&m_printer)) {
        m_error = u"The printer \"%1\" could not start the printout."_s.arg(outputName(m_printer));
        return false;
    }
    // At 600 dpi, 1440 twips become 600 pixels.
    const double toDevice = m_printer.resolution() / kTwipsPerInch;
    FontSpec current;
    bool fontSet = false;
    qreal ascent = 0;
    bool pagesOk = true;
    for (qsizetype p = 0; p < m_pages.size() && pagesOk; ++p) {
        // Opening the painter already starts the first page, so only later pages need newPage(); a
        // failure stops every remaining page.
        if (p > 0 && !m_printer.newPage()) {
            pagesOk = false;
            break;
        }
        for (const Line& line : std::as_const(m_pages[p])) {
            // The font, and the ascent measured with it, change only when a line's font differs
            // from the previous one.
            if (!fontSet || !(line.font == current)) {
                current = line.font;
                fontSet = true;
                painter.setFont(toQFont(current));
                ascent = QFontMetricsF(painter.font(), &m_printer).ascent();
            }
            // Stored positions are the top of the line, but QPainter::drawText takes a baseline,
            // so the ascent is added after scaling.
            painter.drawText(QPointF(line.x * toDevice, line.y * toDevice + ascent), line.text);
        }
    }
    const bool ended = painter.end();
    // The printer state is checked as well, so an engine error is caught even when end() itself
    // succeeded.
    if (!pagesOk || !ended || m_printer.printerState() == QPrinter::Error) {
        m_error = u"The printer \"%1\" reported an error; the printout may be incomplete."_s.arg(
            outputName(m_printer));
        return false;
    }
    return true;
}

} // namespace printing
