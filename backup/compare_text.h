#pragma once
// A card text file then and now, line against line, for a side-by-side view: lines both hold
// stand side by side, a changed line beside its new text, removed and added lines beside a gap.

#include <QByteArray>
#include <QList>
#include <QString>

namespace backup {

struct ComparedLine {
    enum Kind { Same, Changed, Removed, Added };
    Kind kind = Same;
    QString then; // empty for Added
    QString now;  // empty for Removed
};

// The lines of a card text file as the device reads them (CR LF or LF, Windows-1252).
QStringList textLines(const QByteArray& bytes);

// then and now line by line, in order; a run of removed lines followed by added ones pairs up as
// changed lines.
QList<ComparedLine> compareText(const QByteArray& then, const QByteArray& now);

} // namespace backup
