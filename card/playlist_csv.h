#pragma once
// A playlist as a spreadsheet: one row per entry, the settings in columns of their own and the
// advanced string beside them. Written as UTF-8 with a BOM and RFC 4180 quoting; read back from
// this program's files or from a spreadsheet's (any column order and letter case, comma or
// semicolon, times in seconds or m:ss).

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace card {

// The columns in the order they are written.
const QStringList& csvHeaders();

struct CsvExportEntry {
    QString advString;
    std::optional<qint64> lengthMs;
};
QByteArray exportPlaylistCsv(const QList<CsvExportEntry>& entries);

// RFC 4180 records; sep ',' or ';'. A leading BOM is skipped; CR LF, LF and CR end records.
QList<QStringList> parseCsvRecords(QByteArrayView bytes, QChar sep);
// ';' when the first record holds more semicolons than commas outside quotes, else ','.
QChar sniffSeparator(QByteArrayView bytes);

struct CsvProblem {
    int row = 0;    // as a spreadsheet numbers it: the header is row 1
    QString column; // the header as the file spells it; empty for the whole row or file
    QString text;
};

struct CsvImportRow {
    int row = 0;
    QString advString; // composed; empty when the row cannot become an entry
    QList<CsvProblem> problems;
    bool importable() const { return !advString.isEmpty(); }
};

struct CsvImport {
    QList<CsvImportRow> rows;       // every data row, in file order
    QList<CsvProblem> fileProblems; // the file as a whole (no File column, not UTF-8, ...)
    // The advanced strings of the rows kept: rows without problems, plus those in `alsoKeep`.
    QStringList kept(const QList<int>& alsoKeep = {}) const;
    int problemRows() const;
};

// Finds a name on the card: the card's own spelling, or nullopt when it is not there.
using CardFileLookup = std::function<std::optional<QString>(const QString& name)>;
CsvImport importPlaylistCsv(QByteArrayView bytes, const CardFileLookup& onCard);

} // namespace card
