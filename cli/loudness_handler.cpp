/*
 * Reads the loudness command's options and hands the folder to check::runLoudness, with a media
 * probe bound to a single scan cache.
 */
#include "cli/loudness_handler.h"

#include "check/loudness_command.h"
#include "check/media_probe.h"
#include "cli/cli.h"
#include "preview/track_scan_cache.h"

using namespace Qt::StringLiterals;

namespace cli {

// An empty operand list is a usage error with no message. --target may be given once; a value that
// parseLevelTarget rejects is reported along with the accepted range, and without the option the
// default target applies.
int loudnessHandler(const QStringList& operands, QTextStream& out, QTextStream& err) {
    if (operands.isEmpty())
        return UsageError;
    const QStringList targets = optionValues(operands, 1, u"target");
    double target = check::kDefaultLevelTarget;
    if (targets.size() > 1) {
        err << "veltrio-setup: --target is given twice\n";
        return UsageError;
    }
    if (!targets.isEmpty()) {
        const std::optional<double> parsed = check::parseLevelTarget(targets.first());
        if (!parsed) {
            err << "veltrio-setup: --target takes a loudness from -23 to -14 LUFS, not \"" << targets.first()
                << "\"\n";
            return UsageError;
        }
        target = *parsed;
    }
    // One scan per file, shared by the check and the listing.
    media::TrackScanCache cache;
    return check::runLoudness(operands.first(), target, hasFlag(operands, 1, u"json"), out, err,
                              check::mediaTrackProbe(&cache, target));
}

} // namespace cli
