/*
 * Converts between Qt strings and the card's 8-bit Windows-1252 text, splits card bytes into
 * CR-ended lines, and escapes control characters for display. toAnsi and fromAnsi share one table
 * for bytes 0x80..0x9F; every other byte maps to the code point of the same value, so decoding and
 * encoding a byte string gives back the same bytes.
 */
#include "card/card_text.h"

#include <algorithm>
#include <array>

namespace card {

namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves unassigned keep the C1 control
// of the same value, so every byte survives a round trip.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

// Reverse lookup of one UTF-16 unit: code points below 0x80 and from 0xA0 to 0xFF are their own
// byte, the 32 table entries are searched linearly, and anything else, a lone surrogate included,
// becomes '?'.
char ansiOf(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

// Each UTF-16 unit yields at most one byte, so text.size() bytes always suffice. A surrogate pair
// yields one byte for two units, so o can fall short of the size and the buffer is cut at the end:
// "a" plus an emoji is 3 units and gives the 2 bytes "a?".
QByteArray toAnsi(QStringView text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    const char16_t* src = text.utf16();
    const qsizetype n = text.size();
    qsizetype o = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i];
        if (c < 0x80) {
            dst[o++] = char(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(src[i + 1])) {
            dst[o++] = '?'; // one character, one '?'
            ++i;
        } else {
            dst[o++] = ansiOf(c);
        }
    }
    out.truncate(o);
    return out;
}

// Exactly one UTF-16 unit per byte. The unsigned char view keeps bytes of 0x80 and above from
// turning negative before the range test and the table index.
QString fromAnsi(QByteArrayView bytes) {
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = src[i];
        dst[i] = (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b);
    }
    return out;
}

// Example: "a\r\nb\rc" gives "a", "b", "c"; "a\r" gives only "a", because the loop ends when start
// reaches the end; "\r\r" gives two empty lines.
QList<QByteArray> splitLines(QByteArrayView bytes) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    while (start < n) {
        qsizetype cr = bytes.indexOf('\r', start);
        if (cr < 0) {
            lines.append(bytes.sliced(start).toByteArray());
            break;
        }
        lines.append(bytes.sliced(start, cr - start).toByteArray());
        start = cr + 1;
        if (start < n && bytes[start] == '\n')
            ++start;
    }
    return lines;
}

// Any non-empty input returns true, even when its first byte is CR and the line is empty. line may
// be null when only the test is wanted.
bool firstLine(QByteArrayView bytes, QByteArray* line) {
    if (bytes.isEmpty()) {
        if (line)
            line->clear();
        return false;
    }
    const qsizetype cr = bytes.indexOf('\r');
    if (line)
        *line = (cr < 0 ? bytes : bytes.first(cr)).toByteArray();
    return true;
}

QString escapedControls(QStringView text) {
    const auto isControl = [](QChar ch) {
        const char16_t c = ch.unicode();
        return c < 0x20 || (c >= 0x7F && c < 0xA0);
    };
    if (std::none_of(text.begin(), text.end(), isControl))
        return text.toString();
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!isControl(ch))
            out += ch;
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\r')
            out += u"\\r";
        else if (c == u'\t')
            out += u"\\t";
        else if (c < 0x80) {
            const std::array<char, 4> escape{'\\', 'x', kHex[c >> 4], kHex[c & 15]};
            out += QLatin1StringView(escape.data(), qsizetype(escape.size()));
        } else {
            const std::array<char, 6> escape{'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out += QLatin1StringView(escape.data(), qsizetype(escape.size()));
        }
    }
    return out;
}

} // namespace card
