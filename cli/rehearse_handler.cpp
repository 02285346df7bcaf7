/*
 * Runs the rehearsal command, passing it a length lookup that uses length-only scans from the
 * track scan cache.
 */
#include "cli/rehearse_handler.h"

#include "cli/cli.h"
#include "preview/track_scan_cache.h"
#include "rehearsal/rehearse_command.h"

using namespace Qt::StringLiterals;

namespace cli {

int rehearseHandler(const QStringList& operands, QTextStream& out, QTextStream& err) {
    // The table hands FOLDER, NUMBER, then "--press=VALUE" per press, already read once.
    const rehearsal::LengthLookup lengthOf = [](const QString& path) -> std::optional<qint64> {
        const media::TrackScan scan = media::cachedOrScanned(path, media::ScanMode::LengthOnly, nullptr);
        // A track whose scan fails gets no length (nullopt) rather than zero.
        if (!scan.ok())
            return std::nullopt;
        return scan.durationMs();
    };
    return rehearsal::runRehearse(operands.value(0), operands.value(1), optionValues(operands, 2, u"press"),
                                  out, err, lengthOf);
}

} // namespace cli
