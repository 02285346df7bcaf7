#pragma once
// An MP3 file's frames walked from their headers, without decoding: where the audio starts, what
// the file really is when it is not MP3, how long it plays and whether its end is missing. The
// length scan and the preview both go by this, so they agree on every file.

#include <QByteArrayView>
#include <QIODevice>

#include <atomic>
#include <functional>
#include <memory>

struct mpg123_handle_struct;

namespace media {

// One MPEG audio frame header, as its four bytes tell it.
struct FrameHeader {
    int version = 1; // 1: MPEG-1, 2: MPEG-2, 25: MPEG-2.5
    int layer = 3;
    int bitrate = 0; // kbit/s; 0: free format
    int sampleRate = 0;
    int channels = 2;
    bool crc = false;
    bool padding = false;
    int bytes = 0;   // the whole frame; 0 for free format
    int samples = 0; // per channel
    int sideInfoBytes() const;
};

// The header at the start of bytes (at least four), or false.
bool readFrameHeader(QByteArrayView bytes, FrameHeader* header);

struct StreamLayout {
    int error = 0;            // NoError, NotMpegAudio, NotLayer3 or FileUnreadable (media::Error)
    qint64 audioStart = 0;    // byte offset of the first frame (the Xing/Info frame if there is one)
    qint64 audioEnd = 0;      // byte offset just past the last whole frame
    int sampleRate = 0;       // of the first audio frame
    int channels = 0;         // of the first audio frame
    qint64 frames = 0;        // audio frames found (a Xing/Info frame is no audio)
    qint64 statedFrames = -1; // what a Xing/Info header states, or -1
    // Samples per channel the frames decode to, each at its own rate, told at sampleRate, with the
    // encoder's delay and padding taken off when its header tells them (as the decoder does).
    qint64 samples = 0;
    bool oneRate = true; // false for parts at different rates joined into one file
    // The end is missing: fewer frames than stated, or the last frame cut short.
    bool truncated = false;
};

// Walks the whole file's bytes. ID3v2 tags (any number) are skipped; files of other kinds (AAC,
// MP4, Ogg, RIFF, FLAC) are NotMpegAudio; after bytes of no known kind the first frame must start
// a run of frames that agree, or the file is NotMpegAudio.
// The file is read a stretch at a time, never whole; FileUnreadable when it cannot be read to its end.
StreamLayout walkStream(QIODevice& file);
StreamLayout walkStream(QByteArrayView bytes);

// Opens handle on device from start on, so the decoder begins at the first real frame and never
// sees what comes before. reader and its device must stay in place while the handle reads.
struct DeviceReader {
    QIODevice* device = nullptr;
    qint64 start = 0;
};
bool openFrom(mpg123_handle_struct* handle, DeviceReader* reader);

// Whether the decoding library started (once per process).
bool decoderLibraryReady();

struct DecoderDeleter {
    void operator()(mpg123_handle_struct* handle) const;
};
using Decoder = std::unique_ptr<mpg123_handle_struct, DecoderDeleter>;

// A decoder of reader's frames with one output format (parts at other rates are converted, so
// whatever is measured keeps its pace); null when the library or the stream refuses.
// encoding: an mpg123 encoding (MPG123_ENC_SIGNED_16, MPG123_ENC_FLOAT_32); channels 1 or 2;
// monoMix mixes stereo down to the one channel.
Decoder openDecoder(DeviceReader* reader, long rate, int channels, int encoding, bool monoMix = false);

enum class DecodeEnd { Done, Cancelled };

// Decodes every frame, handing each one's output bytes to take; *frames counts the frames
// decoded. The cancel flag is looked at every sixteen frames.
DecodeEnd decodeEach(mpg123_handle_struct* decoder, const std::atomic<bool>* cancel, qint64* frames,
                     const std::function<void(const unsigned char*, size_t)>& take);

} // namespace media
