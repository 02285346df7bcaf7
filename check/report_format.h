#pragma once
// The report as text (for saving, printing and the terminal) and as JSON (for scripts).

#include "check/card_check.h"

#include <QByteArray>
#include <QTextStream>

namespace check {

// Where a finding is, for a line of text: "\"Song.mp3\", playlist 3, entry 4, pause slot 2";
// empty for a finding about the whole card.
QString placeText(const Finding& finding);

// Heading, counts, then per severity the findings grouped by code with their counts.
// A clean card gives one line saying so; a cancelled check says its findings are incomplete;
// a folder that is not a card gives its failure.
// Written to out piece by piece; card text in it has its control characters escaped
// (card::escapedControls), so names cannot steer a terminal. Codes with findings left out end with
// "and N more like this".
QString reportText(const Report& report);
void writeReportText(const Report& report, QTextStream& out);

// {"card": FOLDER, "errors": N, "warnings": N, "information": N, "findings": [{"severity",
// "code", "file", "playlist", "entry", "slot", "message"}, ...]}; absent places are null.
// Codes with findings left out are listed in "more": [{"severity", "code", "count", "message"}].
// Indented, ending with a line break; written to out finding by finding.
QByteArray reportJson(const Report& report);
void writeReportJson(const Report& report, QTextStream& out);

} // namespace check
