#include "preview/MP3Player.h"

#include "preview/command_parser.h"
#include "preview/media_commands.h"
#include "preview/player.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace media {
namespace {

// The preview's description of an error: at most 127 characters, as the error-text field holds.
PlayRefusal critical(int code) {
    return {PlayRefusal::Critical, errorText(code).left(127)};
}

std::optional<PlayRefusal> missing(const QString& path) {
    const QFileInfo file(path);
    if (!file.isFile() || file.isHidden())
        return PlayRefusal{PlayRefusal::Note, u"Error with input file"_s};
    return std::nullopt;
}

} // namespace

std::optional<PlayRefusal> playFile(Claim& claim, const QString& path) {
    if (auto refusal = missing(path))
        return refusal;
    claim.close();
    if (const int result = claim.open(path))
        return critical(result);
    claim.play();
    return std::nullopt;
}

} // namespace media

namespace MP3Player {
namespace {

QByteArray openCommand(const QString& path) {
    // No short path form here: the path goes in quotes, so blanks in it stay part of it.
    QByteArray command =
        "open \"" + QFile::encodeName(path) + "\" type MPEGVideo Alias " + media::DeviceAlias;
    return command.left(media::CommandFieldLength).leftJustified(media::CommandFieldLength, ' ');
}

} // namespace

std::optional<media::PlayRefusal> PlayMP3(const QString& path) {
    if (auto refusal = media::missing(path))
        return refusal;
    // A quote would end the quoted path early; refuse it rather than let it reshape the command.
    if (path.contains(u'"'))
        return media::PlayRefusal{
            media::PlayRefusal::Critical,
            u"The file name contains a double quote (\"), which the player cannot open."_s};
    if (const int result = media::sendCommand(openCommand(path)))
        return media::critical(result);
    media::sendCommand("play " + QByteArray(media::DeviceAlias));
    return std::nullopt;
}

void StopMP3() {
    media::sendCommand("stop " + QByteArray(media::DeviceAlias));
    media::sendCommand("close " + QByteArray(media::DeviceAlias));
}

} // namespace MP3Player
