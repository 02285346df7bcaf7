#pragma once
// Changes the loudness of an MP3 file without decoding it: each granule's global_gain in the
// frames' side information moves by a number of steps (2^(1/4) in amplitude each), and the CRC of
// protected frames is made again. The Xing/Info/VBRI frame is left as it is. Files whose frames
// cannot all be found for certain are refused with the reason. Qt Core only.

#include <QByteArray>
#include <QString>

namespace media {

struct GainChange {
    bool ok = false;
    QString reason;     // why the file was refused, for the user
    qint64 frames = 0;  // audio frames changed
    qint64 clamped = 0; // granules holding sound whose gain met the end of its range
};

// Changes the gain of the MP3 audio in bytes (a whole file) in place by steps. On refusal bytes
// are left as they were.
GainChange changeGain(QByteArray& bytes, int steps);
GainChange changeGain(char* data, qint64 size, int steps);

} // namespace media
