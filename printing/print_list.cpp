/*
 * Lays a numbered list out on a PagePrinter in twips, with the left margin, top position and
 * bottom limit all taken from the sheet's size. Every failure before endDoc() calls abortDoc(), so
 * nothing is sent. PrintList ties this to the current printer and shows any failure text.
 */
#include "printing/print_list.h"

#include "card/mp3_names.h"
#include "printing/PrintDialog.h"
#include "printing/page_printer.h"
#include "ui/message_box.h"
#include "ui/program.h"

#include <QPrinter>

#include <limits>

using namespace Qt::StringLiterals;

namespace printing {

QString ExtractFilename(const QString& strAdvString, bool* ok) {
    const std::optional<QString> name = card::printoutName(strAdvString);
    // ok may be null when the caller only wants the name.
    if (ok)
        *ok = name.has_value();
    return name.value_or(QString());
}

// Integer division truncates toward zero, so r takes w's sign and the rounding works for both
// signs. For example, 11900 gives q 1487 and r 4, with q odd, so the result is 1488; −12 gives −1
// and −4, so the result is −2.
std::optional<qint16> leftMargin(qint32 w) {
    qint64 q = w / 8;
    const qint32 r = w % 8;
    if (r > 4 || (r == 4 && (q % 2) != 0))
        ++q;
    else if (r < -4 || (r == -4 && (q % 2) != 0))
        --q;
    // Widths beyond about 262143 twips do not fit in 16 bits.
    if (q > std::numeric_limits<qint16>::max() || q < std::numeric_limits<qint16>::min())
        return std::nullopt;
    return qint16(q);
}

float topPosition(qint32 h) {
    // The top is at 1/11 of the height and the bottom limit at 10/11: a 16838-twip sheet gives
    // about 1530.7 and 15307.3.
    return float(double(h) / 11.0);
}

float bottomLimit(qint32 h) {
    return float((10.0 / 11.0) * double(h));
}

std::optional<QString> PrintNumberedList(PagePrinter& out, const QStringList& items, qint16 intCopies,
                                         const QString& strTitle) {
    const qint32 w = out.pageWidth();
    const std::optional<qint16> margin = leftMargin(w);
    if (!margin) {
        out.abortDoc();
        return u"The page is too wide to print on (%1 twips)."_s.arg(w);
    }
    const float left = *margin;

    out.setFontName(u"Arial"_s);
    out.setFontBold(true);
    // Every copy after the first starts on a new page. A count of zero or less prints nothing, yet
    // endDoc() is still called.
    for (int k = 1; k <= intCopies; ++k) {
        if (k > 1)
            out.newPage();
        out.setFontSize(16);
        out.setCurrentX(left);
        out.setCurrentY(topPosition(out.pageHeight()));
        out.printLine(strTitle);
        out.setCurrentY(out.currentY() + 200.0f);
        out.setFontSize(14);
        for (qsizetype i = 0; i < items.size(); ++i) {
            out.setCurrentX(left);
            out.setCurrentY(out.currentY() + 100.0f);
            bool ok = false;
            const QString name = ExtractFilename(items.at(i), &ok);
            // One bad entry drops the whole document, including any copies already laid out.
            if (!ok) {
                out.abortDoc();
                return u"The printout was stopped at entry %1, \"%2\": its name has no \".mp3\" in lower "
                       "case. Nothing was sent to the printer."_s.arg(QString::number(i + 1), items.at(i));
            }
            out.printLine(QString::number(i + 1) + u")  "_s + name);
            // The limit is checked after printing, so the last line may pass it. Continuation
            // pages carry no title.
            if (out.currentY() > bottomLimit(out.pageHeight())) {
                out.newPage();
                out.setCurrentX(left);
                out.setCurrentY(topPosition(out.pageHeight()));
            }
        }
    }
    if (!out.endDoc())
        return out.errorString();
    return std::nullopt;
}

void PrintList(QWidget* owner, const QStringList& items, qint16 intCopies, const QString& strTitle) {
    QPrinter& printer = PrintDialog::currentPrinter();
    // An empty title falls back to the program's title for the document name.
    printer.setDocName(strTitle.isEmpty() ? ui::programTitle() : strTitle);
    QPrinterPagePrinter out(printer);
    if (const std::optional<QString> failure = PrintNumberedList(out, items, intCopies, strTitle))
        ui::critical(owner, *failure);
}

} // namespace printing
