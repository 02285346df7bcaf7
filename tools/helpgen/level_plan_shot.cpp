/*
 * Makes three short MP3 tracks of clearly different loudness with the sox and lame command-line
 * tools. It opens the add-files plan on them with the level check switched on, waits for the check
 * to end and grabs the window as an image. Both temporary folders are deleted when the function
 * returns, which is after the grab.
 */
#include "tools/helpgen/level_plan_shot.h"

#include "editor/add_files_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace helpgen {

namespace {

// A few seconds of sound at volume, as lame writes it.
bool makeTrack(const QString& path, const QString& sound, const QString& volume) {
    // sox synthesises 6 seconds of 44.1 kHz stereo from no input (-n). The sound string is split
    // on blanks, so "sine 440" becomes two arguments. waitForFinished(-1) has no time limit.
    const QString wav = path + u".wav"_s;
    QProcess sox;
    sox.start(u"sox"_s, QStringList{u"-n"_s, u"-r"_s, u"44100"_s, u"-c"_s, u"2"_s, wav, u"synth"_s, u"6"_s} +
                            sound.split(u' ') + QStringList{u"vol"_s, volume});
    if (!sox.waitForFinished(-1) || sox.exitCode() != 0)
        return false;
    QProcess lame;
    lame.start(u"lame"_s, {u"--quiet"_s, wav, path});
    const bool ok = lame.waitForFinished(-1) && lame.exitCode() == 0;
    // The WAV is removed whether or not lame succeeded.
    QFile::remove(wav);
    return ok;
}

} // namespace

QImage levelPlanShot() {
    QTemporaryDir sources;
    QTemporaryDir card;
    if (!sources.isValid() || !card.isValid())
        return {};
    const QStringList paths{sources.filePath(u"Overture.mp3"_s), sources.filePath(u"Thunder.mp3"_s),
                            sources.filePath(u"Narration.mp3"_s)};
    if (!makeTrack(paths[0], u"pinknoise"_s, u"0.2"_s) || !makeTrack(paths[1], u"brownnoise"_s, u"0.9"_s) ||
        !makeTrack(paths[2], u"sine 440"_s, u"0.05"_s))
        return {};
    frmAddFiles plan(nullptr, card.path() + u'/', paths);
    plan.chkLevel->setChecked(true);
    plan.show();
    // Polls for at most 20 seconds; if the check is still running then, a null image is returned.
    // The final processEvents lets pending repaints land before the grab.
    const QDeadlineTimer deadline(20000);
    while (plan.checking() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    return plan.checking() ? QImage() : plan.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace helpgen
