/*
 * Opens an MP3 file for playback as a PcmSource. The file is first checked with walkStream, the
 * same frame walk the length scan uses, and is then read by an mpg123 handle through a
 * DeviceReader that starts at the first real frame. open() fixes one 16-bit output format and the
 * length. read() hands out whole sample frames, and seekToFrame() moves the handle and clears the
 * end flag. The decoder owns the file, the reader and the handle.
 */
#include "preview/mp3_decoder.h"

#include "preview/media_error.h"
#include "preview/mp3_frames.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <mpg123.h>

namespace media {
qint64 headerFrameCount(QIODevice& file) {
    const StreamLayout layout = walkStream(file);
    // A stream that walkStream refuses counts as having no header; statedFrames is already -1 when
    // no Xing or Info header was found.
    return layout.error == NoError ? layout.statedFrames : -1;
}

std::unique_ptr<Mp3Decoder> Mp3Decoder::open(const QByteArray& path, int* error) {
    *error = DecoderFailed;
    if (!decoderLibraryReady())
        return nullptr;
    auto file = std::make_unique<QFile>(QFile::decodeName(path));
    *error = FileNotFound;
    if (!QFileInfo(*file).isFile())
        return nullptr;
    *error = FileUnreadable;
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    // The same frame walk as the length scan: what it refuses does not play either.
    const StreamLayout layout = walkStream(*file);
    if ((*error = layout.error) != NoError)
        return nullptr;
    *error = NotMpegAudio;
    if (layout.frames == 0)
        return nullptr;
    *error = Truncated;
    if (layout.truncated)
        return nullptr;

    *error = DecoderFailed;
    int status = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &status);
    if (!handle)
        return nullptr;
    // From here the decoder owns the handle, so a later failure frees it through the destructor.
    std::unique_ptr<Mp3Decoder> decoder(new Mp3Decoder(handle));
    decoder->m_file = std::move(file);
    decoder->m_reader =
        std::make_unique<DeviceReader>(DeviceReader{decoder->m_file.get(), layout.audioStart});
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Until the stream is open, every rate the library supports is allowed in mono or stereo
    // 16-bit, so the file's own format is accepted whatever it is.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    *error = FileUnreadable;
    if (!openFrom(handle, decoder->m_reader.get()))
        return nullptr;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    *error = NotMpegAudio;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK)
        return nullptr;
    *error = FileUnreadable;
    // Scanning the whole stream makes mpg123_length and later seeks go by the real frame count.
    if (mpg123_scan(handle) != MPG123_OK)
        return nullptr;

    // Keep one output format: a stream that changes its own mid-way is converted to it.
    mpg123_format_none(handle);
    mpg123_format(handle, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16);
    decoder->m_rate = int(rate);
    decoder->m_channels = channels;
    // The library adds up samples of different rates; parts at other rates play converted.
    decoder->m_length = layout.oneRate ? mpg123_length(handle) : layout.samples;
    *error = NoError;
    return decoder;
}

Mp3Decoder::Mp3Decoder(mpg123_handle_struct* handle) : m_handle(handle) {}

Mp3Decoder::~Mp3Decoder() {
    mpg123_delete(m_handle);
}

qint64 Mp3Decoder::positionInFrames() const {
    return qint64(mpg123_tell(m_handle));
}

bool Mp3Decoder::seekToFrame(qint64 frame) {
    // Clamped to 0..m_length, so a frame past the end seeks to the end and a negative one seeks to
    // the start.
    if (mpg123_seek(m_handle, off_t(qBound<qint64>(0, frame, m_length)), SEEK_SET) < 0)
        return false;
    m_atEnd = false;
    return true;
}

qint64 Mp3Decoder::read(char* data, qint64 maxBytes) {
    const qint64 frameBytes = 2 * qint64(m_channels);
    // Rounded down to whole sample frames: stereo 16-bit is 4 bytes a frame, so a request for 1023
    // bytes becomes 1020.
    maxBytes -= maxBytes % frameBytes;
    // A format notice or a damaged frame can yield nothing; only the end may answer 0.
    for (int tries = 0; !m_atEnd && maxBytes > 0; ++tries) {
        // After 64 reads that yield nothing, the stream is treated as ended, so a stream that
        // never advances cannot loop forever.
        if (tries == 64) {
            m_atEnd = true;
            break;
        }
        size_t done = 0;
        const int status = mpg123_read(m_handle, data, size_t(maxBytes), &done);
        // The stream ends on MPG123_DONE or on an error that produced no bytes; an error read that
        // still produced bytes returns them and does not end the stream.
        if (status == MPG123_DONE || (status != MPG123_OK && status != MPG123_NEW_FORMAT && done == 0))
            m_atEnd = true;
        if (done > 0)
            return qint64(done);
    }
    return 0;
}

} // namespace media
