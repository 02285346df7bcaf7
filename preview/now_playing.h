#pragma once
// What the installed command layer plays, read through its status commands: the windows show
// and follow the preview with these.

#include <QString>

namespace media {

struct NowPlaying {
    QString path; // the open file; empty when none is open
    bool playing = false;
    qint64 positionMs = -1; // what has been heard so far
    qint64 lengthMs = -1;
    bool isOpen() const { return !path.isEmpty(); }
};

NowPlaying nowPlaying();
// The position only: cheap enough for every frame of a moving playhead.
qint64 playedMs();
// Goes on playing the open file from ms; 0 or a media::Error code.
int playFrom(qint64 ms);

} // namespace media
