// The terminal actions, one row each. A row whose handler is still null is not offered: its option is
// reported as unknown and --help leaves it out. To offer one, put its handler in the row and link its
// library to veltrio_cli (cli/CMakeLists.txt).

#include "cli/cli.h"
#include "cli/rehearse_handler.h"

#include "cli/check_card_handler.h"

using namespace Qt::StringLiterals;

namespace cli {

QList<Command> commands() {
    const QCommandLineOption json(u"json"_s, u"Writes the report as JSON."_s);
    const QCommandLineOption press(
        u"press"_s, u"Presses a remote button (pause, next, previous, up, down) SECONDS into the run."_s,
        u"SECONDS:BUTTON"_s);
    return {
        {u"check-card"_s,
         {u"FOLDER"_s},
         {json},
         u"Reports on the card in FOLDER: exit code 0 without errors, 1 with errors, 2 if it cannot be read."_s,
         &checkCardHandler},
        {u"rehearse"_s,
         {u"FOLDER"_s, u"NUMBER"_s},
         {press},
         u"Prints the events of a run of playlist NUMBER of the card in FOLDER, one line each."_s,
         &rehearseHandler},
    };
}

} // namespace cli
