#include "preview/mp3_frames.h"

#include "preview/media_error.h"

#include <QBuffer>
#include <QMap>

#include <mpg123.h>

#include <array>

namespace media {
namespace {

// kbit/s by bitrate index: MPEG-1 layers I, II, III, then MPEG-2/2.5 layer I, then layers II and III.
constexpr std::array<std::array<short, 15>, 5> kBitrates = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
}};
constexpr std::array<int, 3> kRates = {44100, 48000, 32000};

// What the decoder holds back at the start on top of the encoder's delay.
constexpr qint64 kDecoderDelay = 529;

// Frames in a row that make bytes after something unknown count as the start of the audio.
constexpr int kFramesAfterJunk = 4;
constexpr int kFramesAtStart = 3;

// The file read a stretch at a time: every look is near where the walk is.
class Window {
public:
    explicit Window(QIODevice& device) : m_device(device), m_size(device.size()) {}

    qint64 size() const { return m_size; }
    bool failed() const { return m_failed; }
    // Up to count bytes from at; fewer at the end of the file.
    QByteArrayView get(qint64 at, qint64 count) {
        count = std::min(count, m_size - at);
        if (count <= 0)
            return {};
        if (at < m_start || at + count > m_start + m_buffer.size()) {
            m_start = at;
            m_buffer.clear();
            if (m_device.seek(at))
                m_buffer = m_device.read(std::max<qint64>(count, kStretch));
            if (m_buffer.size() < count) { // the card went away, or the file shrank
                m_failed = true;
                m_size = at + m_buffer.size();
                count = m_buffer.size();
            }
        }
        return QByteArrayView(m_buffer).sliced(at - m_start, count);
    }
    // From at to the end of the file (the rest of the window at most).
    QByteArrayView from(qint64 at) { return get(at, kLook); }
    quint8 byte(qint64 at) {
        const QByteArrayView one = get(at, 1);
        return one.isEmpty() ? 0 : quint8(one[0]);
    }

private:
    static constexpr qint64 kStretch = 256 * 1024;
    static constexpr qint64 kLook = 8;

    QIODevice& m_device;
    qint64 m_size;
    qint64 m_start = 0;
    QByteArray m_buffer;
    bool m_failed = false;
};

quint32 bigEndian(QByteArrayView bytes, qsizetype at, int count) {
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | quint8(bytes[at + i]);
    return value;
}

// The size of an ID3v2 tag at at, footer included, or 0 when there is none.
qint64 id3v2Size(Window& file, qint64 at) {
    const QByteArrayView head = file.get(at, 10);
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i) {
        const quint8 byte = quint8(head[i]);
        if (byte & 0x80)
            return 0; // not syncsafe: not a tag
        size = (size << 7) | byte;
    }
    return 10 + size + ((quint8(head[5]) & 0x10) ? 10 : 0);
}

// Files of other kinds, told by their first bytes.
bool isOtherKind(Window& file, qint64 at) {
    const QByteArrayView head = file.get(at, 12);
    if (head.startsWith("RIFF") || head.startsWith("RIFX") || head.startsWith("OggS") ||
        head.startsWith("fLaC") || head.startsWith("ADIF"))
        return true;
    if (head.size() >= 8 && head.sliced(4, 4) == "ftyp") // MP4, M4A, also with MP3 audio inside
        return true;
    // ADTS (AAC): the sync word with layer bits 00.
    return head.size() >= 2 && quint8(head[0]) == 0xFF && (quint8(head[1]) & 0xF6) == 0xF0;
}

// A tag that may end the file after the last frame.
bool isTailTag(Window& file, qint64 at) {
    const QByteArrayView rest = file.get(at, 11);
    return (rest.startsWith("TAG") && file.size() - at == 128) || rest.startsWith("APETAGEX") ||
           rest.startsWith("LYRICSBEGIN");
}

bool sameStream(const FrameHeader& a, const FrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

// Whether the frame at at starts a run of `need` frames of one stream, or a shorter run that
// ends exactly where the file or its tail tag does.
bool startsRun(Window& file, qint64 at, int need, FrameHeader* first) {
    if (!readFrameHeader(file.from(at), first) || first->bytes == 0)
        return false;
    FrameHeader header = *first;
    for (int found = 1;; ++found) {
        at += header.bytes;
        if (found >= need)
            return at <= file.size();
        if (at == file.size() || (at < file.size() && isTailTag(file, at)))
            return true;
        FrameHeader next;
        if (at > file.size() || !readFrameHeader(file.from(at), &next) || next.bytes == 0 ||
            !sameStream(*first, next))
            return false;
        header = next;
    }
}

// The size of free-format frames without padding: the distance to the next header of the stream.
int freeFormatSize(Window& file, qint64 at, const FrameHeader& first) {
    const qint64 last = std::min<qint64>(file.size() - 4, at + 4096);
    for (qint64 next = at + 4 + first.sideInfoBytes(); next <= last; ++next) {
        FrameHeader header;
        if (readFrameHeader(file.from(next), &header) && header.bitrate == 0 && sameStream(first, header))
            return int(next - at) - (first.padding ? 1 : 0);
    }
    return 0;
}

struct XingInfo {
    qint64 frames = -1;
    qint64 delay = -1;
    qint64 padding = -1;
};

// A Xing/Info header in the first frame makes that frame a tag, not audio.
bool readXing(QByteArrayView frame, const FrameHeader& header, XingInfo* info) {
    // Encoders differ on whether the tag follows the two CRC bytes.
    for (const int crcBytes : {header.crc ? 2 : 0, 0}) {
        qsizetype at = 4 + crcBytes + header.sideInfoBytes();
        if (frame.size() < at + 8)
            continue;
        const QByteArrayView id = frame.sliced(at, 4);
        if (id != "Xing" && id != "Info")
            continue;
        const quint32 flags = bigEndian(frame, at + 4, 4);
        at += 8;
        if ((flags & 1) && frame.size() >= at + 4) {
            info->frames = bigEndian(frame, at, 4);
            at += 4;
        }
        at += (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
        if (frame.size() >= at + 24) {
            const QByteArrayView encoder = frame.sliced(at, 4);
            if (encoder == "LAME" || encoder == "Lavf" || encoder == "Lavc") {
                const quint32 gap = bigEndian(frame, at + 21, 3);
                info->delay = gap >> 12;
                info->padding = gap & 0xFFF;
            }
        }
        return true;
    }
    return false;
}

// Where the audio starts after the tags, or an error.
int findFirstFrame(Window& file, qint64* at, FrameHeader* first) {
    if (isOtherKind(file, 0) || isOtherKind(file, *at))
        return NotMpegAudio;
    if (readFrameHeader(file.from(*at), first) && first->bitrate == 0)
        return freeFormatSize(file, *at, *first) > 0 ? (first->layer == 3 ? NoError : NotLayer3)
                                                     : NotMpegAudio;
    if (startsRun(file, *at, kFramesAtStart, first))
        return first->layer == 3 ? NoError : NotLayer3;
    // Bytes of no known kind: the audio starts where frames follow each other. A free-format header
    // cannot be told from chance bytes here, so none is taken.
    for (qint64 next = *at + 1; next + 4 <= file.size(); ++next) {
        if (file.byte(next) != 0xFF)
            continue;
        if (startsRun(file, next, kFramesAfterJunk, first)) {
            *at = next;
            return first->layer == 3 ? NoError : NotLayer3;
        }
    }
    return NotMpegAudio;
}

} // namespace

int FrameHeader::sideInfoBytes() const {
    if (layer != 3)
        return 0;
    return version == 1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
}

bool readFrameHeader(QByteArrayView bytes, FrameHeader* header) {
    if (bytes.size() < 4)
        return false;
    const quint8 b1 = quint8(bytes[1]);
    const quint8 b2 = quint8(bytes[2]);
    const quint8 b3 = quint8(bytes[3]);
    if (quint8(bytes[0]) != 0xFF || (b1 & 0xE0) != 0xE0)
        return false;
    const int versionBits = (b1 >> 3) & 3;
    const int layerBits = (b1 >> 1) & 3;
    const int bitrateIndex = b2 >> 4;
    const int rateIndex = (b2 >> 2) & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3 || (b3 & 3) == 2)
        return false;
    FrameHeader h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.layer = 4 - layerBits;
    h.crc = !(b1 & 1);
    h.padding = (b2 >> 1) & 1;
    h.channels = (b3 >> 6) == 3 ? 1 : 2;
    h.sampleRate = kRates[rateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    const int table = h.version == 1 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
    h.bitrate = kBitrates[table][bitrateIndex];
    const int pad = h.padding ? 1 : 0;
    if (h.layer == 1) {
        h.samples = 384;
        h.bytes = h.bitrate ? (12000 * h.bitrate / h.sampleRate + pad) * 4 : 0;
    } else {
        h.samples = h.layer == 3 && h.version != 1 ? 576 : 1152;
        const int perKbit = h.samples / 8 * 1000; // bytes per kbit/s at one sample a second
        h.bytes = h.bitrate ? perKbit * h.bitrate / h.sampleRate + pad : 0;
    }
    *header = h;
    return true;
}

StreamLayout walkStream(QIODevice& device) {
    Window file(device);
    StreamLayout layout;
    qint64 at = 0;
    while (const qint64 tag = id3v2Size(file, at))
        at += tag;
    FrameHeader first;
    layout.error = at < file.size() ? findFirstFrame(file, &at, &first) : int(NotMpegAudio);
    if (file.failed())
        layout.error = FileUnreadable;
    if (layout.error != NoError)
        return layout;
    layout.audioStart = at;
    layout.sampleRate = first.sampleRate;
    layout.channels = first.channels;
    const int freeSize = first.bitrate == 0 ? freeFormatSize(file, at, first) : 0;

    XingInfo xing;
    const bool tagFrame = readXing(file.get(at, first.bytes ? first.bytes : freeSize), first, &xing);
    layout.statedFrames = xing.frames;
    QMap<int, qint64> samplesAtRate;
    bool cutShort = false;
    for (bool audio = !tagFrame; at < file.size(); audio = true) {
        FrameHeader header;
        if (readFrameHeader(file.from(at), &header) && header.layer == 3 &&
            (header.bitrate != 0 || (freeSize > 0 && sameStream(first, header)))) {
            const qint64 bytes = header.bytes ? header.bytes : freeSize + (header.padding ? 1 : 0);
            if (at + bytes > file.size()) {
                cutShort = true;
                break;
            }
            if (audio) {
                ++layout.frames;
                samplesAtRate[header.sampleRate] += header.samples;
            }
            at += bytes;
            layout.audioEnd = at;
            continue;
        }
        if (isTailTag(file, at))
            break;
        if (const qint64 tag = id3v2Size(file, at)) { // parts joined with their tags
            at += tag;
            continue;
        }
        // Damage: on at the next run of frames, as a decoder goes on.
        qint64 next = at + 1;
        FrameHeader found;
        while (next + 4 <= file.size() &&
               !(file.byte(next) == 0xFF && startsRun(file, next, 2, &found) && found.layer == 3))
            ++next;
        if (next + 4 > file.size())
            break;
        at = next;
    }

    if (file.failed()) {
        layout = StreamLayout{};
        layout.error = FileUnreadable;
        return layout;
    }
    layout.truncated = cutShort || (layout.statedFrames > 0 && layout.frames < layout.statedFrames);
    layout.oneRate = samplesAtRate.size() <= 1;
    for (auto it = samplesAtRate.cbegin(); it != samplesAtRate.cend(); ++it)
        layout.samples += (it.value() * layout.sampleRate + it.key() / 2) / it.key();
    if (xing.delay >= 0) {
        // The decoder cuts the delay at the start, and the padding only where the stated end is.
        const qint64 cut = xing.delay + (layout.truncated ? kDecoderDelay : xing.padding);
        layout.samples = std::max<qint64>(0, layout.samples - cut);
    }
    return layout;
}

StreamLayout walkStream(QByteArrayView bytes) {
    QByteArray copy = bytes.toByteArray();
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return walkStream(buffer);
}

namespace {

mpg123_ssize_t readDevice(void* handle, void* buffer, size_t bytes) {
    auto* reader = static_cast<DeviceReader*>(handle);
    return mpg123_ssize_t(reader->device->read(static_cast<char*>(buffer), qint64(bytes)));
}

off_t seekDevice(void* handle, off_t offset, int whence) {
    auto* reader = static_cast<DeviceReader*>(handle);
    const qint64 size = reader->device->size() - reader->start;
    const qint64 from = whence == SEEK_SET   ? 0
                        : whence == SEEK_CUR ? reader->device->pos() - reader->start
                                             : size;
    const qint64 to = from + offset;
    if (to < 0 || to > size || !reader->device->seek(reader->start + to))
        return -1;
    return off_t(to);
}

} // namespace

bool openFrom(mpg123_handle_struct* handle, DeviceReader* reader) {
    return reader->device->seek(reader->start) &&
           mpg123_replace_reader_handle(handle, readDevice, seekDevice, nullptr) == MPG123_OK &&
           mpg123_open_handle(handle, reader) == MPG123_OK;
}

bool decoderLibraryReady() {
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

void DecoderDeleter::operator()(mpg123_handle_struct* handle) const {
    mpg123_close(handle);
    mpg123_delete(handle);
}

Decoder openDecoder(DeviceReader* reader, long rate, int channels, int encoding, bool monoMix) {
    if (!decoderLibraryReady())
        return nullptr;
    Decoder decoder(mpg123_new(nullptr, nullptr));
    if (!decoder)
        return nullptr;
    mpg123_param(decoder.get(), MPG123_ADD_FLAGS, MPG123_QUIET | (monoMix ? MPG123_MONO_MIX : 0), 0);
    mpg123_format_none(decoder.get());
    mpg123_format(decoder.get(), rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, encoding);
    if (!openFrom(decoder.get(), reader))
        return nullptr;
    return decoder;
}

DecodeEnd decodeEach(mpg123_handle_struct* decoder, const std::atomic<bool>* cancel, qint64* frames,
                     const std::function<void(const unsigned char*, size_t)>& take) {
    *frames = 0;
    for (;;) {
        if ((*frames & 15) == 0 && cancel && cancel->load(std::memory_order_relaxed))
            return DecodeEnd::Cancelled;
        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int status = mpg123_decode_frame(decoder, &number, &audio, &bytes);
        if (status == MPG123_NEW_FORMAT)
            continue;
        if (status != MPG123_OK)
            return DecodeEnd::Done;
        ++*frames;
        take(audio, bytes);
    }
}

} // namespace media
