/*
 * Builds a throwaway card of three generated MP3 tracks and writes playlist 3 from fixed entry
 * strings, one naming a file that is never made. It reads the playlist back, scans each track for
 * length and envelope, builds the cue sheet, prints it to PDF and renders page 1 as a PNG. Each
 * step stops the rest with an error text; an empty return means the PNG was written.
 */
#include "tools/helpgen/cue_sheet_sample.h"

#include "card/card_files.h"
#include "card/cue_sheet.h"
#include "preview/track_scan_cache.h"
#include "printing/cue_sheet_print.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace helpgen {

namespace {

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // A program that cannot start also fails waitForFinished, so it is reported the same way. Each
    // run may take up to two minutes.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return u"%1 failed: %2"_s.arg(program, QString::fromLocal8Bit(p.readAllStandardError()));
    return {};
}

// A track with a shape worth seeing: a tone that swells and fades.
QString makeTrack(const QString& path, int seconds, int hertz, const QString& fade) {
    // sox writes a 16 kHz mono WAV beside the target, and lame encodes it at 32 kbit/s to path
    // only if sox succeeded. The WAV is removed either way.
    const QString wav = path + u".wav"_s;
    QString error =
        run(u"sox"_s, {u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, wav, u"synth"_s,
                       QString::number(seconds), u"sine"_s, QString::number(hertz), u"tremolo"_s, u"0.2"_s,
                       u"60"_s, u"fade"_s, u"t"_s, fade, QString::number(seconds), fade});
    if (error.isEmpty())
        error = run(u"lame"_s, {u"--quiet"_s, u"-b"_s, u"32"_s, wav, path});
    QFile::remove(wav);
    return error;
}

} // namespace

QString writeCueSheetSample(const QString& outDir) {
    QTemporaryDir card;
    if (!card.isValid())
        return u"no temporary folder"_s;
    const QString root = card.path() + u'/';
    struct Track {
        const char* name;
        int seconds;
        int hertz;
        const char* fade;
    };
    for (const Track& t : {Track{"House Lights", 45, 220, "8"}, Track{"Storm", 95, 330, "20"},
                           Track{"Curtain Call", 70, 440, "5"}}) {
        if (const QString error = makeTrack(root + QLatin1String(t.name) + u".mp3"_s, t.seconds, t.hertz,
                                            QLatin1String(t.fade));
            !error.isEmpty())
            return error;
    }
    // Bows.mp3 has no file on the card.
    const QStringList advs{u"House Lights.mp35V6 1A0 1X40"_s, u"Storm.mp36V8 2+5 2-60 3+20 3-40 3+70"_s,
                           u"Curtain Call.mp3 V7 P20 4+0 4-65 P90"_s, u"Bows.mp3 V7"_s};
    if (const auto failure = card::writePlaylist(root, u"3"_s, advs, u"Evening Show"_s))
        return failure->text();

    // Read back so the sheet is built from what the card holds after writing, not from the list in
    // memory.
    const auto playlist = card::readCardPlaylist(root, u"3"_s);
    if (!playlist.ok())
        return playlist.error->text();
    const auto inputs = card::cueInputs(root, playlist.value.advStrings, [](const QString& path) {
        const media::TrackScan scan = media::cachedOrScanned(path, media::ScanMode::WithEnvelope, nullptr);
        card::CueScan result;
        // A failed scan leaves the CueScan as default-constructed rather than stopping the sample.
        if (scan.ok()) {
            result.lengthMs = scan.durationMs();
            result.envelope = scan.envelope;
            result.envelopeRate = media::EnvelopeRate;
        }
        return result;
    });
    if (!inputs.ok())
        return inputs.error->text();
    const card::CueSheet sheet =
        card::buildCueSheet(u"3"_s, playlist.value.name, u"/media/VELTRIO"_s, inputs.value);
    // The PDF lives in the temporary card folder and is deleted with it; only the PNG reaches
    // outDir.
    const QString pdf = card.filePath(u"sheet.pdf"_s);
    if (const auto error = printing::writeCueSheetPdf(pdf, sheet, QPageSize::A4, QDate(2026, 12, 13)))
        return *error;
    // -singlefile drops pdftoppm's page-number suffix, so the file is cue-sheet-sample.png.
    // pdftoppm's own result is returned as the function's result.
    return run(u"pdftoppm"_s, {u"-r"_s, u"80"_s, u"-png"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s,
                               u"-singlefile"_s, pdf, QDir(outDir).filePath(u"cue-sheet-sample"_s)});
}

} // namespace helpgen
