#pragma once
// The cue sheet and the spreadsheet form of a playlist on the command line.

#include <QStringList>
#include <QTextStream>

namespace cli {

// --cue-sheet FOLDER NUMBER --pdf FILE: exit 0, or 2 with the reason.
int cueSheetHandler(const QStringList& operands, QTextStream& out, QTextStream& err);
// --export-csv FOLDER NUMBER FILE: exit 0, or 2 with the reason.
int exportCsvHandler(const QStringList& operands, QTextStream& out, QTextStream& err);
// --import-csv FILE FOLDER NUMBER: writes the playlist; exit 0, 1 when rows with problems were
// left out, 2 when nothing could be imported.
int importCsvHandler(const QStringList& operands, QTextStream& out, QTextStream& err);

} // namespace cli
