/*
 * Prints a card's per-file loudness table and its playlists' loudness jumps, either as aligned
 * text or as one indented JSON document. The card check runs first with the given probe, and only
 * when it succeeds are the library names listed and probed again. That second pass runs
 * concurrently, and its results come back in list order, so infos[i] belongs to names[i]. Of the
 * check's findings only the loudness-jump ones are used, and they alone decide whether the exit
 * code is 0 or 1.
 */
#include "check/loudness_command.h"

#include "card/card_ops.h"
#include "card/card_text.h"
#include "check/card_check.h"
#include "check/report_format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentMap>

#include <cmath>

using namespace Qt::StringLiterals;

namespace check {
namespace {

// Rounds to one decimal, with halves going away from zero: -16.25 gives std::round(-162.5) = -163,
// so -16.3. A missing value becomes JSON null rather than 0, which keeps a silent or unmeasured
// track apart from a real 0.
QJsonValue orNull(const std::optional<double>& value) {
    return value ? QJsonValue(std::round(*value * 10.0) / 10.0) : QJsonValue(QJsonValue::Null);
}

// "-" stands for a missing value. The "+" is added only when sign is asked for and the value is
// strictly above zero, so 2.04 with " dB" gives "+2.0 dB", while 0.0 and -2.5 stay "0.0 dB" and
// "-2.5 dB".
QString column(const std::optional<double>& value, const QString& unit, bool sign = false) {
    if (!value)
        return u"-"_s;
    return (sign && *value > 0 ? u"+"_s : QString()) + QString::number(*value, 'f', 1) + unit;
}

} // namespace

std::optional<double> parseLevelTarget(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < kMinLevelTarget || value > kMaxLevelTarget)
        return std::nullopt;
    return value;
}

int runLoudness(const QString& folder, double target, bool json, QTextStream& out, QTextStream& err,
                const TrackProbe& probe) {
    CheckOptions options;
    options.probe = probe;
    options.freeSpace = nullptr;
    const Report report = checkCard(folder, options);
    // Any status other than Checked counts as a failure. Then nothing reaches out, err gets the
    // reason with control characters escaped, and the exit code is 2.
    if (report.status != Report::Checked) {
        err << "veltrio-setup: cannot read " << card::escapedControls(folder)
            << " as a card: " << card::escapedControls(report.failure) << '\n';
        err.flush();
        return 2;
    }
    // The check has scanned every file already: the probe answers from its cache.
    const QString root = folder.endsWith(u'/') ? folder : folder + u'/';
    const QStringList names = card::listLibrary(root).value;
    // blockingMapped runs the probe on Qt's thread pool, so the probe must tolerate concurrent
    // calls. Capturing by reference is fine because the call blocks until every name is done.
    const QList<TrackInfo> infos = QtConcurrent::blockingMapped(
        names, [&](const QString& name) { return probe(card::cardPath(root, name)); });
    // The check's other findings are ignored here. These jumps feed both outputs and the exit
    // code.
    QList<Finding> jumps;
    for (const Finding& f : report.findings)
        if (f.code == "loudness-jump"_L1)
            jumps.append(f);

    if (json) {
        QJsonArray files;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const TrackInfo& info = infos[i];
            files.append(QJsonObject{
                {u"file"_s, names[i]},
                {u"loudness"_s, orNull(info.loudness)},
                {u"peak"_s, orNull(info.peakDb)},
                {u"change"_s, orNull(info.levelChangeDb)},
                {u"problem"_s,
                 info.problem.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(info.problem)},
            });
        }
        // Each jump object has the same keys as writeReportJson's findings, with "slot" always
        // null, so scripts can read both formats alike.
        QJsonArray found;
        for (const Finding& f : jumps)
            found.append(QJsonObject{
                {u"severity"_s, severityName(f.severity)},
                {u"code"_s, f.code},
                {u"file"_s, f.file ? QJsonValue(*f.file) : QJsonValue(QJsonValue::Null)},
                {u"playlist"_s, f.playlist ? QJsonValue(*f.playlist) : QJsonValue(QJsonValue::Null)},
                {u"entry"_s, f.entry ? QJsonValue(*f.entry) : QJsonValue(QJsonValue::Null)},
                {u"slot"_s, QJsonValue(QJsonValue::Null)},
                {u"message"_s, f.message},
            });
        const QJsonObject document{
            {u"card"_s, folder}, {u"target"_s, target}, {u"files"_s, files}, {u"jumps"_s, found}};
        // Unlike writeReportJson, the whole document is built in memory and written in one piece.
        out << QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented));
    } else {
        out << card::escapedControls(
                   u"Loudness of %1, levelled to %2 LUFS:"_s.arg(folder).arg(target, 0, 'f', 1))
            << '\n';
        out << u"  Loudness   Peak      Change    File"_s << '\n';
        for (qsizetype i = 0; i < names.size(); ++i) {
            const TrackInfo& info = infos[i];
            // The widths 11, 10 and 10 match the header's columns: "-16.2 LUFS" is 10 characters
            // and is padded to 11. leftJustified pads but never cuts, so a longer value pushes the
            // columns to its right along.
            QString line = u"  "_s + column(info.loudness, u" LUFS"_s).leftJustified(11) +
                           column(info.peakDb, u" dB"_s).leftJustified(10) +
                           column(info.levelChangeDb, u" dB"_s, true).leftJustified(10) + names[i];
            // A problem word wins over "silent". A track with no problem but no loudness (not
            // measured, or not finite) is the one labelled silent.
            if (!info.problem.isEmpty())
                line += u" ("_s + info.problem + u')';
            else if (!info.loudness)
                line += u" (silent)"_s;
            out << card::escapedControls(line) << '\n';
        }
        if (jumps.isEmpty()) {
            // The threshold is printed with no decimals, e.g. "5 LU" rather than "5.0 LU".
            out << u"No playlist has neighbouring entries %1 LU or more apart."_s.arg(kLoudnessJumpLu, 0, 'f',
                                                                                      0)
                << '\n';
        } else {
            out << u"Loudness jumps:"_s << '\n';
            for (const Finding& f : jumps)
                out << "  " << card::escapedControls(f.message) << '\n';
        }
    }
    out.flush();
    // The exit code is 1 when at least one loudness-jump finding exists, whether or not any file
    // had a problem.
    return jumps.isEmpty() ? 0 : 1;
}

} // namespace check
