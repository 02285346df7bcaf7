/*
 * Builds the card's file names and paths, and turns playlist, name and track-settings texts into
 * their exact bytes and back. Writers convert text with toAnsi and add fixed line endings, and a
 * playlist line is padded or cut to kEntryWidth. parsePlaylist splits bytes at CR, trims spaces,
 * skips blank and end-marker lines and keeps each entry's advanced string with its file name when
 * one is found.
 */
#include "card/card_formats.h"

#include "card/card_text.h"

using namespace Qt::StringLiterals;

namespace card {

namespace {

constexpr QLatin1StringView kPrograms = "Programs"_L1;

// Each line is exactly kEntryWidth bytes plus CR LF: longer text is cut, shorter text is padded
// with spaces.
void appendEntryLine(QByteArray& out, const QString& adv) {
    const QByteArray bytes = toAnsi(adv);
    const qsizetype kept = qMin<qsizetype>(bytes.size(), kEntryWidth);
    out.append(bytes.constData(), kept);
    out.append(kEntryWidth - kept, ' ');
    out.append("\r\n", 2);
}

} // namespace

QString CardError::text() const {
    // With no path, the text is the reason alone, without a leading ": ".
    return path.isEmpty() ? reason : path + u": "_s + reason;
}

// ---- Names --------------------------------------------------------------------------------------

QString normalizedRoot(const QString& root) {
    // An empty root stays empty, so cardPath then returns the relative path unchanged.
    if (root.isEmpty() || root.endsWith(u'/'))
        return root;
    return root + u'/';
}

QString cardPath(const QString& root, const QString& relative) {
    return normalizedRoot(root) + relative;
}

// Refuses names that could leave or name the folder itself: empty, ".", "..", either slash, or a
// NUL character.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != "."_L1 && name != ".."_L1 && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

bool isHiddenName(const QString& name) {
    return name.startsWith(u'.');
}

QString defaultAdvString(const QString& mp3Name) {
    // A space as the mode character (no fade, no auto-play), volume 7 and no commands, the same
    // form composeAdvString writes.
    return mp3Name + " V7"_L1;
}
QString programsFolder() {
    return kPrograms;
}
QString playlistFileName(const QString& number) {
    return u"Program"_s + number + ".txt"_L1;
}
QString playlistNameFileName(const QString& number) {
    return u"Program"_s + number + ".adv"_L1;
}
const QStringList& selectorNumbers() {
    // The digits in the order 1 to 9, then 0.
    static const QStringList numbers{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s,
                                     u"6"_s, u"7"_s, u"8"_s, u"9"_s, u"0"_s};
    return numbers;
}

QString playlistFile(const QString& number) {
    return kPrograms + u'/' + playlistFileName(number);
}
QString playlistNameFile(const QString& number) {
    return kPrograms + u'/' + playlistNameFileName(number);
}
QString libraryFile() {
    return kPrograms + "/RootDir.txt"_L1;
}

// ---- Bytes --------------------------------------------------------------------------------------

QByteArray entryLine(const QString& adv) {
    QByteArray out;
    out.reserve(kEntryWidth + 2);
    appendEntryLine(out, adv);
    return out;
}

QByteArray listFileBytes(const QStringList& advStrings) {
    QByteArray out;
    // One padded line per entry plus the five bytes of "end\r\n".
    out.reserve((kEntryWidth + 2) * advStrings.size() + 5);
    for (const QString& adv : advStrings)
        appendEntryLine(out, adv);
    out.append("end\r\n", 5);
    return out;
}

QByteArray nameFileBytes(const QString& name) {
    // The name is followed by LF CR CR LF, written as is; parseNameFile drops those control
    // characters again when it reads.
    return toAnsi(name) + QByteArrayView("\n\r\r\n", 4);
}

QByteArray trackSettingsBytes(const QString& adv) {
    return toAnsi(adv) + QByteArrayView("\r\n", 2);
}

// ---- Readers ------------------------------------------------------------------------------------

QList<PlaylistEntry> parsePlaylist(QByteArrayView bytes) {
    QList<PlaylistEntry> entries;
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = bytes.indexOf('\r', start);
        // Only CR ends a line: an LF right after it is skipped, and any other LF stays in the
        // line's text.
        const qsizetype next = end < 0 ? n : (end + 1 < n && bytes[end + 1] == '\n' ? end + 2 : end + 1);
        if (end < 0)
            end = n;
        qsizetype b = start;
        qsizetype e = end;
        while (b < e && bytes[b] == ' ')
            ++b;
        while (e > b && bytes[e - 1] == ' ')
            --e;
        start = next;
        const QByteArrayView line = bytes.sliced(b, e - b);
        // Blank lines and "end" or "END" are skipped wherever they appear, not only at the end.
        if (line.isEmpty() || line == "end" || line == "END")
            continue;

        PlaylistEntry entry;
        entry.advString = fromAnsi(line);
        // fileName stays empty when playlistNameEnd finds no name in the line.
        if (const qsizetype nameEnd = playlistNameEnd(line); nameEnd >= 0)
            entry.fileName = entry.advString.first(nameEnd);
        entries.append(std::move(entry));
    }
    return entries;
}

QString DimaTrim(QString text) {
    // Every control character below 32 is removed, inside the text too, not only at its ends.
    text.removeIf([](QChar c) { return c.unicode() < 32; });
    return text;
}

QString parseNameFile(QByteArrayView bytes) {
    QByteArray line;
    // Whatever firstLine returns is not checked here, so a name file with no line gives an empty
    // name.
    firstLine(bytes, &line);
    return DimaTrim(fromAnsi(line));
}

std::optional<QString> parseTrackSettings(QByteArrayView bytes) {
    QByteArray line;
    // No first line means no settings, which differs from an empty first line.
    if (!firstLine(bytes, &line))
        return std::nullopt;
    return fromAnsi(line);
}

} // namespace card
