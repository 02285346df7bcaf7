#pragma once

#include <QStringList>
#include <QTextStream>

namespace cli {

// --backup FOLDER FILE [--with-music]: 0, or 2 with the reason.
int backupHandler(const QStringList& operands, QTextStream& out, QTextStream& err);
// --restore FILE FOLDER [--identical]: 0; 1 when the backup is damaged, hostile or newer; 2 for a
// backup that cannot be opened or a card that cannot be written.
int restoreHandler(const QStringList& operands, QTextStream& out, QTextStream& err);
// --history FOLDER: one snapshot a line, oldest first: local date and time, a tab, what changed.
int historyHandler(const QStringList& operands, QTextStream& out, QTextStream& err);

} // namespace cli
