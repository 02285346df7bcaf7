#pragma once

#include <QStringList>
#include <QTextStream>

namespace cli {

// --loudness FOLDER [--target LUFS] [--json]
int loudnessHandler(const QStringList& operands, QTextStream& out, QTextStream& err);

} // namespace cli
