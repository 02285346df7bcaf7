#pragma once
// The numbered-list printout of the playlist or the library on the current printer.

#include <QString>
#include <QStringList>

class QWidget;

namespace printing {

// The characters before the first ".mp3" (exact, lower case); ok false when there is none.
QString ExtractFilename(const QString& strAdvString, bool* ok);

// Prints items as a numbered list under strTitle, intCopies times, on the current printer.
// A failure aborts the document and is reported in a critical message owned by owner.
void PrintList(QWidget* owner, const QStringList& items, qint16 intCopies, const QString& strTitle);

} // namespace printing
