#pragma once
// 8-bit text as the device's card holds it: Windows-1252, lines ended by CR or CR LF.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

namespace card {

// Windows-1252; a character the code page cannot hold becomes '?'.
QByteArray toAnsi(QStringView text);
// Windows-1252; the five unassigned bytes map to the C1 controls of the same value.
QString fromAnsi(QByteArrayView bytes);

// A line runs to the next CR; CR LF counts as one line end; a lone LF stays in the line.
// A final line without CR counts as a line; an empty input has no line at all.
QList<QByteArray> splitLines(QByteArrayView bytes);
// The first line, or nullopt-like empty + false when the input holds no byte.
bool firstLine(QByteArrayView bytes, QByteArray* line);

// Card text made safe for a terminal or a plain-text report: control characters (C0, DEL, C1) are
// written out as "\n", "\r", "\t", "\x1B" or "\u009B", so a name cannot move the cursor, start an
// escape sequence or break a line. Everything else stays as it is.
QString escapedControls(QStringView text);

} // namespace card
