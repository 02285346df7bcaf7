#include "preview/MP3Player.h"

#include "preview/command_parser.h"
#include "preview/media_commands.h"
#include "ui/message_box.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace MP3Player {
namespace {

QByteArray openCommand(const QString& path) {
    // No short path form here: the path goes in quotes, so blanks in it stay part of it.
    QByteArray command =
        "open \"" + QFile::encodeName(path) + "\" type MPEGVideo Alias " + media::DeviceAlias;
    return command.left(media::CommandFieldLength).leftJustified(media::CommandFieldLength, ' ');
}

void showCritical(QWidget* owner, const QString& text) {
    ui::critical(owner, text, {.maxLength = ui::kShortTextLength});
}

} // namespace

void PlayMP3(const QString& path, QWidget* owner) {
    const QFileInfo file(path);
    if (!file.isFile() || file.isHidden()) {
        ui::note(owner, u"Error with input file"_s);
        return;
    }
    // A quote would end the quoted path early; refuse it rather than let it reshape the command.
    if (path.contains(u'"')) {
        showCritical(owner, u"The file name contains a double quote (\"), which the player cannot open."_s);
        return;
    }
    if (const int result = media::sendCommand(openCommand(path))) {
        showCritical(owner, media::errorText(result));
        return;
    }
    media::sendCommand("play " + QByteArray(media::DeviceAlias));
}

void StopMP3() {
    media::sendCommand("stop " + QByteArray(media::DeviceAlias));
    media::sendCommand("close " + QByteArray(media::DeviceAlias));
}

} // namespace MP3Player
