#pragma once
// Reads the text commands of the media layer:
//   open "<path>" type MPEGVideo Alias MP3Play   (path quoted or a single word; padding ignored)
//   play MP3Play / stop MP3Play / close MP3Play
//   play MP3Play from <milliseconds>
//   status MP3Play length / status MP3Play position   (answered in milliseconds)
//   setaudio MP3Play volume to <0..1000>   (1000 is the decoded level; 0 is silent)
// Keywords, the device type and the alias match without regard to case.

#include <QByteArray>

namespace media {

// The fixed length of the command field the player fills.
inline constexpr int CommandFieldLength = 255;
// The one alias this layer serves.
inline constexpr char DeviceAlias[] = "MP3Play";

struct Command {
    enum Verb { Open, Play, Stop, Close, Status, SetVolume };
    enum Item { Length, Position };
    Verb verb = Open;
    QByteArray path;    // open only: the path's file system bytes, quotes removed
    Item item = Length; // status only
    qint64 fromMs = -1; // play only: where to start, or -1 to go on from where it stopped
    int volume = 1000;  // setaudio only: 0..1000
};

// Fills command and returns NoError, or returns the media::Error the text earns.
int parseCommand(const QByteArray& text, Command* command);

} // namespace media
