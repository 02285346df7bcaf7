#pragma once
// The rehearsal in a terminal:
//   veltrio-setup --rehearse FOLDER NUMBER [--press SECONDS:BUTTON]...
// One event a line: run time in seconds with two decimals, a tab, the entry's row, a tab, the event.

#include "rehearsal/card_input.h"
#include "rehearsal/rehearsal.h"

#include <QStringList>
#include <QTextStream>

namespace rehearsal {

// args are the arguments after the program's name; the command's own start with "--rehearse".
bool isRehearseCommand(const QStringList& args);
// "-1", "-0.5": a word Qt's parser would take for an option, though it is a negative number.
bool isNegativeNumber(QStringView word);

// Runs the command on args (as for isRehearseCommand, "--rehearse" included). Returns the exit
// code: 0 after a run without error, 1 when the run shows the error lamp (no playlist under the
// number, files missing), 2 for bad arguments or a card or playlist that cannot be read (the reason
// goes to err). A null lengthOf leaves every length unknown.
int runRehearseCommand(const QStringList& args, QTextStream& out, QTextStream& err,
                       const LengthLookup& lengthOf = {});
// The same with the command line already read: the folder, the number and each --press value.
int runRehearse(const QString& folder, const QString& number, const QStringList& pressValues,
                QTextStream& out, QTextStream& err, const LengthLookup& lengthOf = {});

// "SECONDS:BUTTON", seconds from the start of the run with up to three decimals.
std::optional<Press> parsePress(QStringView text, QString* error = nullptr);

QString formatRunTime(qint64 ms); // "12.35": hundredths, rounded
QString formatEvent(const Event& event);

} // namespace rehearsal
