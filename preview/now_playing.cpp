/*
 * Reports what the installed command layer has open and plays, and seeks it, through text commands
 * that name the DeviceAlias device. Without a layer, or with no file open, nowPlaying returns the
 * defaults: empty path and -1 times.
 */
#include "preview/now_playing.h"

#include "preview/command_parser.h"
#include "preview/media_commands.h"

#include <QFile>

namespace media {
namespace {

qint64 status(const char* item) {
    QByteArray answer;
    // Any failed command, or an answer that is not a whole number, gives -1.
    if (sendCommand("status " + QByteArray(DeviceAlias) + ' ' + item, &answer) != NoError)
        return -1;
    bool ok = false;
    const qint64 ms = answer.toLongLong(&ok);
    return ok ? ms : -1;
}

} // namespace

NowPlaying nowPlaying() {
    NowPlaying now;
    const CommandLayer* layer = installedCommandLayer();
    if (!layer || !layer->isOpen())
        return now;
    now.path = QFile::decodeName(layer->openPath());
    now.playing = layer->isPlaying();
    now.positionMs = status("position");
    now.lengthMs = status("length");
    return now;
}

qint64 playedMs() {
    return status("position");
}

int playFrom(qint64 ms) {
    // A negative position is sent as 0.
    return sendCommand("play " + QByteArray(DeviceAlias) + " from " +
                       QByteArray::number(std::max<qint64>(0, ms)));
}

} // namespace media
