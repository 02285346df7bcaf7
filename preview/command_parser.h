#pragma once
// Reads the text commands of the media layer:
//   open "<path>" type MPEGVideo Alias MP3Play   (path quoted or a single word; padding ignored)
//   play MP3Play / stop MP3Play / close MP3Play
// Keywords, the device type and the alias match without regard to case.

#include <QByteArray>

namespace media {

// The fixed length of the command field the player fills.
inline constexpr int CommandFieldLength = 255;
// The one alias this layer serves.
inline constexpr char DeviceAlias[] = "MP3Play";

struct Command {
    enum Verb { Open, Play, Stop, Close };
    Verb verb = Open;
    QByteArray path; // open only: the path's file system bytes, quotes removed
};

// Fills command and returns NoError, or returns the media::Error the text earns.
int parseCommand(const QByteArray& text, Command* command);

} // namespace media
