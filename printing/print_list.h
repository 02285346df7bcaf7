#pragma once
// The numbered-list printout of the playlist or the library on the current printer.

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace printing {

class PagePrinter;

// The characters before the first ".mp3" (exact, lower case); ok false when there is none.
QString ExtractFilename(const QString& strAdvString, bool* ok);

// The page values in twips, from the sheet's width W and height H.
std::optional<qint16> leftMargin(qint32 w); // W / 8, half to even; none when it leaves 16 bits
float topPosition(qint32 h);
float bottomLimit(qint32 h);

// Lays items out on out as a numbered list under strTitle, intCopies times, and sends the
// document. On a failure the document is dropped unsent and the result says what failed.
std::optional<QString> PrintNumberedList(PagePrinter& out, const QStringList& items, qint16 intCopies,
                                         const QString& strTitle);

// Prints items as a numbered list under strTitle, intCopies times, on the current printer.
// A failure aborts the document and is reported in a critical message owned by owner.
void PrintList(QWidget* owner, const QStringList& items, qint16 intCopies, const QString& strTitle);

} // namespace printing
