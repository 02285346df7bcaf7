#pragma once
// `--rehearse FOLDER NUMBER [--press SECONDS:BUTTON]...`: the device model run in the terminal, with
// the tracks' lengths counted by the media scanner.

#include <QStringList>
#include <QTextStream>

namespace cli {

int rehearseHandler(const QStringList& operands, QTextStream& out, QTextStream& err);

} // namespace cli
