#pragma once
// The README's sample cue sheet page: a fixture card of short tracks made with sox and lame,
// its playlist written to a PDF by the program's own cue sheet, page 1 rendered by pdftoppm.

#include <QString>

namespace helpgen {

// Writes cue-sheet-sample.png into outDir; an error text on failure.
QString writeCueSheetSample(const QString& outDir);

} // namespace helpgen
