/*
 * Changes the loudness of a whole MP3 file in memory by rewriting the global_gain field of every
 * granule and channel in each layer III frame's side information, without decoding any audio.
 * findFrames first walks the buffer read-only: it steps over leading ID3v2 tags and stray bytes,
 * skips a Xing/Info/VBRI frame and stops at trailing tags. It refuses anything it cannot follow
 * frame by frame. Only after it has collected every complete frame does changeGain let changeFrame
 * edit them, so a refused file is never touched. Protected frames get their CRC computed again
 * after the edit.
 */
#include "preview/mp3_gain.h"

#include "preview/mp3_frames.h"

#include <QByteArrayView>

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

namespace media {
namespace {

// Frames in a row that make bytes before them count as something to step over.
constexpr int kFramesAfterJunk = 4;

struct Bytes {
    const char* data;
    qint64 size;
    // Views at most count bytes from at, cut short at the end of the buffer. An offset at or past
    // the end gives an empty view, so callers may probe past the end without checks.
    QByteArrayView from(qint64 at, qint64 count = 4) const {
        return at < size ? QByteArrayView(data + at, std::min(count, size - at)) : QByteArrayView();
    }
    bool startsWith(qint64 at, QByteArrayView text) const { return from(at, text.size()) == text; }
};

bool header(const Bytes& file, qint64 at, FrameHeader* out) {
    return readFrameHeader(file.from(at), out);
}

bool sameFormat(const FrameHeader& a, const FrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate &&
           a.channels == b.channels;
}

// Reads an ID3v2 header's size: four bytes of 7 bits each. Bytes 00 00 02 01 give (2<<7)|1 = 257,
// plus the 10-byte header, so 267. A set footer flag adds 10 more. A size byte with its top bit
// set, or no "ID3", gives 0, which ends the caller's loop.
qint64 id3v2Size(const Bytes& file, qint64 at) {
    const QByteArrayView head = file.from(at, 10);
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i) {
        const quint8 byte = quint8(head[i]);
        if (byte & 0x80)
            return 0;
        size = (size << 7) | byte;
    }
    return 10 + size + ((quint8(head[5]) & 0x10) ? 10 : 0);
}

bool isTailTag(const Bytes& file, qint64 at) {
    // An ID3v1 "TAG" counts only when it is exactly the last 128 bytes. APE and Lyrics3 tags count
    // anywhere a frame would start.
    return (file.startsWith(at, "TAG") && file.size - at == 128) || file.startsWith(at, "APETAGEX") ||
           file.startsWith(at, "LYRICSBEGIN");
}

// Whether `need` frames of one format follow each other from at (or fewer that end the file).
bool startsRun(const Bytes& file, qint64 at, int need) {
    FrameHeader first;
    if (!header(file, at, &first) || first.bytes == 0)
        return false;
    // The first pass reads the same frame again as next, so found counts frames. A run ending
    // exactly at the file's end, or right before a tail tag, succeeds with fewer than need frames.
    // A frame reaching past the end fails, because at then exceeds file.size.
    for (int found = 1;; ++found) {
        FrameHeader next;
        if (!header(file, at, &next) || next.bytes == 0 || !sameFormat(first, next))
            return false;
        at += next.bytes;
        if (found >= need || at == file.size || (at < file.size && isTailTag(file, at)))
            return at <= file.size;
    }
}

// A Xing/Info header after the side information (behind the CRC or not), or a VBRI header at its
// fixed place: the frame describes the stream and holds no audio.
bool isTagFrame(const Bytes& file, qint64 at, const FrameHeader& h) {
    // Both offsets are tried because the check only tells apart a CRC-protected frame from an
    // unprotected one by where the tag sits.
    for (const int crcBytes : {2, 0}) {
        const qint64 id = at + 4 + crcBytes + h.sideInfoBytes();
        if (file.startsWith(id, "Xing") || file.startsWith(id, "Info"))
            return true;
    }
    return file.startsWith(at + 36, "VBRI");
}

// MPEG audio CRC-16, polynomial 0x8005, most significant bit first. The caller passes the running
// value in, so the header bytes and the side information can be fed in two parts.
quint16 crc16(const uchar* bytes, qint64 count, quint16 crc) {
    for (qint64 i = 0; i < count; ++i) {
        crc ^= quint16(bytes[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x8005) : quint16(crc << 1);
    }
    return crc;
}

// Reads 8 bits starting at any bit position, most significant first, across two bytes. At position
// 21: byte 2, shift 5, so the low 3 bits of byte 2 followed by the top 5 bits of byte 3.
int readByteAt(const uchar* bits, int position) {
    const int byte = position >> 3, shift = position & 7;
    return ((bits[byte] << shift) | (bits[byte + 1] >> (8 - shift))) & 0xFF;
}

void writeByteAt(uchar* bits, int position, int value) {
    const int byte = position >> 3, shift = position & 7;
    // The mask covers the 8 bits at the position within the 16-bit pair. Every other bit of both
    // bytes is kept.
    const int mask = 0xFF00 >> shift;
    const int word = ((bits[byte] << 8) | bits[byte + 1]) & ~mask;
    const int merged = word | ((value << (8 - shift)) & mask);
    bits[byte] = uchar(merged >> 8);
    bits[byte + 1] = uchar(merged);
}

struct Frame {
    qint64 at;
    FrameHeader header;
};

GainChange refusal(const QString& reason) {
    GainChange result;
    result.reason = reason;
    return result;
}

// Every audio frame of the file, or why they cannot all be found for certain.
GainChange findFrames(const Bytes& file, std::vector<Frame>* frames) {
    qint64 at = 0;
    // Tags may follow each other, and each is stepped over in turn.
    while (const qint64 tag = id3v2Size(file, at))
        at += tag;
    FrameHeader first;
    if (header(file, at, &first) && first.bitrate == 0)
        return refusal(u"It is a free-format MP3 file, whose frames cannot be found for certain."_s);
    // Three matching frames in a row mark the audio start. Otherwise the scan moves on byte by
    // byte to the next 0xFF that begins a run of kFramesAfterJunk frames. If none is found before
    // the last 4 bytes, the file is refused.
    if (!startsRun(file, at, 3)) {
        qint64 next = at + 1;
        while (next + 4 <= file.size &&
               !(quint8(file.data[next]) == 0xFF && startsRun(file, next, kFramesAfterJunk)))
            ++next;
        if (next + 4 > file.size)
            return refusal(u"No MPEG audio frames were found in it."_s);
        at = next;
    }
    // The header is read again because at may have moved past the junk since first was read.
    header(file, at, &first);
    if (first.layer != 3)
        return refusal(u"It is not MPEG layer III audio."_s);
    // The tag frame is left out of frames, so its bytes are never changed.
    if (isTagFrame(file, at, first))
        at += first.bytes;
    while (at < file.size) {
        if (isTailTag(file, at))
            break;
        FrameHeader h;
        if (!header(file, at, &h)) {
            // Fewer than 4 bytes left that begin with 0xFF count as a header cut off by the file's
            // end, not as junk.
            if (file.size - at < 4 && file.from(at).startsWith("\xFF"))
                break; // the end of the file cut a header short
            return refusal(u"It has bytes between its frames that are no audio."_s);
        }
        if (h.bitrate == 0)
            return refusal(u"It has free-format frames, which cannot be found for certain."_s);
        if (!sameFormat(first, h))
            return refusal(u"Its format changes part way through."_s);
        // A frame the end of the file cut short is no frame a decoder plays: left as it is.
        if (at + h.bytes <= file.size)
            frames->push_back({at, h});
        at += h.bytes;
    }
    GainChange found;
    found.ok = true;
    return found;
}

void changeFrame(uchar* frame, const FrameHeader& h, int steps, qint64* clamped) {
    uchar* side = frame + 4 + (h.crc ? 2 : 0);
    const bool mono = h.channels == 1;
    const int granules = h.version == 1 ? 2 : 1;
    // Bits before the first granule, and per granule and channel.
    const int start = h.version == 1 ? 9 + (mono ? 5 : 3) + 4 * h.channels : 8 + (mono ? 1 : 2);
    const int perChannel = h.version == 1 ? 59 : 63;
    for (int granule = 0; granule < granules; ++granule) {
        for (int channel = 0; channel < h.channels; ++channel) {
            const int position = start + (granule * h.channels + channel) * perChannel;
            const int gain = readByteAt(side, position + 21);
            // Gain 0 is the encoder's silence (2^-52): it stays silent.
            if (gain == 0)
                continue;
            // The gain is held to 0..255. For example, 250 with steps 10 is stored as 255, and
            // that is counted as clamped only if the granule holds coded bits (part2_3_length not
            // 0).
            const int kept = std::clamp(gain + steps, 0, 255);
            const int part23Length =
                (readByteAt(side, position) << 4) | (readByteAt(side, position + 8) >> 4);
            const bool sounds = part23Length != 0;
            if (kept != gain + steps && sounds)
                ++*clamped;
            writeByteAt(side, position + 21, kept);
        }
    }
    if (h.crc) {
        // The CRC covers header bytes 2 and 3, then the side information. It starts from 0xFFFF
        // and is stored big-endian in the two bytes after the header.
        const quint16 crc = crc16(side, h.sideInfoBytes(), crc16(frame + 2, 2, 0xFFFF));
        frame[4] = uchar(crc >> 8);
        frame[5] = uchar(crc);
    }
}

} // namespace

GainChange changeGain(char* data, qint64 size, int steps) {
    std::vector<Frame> frames;
    // The reserve is only a guess at the frame count and does not limit it.
    frames.reserve(size_t(size / 200));
    GainChange result = findFrames(Bytes{data, size}, &frames);
    if (!result.ok)
        return result;
    result.frames = qint64(frames.size());
    // With zero steps the file is only checked and its frames counted; nothing is written.
    if (steps == 0)
        return result;
    auto* bytes = reinterpret_cast<uchar*>(data);
    for (const Frame& frame : frames)
        changeFrame(bytes + frame.at, frame.header, steps, &result.clamped);
    return result;
}

GainChange changeGain(QByteArray& bytes, int steps) {
    return changeGain(bytes.data(), bytes.size(), steps);
}

} // namespace media
