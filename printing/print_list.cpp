#include "printing/print_list.h"

namespace printing {
QString ExtractFilename(const QString& strAdvString, bool* ok) {
    const qsizetype at = strAdvString.indexOf(QStringLiteral(".mp3"));
    if (ok)
        *ok = at >= 0;
    return at >= 0 ? strAdvString.left(at) : QString();
}
void PrintList(QWidget*, const QStringList&, qint16, const QString&) {}
} // namespace printing
