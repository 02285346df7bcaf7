#pragma once
// An MP3 file checked and decoded with libmpg123.

#include "preview/audio_output.h"

#include <QByteArray>

class QFile;
class QIODevice;

#include <memory>

struct mpg123_handle_struct;

namespace media {

struct DeviceReader;

class Mp3Decoder final : public PcmSource {
public:
    // Opens and checks the file at path (file system bytes): it must hold MPEG layer 3 audio from
    // its first real frame on, and its end must be there (walkStream). On failure returns null and
    // sets *error.
    static std::unique_ptr<Mp3Decoder> open(const QByteArray& path, int* error);
    ~Mp3Decoder() override;

    int sampleRate() const override { return m_rate; }
    int channelCount() const override { return m_channels; }
    qint64 read(char* data, qint64 maxBytes) override;
    bool atEnd() const override { return m_atEnd; }

    // Sample frames in the stream, as counted by scanning it.
    qint64 lengthInFrames() const { return m_length; }
    // The next sample frame read() gives, and moving it (exactly, as the stream was scanned).
    qint64 positionInFrames() const;
    bool seekToFrame(qint64 frame);

private:
    explicit Mp3Decoder(mpg123_handle_struct* handle);

    mpg123_handle_struct* m_handle;
    // What the handle reads: the file from its first real frame on.
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<DeviceReader> m_reader;
    int m_rate = 0;
    int m_channels = 0;
    qint64 m_length = 0;
    bool m_atEnd = false;
};

// The audio frame count that an Xing or Info header in the stream's first frame states (after
// any ID3v2 tags), or -1 when there is no such header. Reads the whole device from its start.
qint64 headerFrameCount(QIODevice& file);

} // namespace media
