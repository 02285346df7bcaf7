#include "cli/check_card_handler.h"

#include "check/check_command.h"
#include "check/media_probe.h"
#include "cli/cli.h"

using namespace Qt::StringLiterals;

namespace cli {

int checkCardHandler(const QStringList& operands, QTextStream& out, QTextStream& err) {
    if (operands.isEmpty())
        return UsageError;
    // Read once by the command line: the folder stays a folder whatever it looks like.
    return check::runCheckCard(operands.first(), hasFlag(operands, 1, u"json"), out, err,
                               check::mediaTrackProbe());
}

} // namespace cli
