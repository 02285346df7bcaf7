#pragma once

#include <QStringList>
#include <QTextStream>

namespace cli {

// --check-card FOLDER [--json], with the real track probe.
int checkCardHandler(const QStringList& operands, QTextStream& out, QTextStream& err);

} // namespace cli
