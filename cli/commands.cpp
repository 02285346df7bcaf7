// The terminal actions, one row each. A row whose handler is still null is not offered: its option is
// reported as unknown and --help leaves it out. To offer one, put its handler in the row and link its
// library to veltrio_cli (cli/CMakeLists.txt).

#include "cli/cli.h"
#include "cli/rehearse_handler.h"

#include "cli/backup_handlers.h"
#include "cli/check_card_handler.h"
#include "cli/cue_sheet_handlers.h"
#include "cli/loudness_handler.h"

using namespace Qt::StringLiterals;

namespace cli {

// Builds the table anew on each call, which run uses both for parsing and for --help. Each option
// object is made once and used in its row. json appears in both check-card and loudness, and run
// adds it to the parser only once.
QList<Command> commands() {
    const QCommandLineOption json(u"json"_s, u"Writes the report as JSON."_s);
    // The value name "SECONDS:BUTTON" is what --help shows. run passes each value on as
    // "--press=VALUE", and rehearseHandler must split it.
    const QCommandLineOption press(
        u"press"_s, u"Presses a remote button (pause, next, previous, up, down) SECONDS into the run."_s,
        u"SECONDS:BUTTON"_s);
    const QCommandLineOption withMusic(u"with-music"_s, u"Puts the card's MP3 files in the backup too."_s);
    const QCommandLineOption pdf(u"pdf"_s, u"The PDF file to write."_s, u"FILE"_s);
    const QCommandLineOption identical(
        u"identical"_s,
        u"Removes music and settings files that are not in the backup, so the card matches it."_s);
    // The LUFS range and the default appear only in the description here; reading and checking the
    // value is left to loudnessHandler.
    const QCommandLineOption target(u"target"_s, u"Levels to LUFS (-23 to -14; -18 when not given)."_s,
                                    u"LUFS"_s);
    // Rows appear in --help in this order. Each row's operand list fixes both the count run
    // requires and the order the handler reads them in, so backup takes FOLDER FILE while restore
    // takes FILE FOLDER. Changing a list means changing the matching handler's indexes and its
    // hasFlag position too.
    return {
        {u"check-card"_s,
         {u"FOLDER"_s},
         {json},
         u"Reports on the card in FOLDER: exit code 0 without errors, 1 with errors, 2 if it cannot be read."_s,
         &checkCardHandler},
        {u"rehearse"_s,
         {u"FOLDER"_s, u"NUMBER"_s},
         {press},
         u"Prints the events of a run of playlist NUMBER of the card in FOLDER, one line each: exit code 0, "
         u"1 when the run shows the error lamp, 2 if it cannot be read."_s,
         &rehearseHandler},
        {u"backup"_s,
         {u"FOLDER"_s, u"FILE"_s},
         {withMusic},
         u"Writes a backup of the card in FOLDER to FILE (a zip), checked after writing: exit code 0, or 2."_s,
         &backupHandler},
        {u"restore"_s,
         {u"FILE"_s, u"FOLDER"_s},
         {identical},
         u"Restores the backup FILE onto the card in FOLDER: exit code 0; 1 if the backup does not match its "
         u"manifest; 2 if it cannot be opened or the card cannot be written."_s,
         &restoreHandler},
        {u"history"_s,
         {u"FOLDER"_s},
         {},
         u"Lists the card's snapshots kept on this computer, one a line: date and time, a tab, what changed."_s,
         &historyHandler},
        {u"cue-sheet"_s,
         {u"FOLDER"_s, u"NUMBER"_s},
         {pdf},
         u"Writes the cue sheet of playlist NUMBER of the card in FOLDER to the PDF FILE: exit code 0, or 2."_s,
         &cueSheetHandler},
        {u"export-csv"_s,
         {u"FOLDER"_s, u"NUMBER"_s, u"FILE"_s},
         {},
         u"Writes playlist NUMBER of the card in FOLDER to FILE as a spreadsheet (CSV): exit code 0, or 2."_s,
         &exportCsvHandler},
        {u"import-csv"_s,
         {u"FILE"_s, u"FOLDER"_s, u"NUMBER"_s},
         {},
         u"Writes the spreadsheet (CSV) FILE to the card in FOLDER as playlist NUMBER: exit code 0; 1 if "
         u"rows "
         u"with problems were left out; 2 if nothing could be imported."_s,
         &importCsvHandler},
        {u"loudness"_s,
         {u"FOLDER"_s},
         {target, json},
         u"Lists the loudness, peak and level change of each track of the card in FOLDER, and the jumps of 3 "
         u"LU or "
         u"more between neighbouring playlist entries: exit code 0; 1 with jumps; 2 if it cannot be read."_s,
         &loudnessHandler},
    };
}

} // namespace cli
