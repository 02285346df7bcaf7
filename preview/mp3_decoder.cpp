#include "preview/mp3_decoder.h"

#include "preview/media_error.h"

#include <QFile>
#include <QIODevice>

#include <mpg123.h>

namespace media {
namespace {

quint32 bigEndian32(const QByteArray& bytes, qsizetype at) {
    quint32 value = 0;
    for (qsizetype i = 0; i < 4; ++i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

bool libraryReady() {
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

} // namespace

qint64 headerFrameCount(QIODevice& file) {
    if (!file.seek(0))
        return -1;
    qint64 frameStart = 0;
    const QByteArray id3 = file.read(10);
    if (id3.size() == 10 && id3.startsWith("ID3")) {
        // Syncsafe size: seven bits a byte; a footer adds ten more bytes.
        qint64 size = 0;
        for (int i = 6; i < 10; ++i)
            size = (size << 7) | (quint8(id3[i]) & 0x7F);
        frameStart = 10 + size + ((quint8(id3[5]) & 0x10) ? 10 : 0);
    }
    if (!file.seek(frameStart))
        return -1;
    const QByteArray frame = file.read(4 + 2 + 32 + 12);
    if (frame.size() < 4 || quint8(frame[0]) != 0xFF || (quint8(frame[1]) & 0xE0) != 0xE0)
        return -1;
    const int version = (quint8(frame[1]) >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const bool crc = (quint8(frame[1]) & 1) == 0;
    const bool mono = ((quint8(frame[3]) >> 6) & 3) == 3;
    if (version == 1)
        return -1;
    const int sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const qsizetype tag = 4 + (crc ? 2 : 0) + sideInfo;
    if (frame.size() < tag + 12)
        return -1;
    const QByteArray id = frame.mid(tag, 4);
    if (id != "Xing" && id != "Info")
        return -1;
    if (!(bigEndian32(frame, tag + 4) & 1)) // the frame count is optional
        return -1;
    return bigEndian32(frame, tag + 8);
}

std::unique_ptr<Mp3Decoder> Mp3Decoder::open(const QByteArray& path, int* error) {
    *error = DecoderFailed;
    if (!libraryReady())
        return nullptr;
    int status = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &status);
    if (!handle)
        return nullptr;
    std::unique_ptr<Mp3Decoder> decoder(new Mp3Decoder(handle));
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    *error = FileUnreadable;
    if (mpg123_open(handle, path.constData()) != MPG123_OK)
        return nullptr;
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    *error = NotMpegAudio;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK)
        return nullptr;
    mpg123_frameinfo info{};
    if (mpg123_info(handle, &info) != MPG123_OK)
        return nullptr;
    *error = NotLayer3;
    if (info.layer != 3)
        return nullptr;
    *error = FileUnreadable;
    if (mpg123_scan(handle) != MPG123_OK)
        return nullptr;
    const off_t frames = mpg123_framelength(handle);
    *error = NotMpegAudio;
    if (frames <= 0)
        return nullptr;
    QFile file(QFile::decodeName(path));
    *error = FileUnreadable;
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const qint64 stated = headerFrameCount(file);
    *error = Truncated;
    if (stated > 0 && frames < stated)
        return nullptr;

    // Keep one output format: a stream that changes its own mid-way is converted to it.
    mpg123_format_none(handle);
    mpg123_format(handle, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16);
    decoder->m_rate = int(rate);
    decoder->m_channels = channels;
    decoder->m_length = mpg123_length(handle);
    *error = NoError;
    return decoder;
}

Mp3Decoder::~Mp3Decoder() {
    mpg123_delete(m_handle);
}

qint64 Mp3Decoder::positionInFrames() const {
    return qint64(mpg123_tell(m_handle));
}

bool Mp3Decoder::seekToFrame(qint64 frame) {
    if (mpg123_seek(m_handle, off_t(qBound<qint64>(0, frame, m_length)), SEEK_SET) < 0)
        return false;
    m_atEnd = false;
    return true;
}

qint64 Mp3Decoder::read(char* data, qint64 maxBytes) {
    const qint64 frameBytes = 2 * qint64(m_channels);
    maxBytes -= maxBytes % frameBytes;
    // A format notice or a damaged frame can yield nothing; only the end may answer 0.
    for (int tries = 0; !m_atEnd && maxBytes > 0; ++tries) {
        if (tries == 64) {
            m_atEnd = true;
            break;
        }
        size_t done = 0;
        const int status = mpg123_read(m_handle, data, size_t(maxBytes), &done);
        if (status == MPG123_DONE || (status != MPG123_OK && status != MPG123_NEW_FORMAT && done == 0))
            m_atEnd = true;
        if (done > 0)
            return qint64(done);
    }
    return 0;
}

} // namespace media
