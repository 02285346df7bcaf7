/*
 * Three command-line handlers share the same front half: each checks that the folder exists and
 * the number is a single digit, reads the playlist or the CSV file, and on any failure prints one
 * line and returns UsageError through fail. The cue sheet and the CSV export both turn the
 * playlist's entries into cue inputs through a scanner closure over the track scan cache. They
 * differ only in whether envelopes are scanned. The cue sheet is then built and printed to a PDF
 * under an offscreen GUI application. The import matches rows against the card folder's files,
 * reports every problem row, keeps a history snapshot, then writes the kept entries.
 */
#include "cli/cue_sheet_handlers.h"

#include "backup/history.h"
#include "card/card_files.h"
#include "card/card_text.h"
#include "card/cue_sheet.h"
#include "card/playlist_csv.h"
#include "cli/cli.h"
#include "preview/track_scan_cache.h"
#include "printing/cue_sheet_print.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <memory>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// Exit code for an import that wrote the playlist but left out rows with problems, kept apart from
// 0 and from UsageError.
constexpr int SomeRowsSkipped = 1;
// A spreadsheet of a playlist is small; anything larger is not one.
constexpr qint64 kMaxCsvBytes = 16 * 1024 * 1024;

// Always returns UsageError, so each handler can report a failure and exit in one statement.
int fail(QTextStream& err, const QString& message) {
    err << "veltrio-setup: " << card::escapedControls(message) << '\n';
    return UsageError;
}

// The number is checked first: it must be exactly one character from '0' to '9', so "10" or an
// empty operand fails before the folder is looked at. Returns the message to print, or nullopt
// when both operands are usable.
std::optional<QString> badPlaylistArguments(const QString& folder, const QString& number) {
    if (number.size() != 1 || number[0] < u'0' || number[0] > u'9')
        return u"\"%1\" is not a playlist number: use 0 to 9"_s.arg(number);
    if (!QFileInfo(folder).isDir())
        return u"%1: not a folder"_s.arg(folder);
    return std::nullopt;
}

// Builds the per-path lookup that cueInputs calls. A failed scan yields a CueScan with its default
// fields, and only a successful one fills the length, envelope and rate together.
card::CueScanner scanner(media::ScanMode mode) {
    return [mode](const QString& path) {
        const media::TrackScan scan = media::cachedOrScanned(path, mode, nullptr);
        card::CueScan result;
        if (scan.ok()) {
            result.lengthMs = scan.durationMs();
            result.envelope = scan.envelope;
            result.envelopeRate = media::EnvelopeRate;
        }
        return result;
    };
}

// Fonts and the PDF engine need a GUI application; the command line runs before any exists.
std::unique_ptr<QGuiApplication> guiWithoutDisplay() {
    // When an application already exists, nothing is created and the null result leaves that one
    // in place. Otherwise the caller owns the new application for as long as it holds the pointer.
    if (QCoreApplication::instance())
        return nullptr;
    // Static because QApplication keeps references to argc and argv for as long as it lives;
    // "-platform offscreen" lets it start with no display.
    static int argc = 3;
    static char arg0[] = "veltrio-setup";
    static char arg1[] = "-platform";
    static char arg2[] = "offscreen";
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int cueSheetHandler(const QStringList& operands, QTextStream&, QTextStream& err) {
    const QString& folder = operands.value(0);
    const QString& number = operands.value(1);
    // Options are read from operand index 2 on, after FOLDER and NUMBER; exactly one non-empty
    // --pdf value is accepted, and this is checked before the folder is.
    const QStringList pdf = optionValues(operands, 2, u"pdf");
    if (pdf.size() != 1 || pdf[0].isEmpty())
        return fail(err, u"--cue-sheet needs one --pdf FILE"_s);
    if (const auto bad = badPlaylistArguments(folder, number))
        return fail(err, *bad);
    const auto playlist = card::readCardPlaylist(folder, number);
    if (!playlist.ok())
        return fail(err, playlist.error->text());
    const auto inputs =
        card::cueInputs(folder, playlist.value.advStrings, scanner(media::ScanMode::WithEnvelope));
    if (!inputs.ok())
        return fail(err, inputs.error->text());
    const card::CueSheet sheet =
        card::buildCueSheet(number, playlist.value.name, QFileInfo(folder).absoluteFilePath(), inputs.value);
    // Held until the function returns, so any application made here outlives the PDF writing.
    const auto app = guiWithoutDisplay();
    if (const auto error = printing::writeCueSheetPdf(pdf[0], sheet, printing::defaultCueSheetPageSize(),
                                                      QDate::currentDate()))
        return fail(err, *error);
    return 0;
}

int exportCsvHandler(const QStringList& operands, QTextStream&, QTextStream& err) {
    const QString& folder = operands.value(0);
    const QString& number = operands.value(1);
    const QString& file = operands.value(2);
    if (const auto bad = badPlaylistArguments(folder, number))
        return fail(err, *bad);
    const auto playlist = card::readCardPlaylist(folder, number);
    if (!playlist.ok())
        return fail(err, playlist.error->text());
    const auto inputs =
        card::cueInputs(folder, playlist.value.advStrings, scanner(media::ScanMode::LengthOnly));
    if (!inputs.ok())
        return fail(err, inputs.error->text());
    QList<card::CsvExportEntry> entries;
    for (const card::CueInput& in : inputs.value)
        entries.append({in.advString, in.lengthMs});
    // QSaveFile replaces FILE only on commit, so a failed open, write or commit leaves an existing
    // FILE as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(card::exportPlaylistCsv(entries)) < 0 || !out.commit())
        return fail(err, u"%1: %2"_s.arg(file, out.errorString()));
    return 0;
}

int importCsvHandler(const QStringList& operands, QTextStream& out, QTextStream& err) {
    // The operand order differs from the other handlers: the CSV file comes first, then FOLDER and
    // NUMBER.
    const QString& file = operands.value(0);
    const QString& folder = operands.value(1);
    const QString& number = operands.value(2);
    if (const auto bad = badPlaylistArguments(folder, number))
        return fail(err, *bad);
    // The callback gives the error text for a file larger than kMaxCsvBytes; it does not use the
    // size it is passed.
    const auto bytes =
        card::readBounded(file, kMaxCsvBytes, [](qint64) { return u"too large for a playlist"_s; });
    if (!bytes.ok())
        return fail(err, bytes.error->text());
    // The folder is listed once, and each row's file name is looked up in that listing.
    const auto listed = card::CardFolder::read(card::normalizedRoot(folder));
    if (!listed.ok())
        return fail(err, listed.error->text());
    const card::CsvImport imported = card::importPlaylistCsv(
        bytes.value, [&](const QString& name) { return listed.value.findFile(name); });
    // Every problem is printed before anything is decided, so even an import that writes nothing
    // shows why each row was dropped.
    for (const card::CsvProblem& p : imported.fileProblems)
        err << card::escapedControls(file) << ": " << card::escapedControls(p.text) << '\n';
    for (const card::CsvImportRow& row : imported.rows)
        for (const card::CsvProblem& p : row.problems)
            err << "row " << p.row
                << (p.column.isEmpty() ? QString() : u", "_s + card::escapedControls(p.column)) << ": "
                << card::escapedControls(p.text) << " (row left out)\n";
    const QStringList kept = imported.kept();
    // With no usable rows the playlist is not touched at all, and the exit code is UsageError.
    if (kept.isEmpty())
        return fail(err, u"%1: nothing to import; playlist %2 was left as it was"_s.arg(file, number));

    const auto existing = card::openPlaylist(folder, number);
    // Keeps the existing playlist's name. When none can be opened, the name is built from the
    // number, e.g. number 3 gives "Program #3".
    const QString name = existing.ok() ? existing.value.name : u"Program #"_s + number;
    const backup::SnapshotOutcome snapshot = backup::snapshotBeforeWrite(folder);
    // A failed snapshot is only a warning: the playlist is still written.
    if (!snapshot.error.isEmpty())
        err << "The card's history could not be kept: " << snapshot.error << '\n';
    if (const card::CardStatus failure = card::writePlaylist(folder, number, kept, name))
        return fail(err, failure->text());
    // e.g. 5 kept and 2 problem rows prints "Playlist 3: 5 entries written, 2 rows left out." and
    // returns SomeRowsSkipped.
    out << "Playlist " << number << ": " << kept.size() << (kept.size() == 1 ? " entry" : " entries")
        << " written";
    if (imported.problemRows())
        out << ", " << imported.problemRows() << (imported.problemRows() == 1 ? " row" : " rows")
            << " left out";
    out << ".\n";
    return imported.problemRows() ? SomeRowsSkipped : 0;
}

} // namespace cli
