/*
 * Turns the words that follow --check-card into a folder and a JSON switch, runs checkCard with
 * the given probe and free-space source, and prints the report as text or JSON.
 * runCheckCardCommand only reads the operands and hands them to runCheckCard, which chooses the
 * exit code. Every message on err passes its folder or text through escapedControls first.
 */
#include "check/check_command.h"

#include "card/card_text.h"
#include "check/report_format.h"

using namespace Qt::StringLiterals;

namespace check {

namespace {

const auto kUsage = u"usage: veltrio-setup --check-card FOLDER [--json]"_s;

int usage(QTextStream& err, const QString& message) {
    err << "veltrio-setup: " << card::escapedControls(message) << '\n' << kUsage << '\n';
    err.flush();
    return 2;
}

} // namespace

int runCheckCardCommand(const QStringList& operands, QTextStream& out, QTextStream& err, TrackProbe probe,
                        const FreeSpaceSource& freeSpace) {
    bool json = false;
    bool optionsEnded = false;
    std::optional<QString> folder;
    for (const QString& word : operands) {
        if (!optionsEnded && word == "--"_L1) {
            optionsEnded = true;
        } else if (!optionsEnded && word == "--json"_L1) {
            if (json)
                return usage(err, u"--json is given twice"_s);
            json = true;
        } else if (!optionsEnded && word.startsWith(u'-') && word.size() > 1) {
            return usage(err, u"unknown option \"%1\" for --check-card"_s.arg(word));
        } else if (folder) {
            return usage(err, u"--check-card takes one card folder, not also \"%1\""_s.arg(word));
        } else {
            folder = word;
        }
    }
    // With no folder given, value_or yields an empty string, which runCheckCard reports as a usage
    // error.
    return runCheckCard(folder.value_or(QString()), json, out, err, std::move(probe), freeSpace);
}

int runCheckCard(const QString& folder, bool json, QTextStream& out, QTextStream& err, TrackProbe probe,
                 const FreeSpaceSource& freeSpace) {
    if (folder.isEmpty())
        return usage(err, u"--check-card needs a card folder"_s);
    CheckOptions options;
    options.probe = std::move(probe);
    options.freeSpace = freeSpace;
    const Report report = checkCard(folder, options);
    // Any status other than Checked exits 2 with nothing written to out.
    if (report.status != Report::Checked) {
        err << "veltrio-setup: cannot read " << card::escapedControls(folder)
            << " as a card: " << card::escapedControls(report.failure) << '\n';
        err.flush();
        return 2;
    }
    if (json)
        writeReportJson(report, out);
    else
        writeReportText(report, out);
    out.flush();
    // count includes findings left out of the listing, so a report whose errors were trimmed to
    // kMaxFindingsPerCode still exits 1.
    return report.count(Severity::Error) > 0 ? 1 : 0;
}

} // namespace check
