#include "cli/rehearse_handler.h"

#include "cli/cli.h"
#include "preview/track_scan.h"
#include "rehearsal/rehearse_command.h"

using namespace Qt::StringLiterals;

namespace cli {

int rehearseHandler(const QStringList& operands, QTextStream& out, QTextStream& err) {
    // The table hands FOLDER, NUMBER, then "--press=VALUE" per press: the command's own form again,
    // the operands after "--" so that a folder named like an option stays a folder.
    QStringList args{u"--rehearse"_s};
    for (const QString& value : optionValues(operands, 2, u"press"))
        args << u"--press="_s + value;
    args << u"--"_s << operands.mid(0, 2);
    const rehearsal::LengthLookup lengthOf = [](const QString& path) -> std::optional<qint64> {
        const media::TrackScan scan = media::scanTrack(path, media::ScanMode::LengthOnly);
        if (!scan.ok())
            return std::nullopt;
        return scan.durationMs();
    };
    return rehearsal::runRehearseCommand(args, out, err, lengthOf);
}

} // namespace cli
