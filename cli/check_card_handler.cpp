#include "cli/check_card_handler.h"

#include "check/check_command.h"
#include "check/media_probe.h"
#include "cli/cli.h"

using namespace Qt::StringLiterals;

namespace cli {

int checkCardHandler(const QStringList& operands, QTextStream& out, QTextStream& err) {
    if (operands.isEmpty())
        return UsageError;
    // The folder goes after "--": a folder named like an option stays a folder.
    QStringList words;
    if (hasFlag(operands, 1, u"json"))
        words.append(u"--json"_s);
    words << u"--"_s << operands.first();
    return check::runCheckCardCommand(words, out, err, check::mediaTrackProbe());
}

} // namespace cli
