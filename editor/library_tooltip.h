#pragma once
// A library item's tooltip has two authors: the track's length and the card check's findings.
// Each keeps its part in the item; the tooltip is both parts, the length first.

#include <QListWidgetItem>
#include <QString>

namespace editor {

enum LibraryTipPart { LengthTip = Qt::UserRole + 40, FindingsTip = Qt::UserRole + 41 };

inline void setLibraryTipPart(QListWidgetItem* item, LibraryTipPart part, const QString& text) {
    item->setData(part, text);
    const QString length = item->data(LengthTip).toString();
    const QString findings = item->data(FindingsTip).toString();
    const QString joint = length.isEmpty() || findings.isEmpty() ? QString() : QStringLiteral("\n\n");
    item->setToolTip(QString(length + joint + findings));
}

} // namespace editor
