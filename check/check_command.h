#pragma once
// Check Card in a terminal:
//   veltrio-setup --check-card FOLDER [--json]

#include "check/card_check.h"

#include <QStringList>
#include <QTextStream>

namespace check {

// operands: the words that follow "--check-card" on the command line ("--check-card" itself is
// not among them): exactly one card folder, and "--json" before or after it at most once. "--"
// ends the options, so that the word after it is the folder even when it begins with "-".
// Examples: {"/media/CARD"}, {"/media/CARD", "--json"}, {"--json", "--", "-odd name"}.
//
// Prints the report to out (reportText, or reportJson with --json) and returns the exit code:
// 0 when the report holds no error, 1 when it holds errors, 2 when the folder cannot be read as a
// card (the reason goes to err, nothing to out) or for bad operands (message and usage to err).
// A null probe checks everything but the audio (no lengths, no not-mpeg-audio).
int runCheckCardCommand(const QStringList& operands, QTextStream& out, QTextStream& err, TrackProbe probe,
                        const FreeSpaceSource& freeSpace = storageFreeSpace);
// The same with the command line already read: folder (empty: a usage error) and --json.
int runCheckCard(const QString& folder, bool json, QTextStream& out, QTextStream& err, TrackProbe probe,
                 const FreeSpaceSource& freeSpace = storageFreeSpace);

} // namespace check
