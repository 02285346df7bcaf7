#pragma once
// The exact length and a peak envelope of an MP3 file: the length from its frame headers, each
// frame at its own rate, the envelope decoded with libmpg123.
// Qt Core only, so a command without a display can use it.

#include "preview/loudness.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <atomic>

namespace media {

// Envelope values per second of audio.
inline constexpr int EnvelopeRate = 100;

struct TrackScan {
    // NoError, or the media::Error that refused the file (FileNotFound, FileUnreadable,
    // NotMpegAudio, NotLayer3, DecoderFailed).
    int error = 0;
    bool cancelled = false;
    // Why the file has no length: a text for the user; empty when ok().
    QString reason;

    int sampleRate = 0;   // Hz
    int channelCount = 0; // of the stream, before mixing to mono
    qint64 samples = 0;   // per channel, as a full decode yields them (gapless)
    qint64 mpegFrames = 0;
    // The end of the file is missing: fewer frames than its Xing/Info header states, or the last
    // frame cut short.
    bool truncated = false;
    // Mono peaks 0..255 (255 is full scale), one per 1/EnvelopeRate s, the last one maybe
    // for a shorter stretch; empty when scanned for the length only.
    QList<quint8> envelope;
    // Measured by a WithLoudness scan (a mono file as played on both sides).
    Loudness loudness;

    bool ok() const { return error == 0 && !cancelled; }
    qint64 durationMs() const { return sampleRate > 0 ? (samples * 1000 + sampleRate / 2) / sampleRate : 0; }
};

enum class ScanMode {
    LengthOnly,   // walks the frames without decoding them
    WithEnvelope, // decodes every frame
    WithLoudness, // decodes every frame to float: the envelope and the loudness in one pass
};

// Scans the file at path. Never throws; a set cancel flag ends the scan within a frame or so,
// with cancelled set.
TrackScan scanTrack(const QString& path, ScanMode mode, const std::atomic<bool>* cancel = nullptr);

} // namespace media

Q_DECLARE_METATYPE(media::TrackScan)
