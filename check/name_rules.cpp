/*
 * Checks MP3 file names against the card's text encoding and the device's naming rule, recognises
 * clutter that computers leave on cards, and finds MP3 files that the library does not list.
 * nameFindings reports its errors first and adds the softer device-rule warning only when no error
 * applies. leftOutOfLibrary works from a single root listing made by listRoot, then walks the
 * sub-folders with an explicit stack and notes the ones it cannot open. undecodableNames reads the
 * raw directory bytes and renders the names that do not round-trip with escapedBytes.
 */
#include "check/name_rules.h"

#include "card/card_files.h"
#include "card/card_ops.h"
#include "card/card_text.h"
#include "card/mp3_names.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <cerrno>
#include <dirent.h>

using namespace Qt::StringLiterals;

namespace check {

namespace {

constexpr QLatin1StringView kMp3 = ".mp3"_L1;

bool isDeviceCharacter(QChar c) {
    return card::rules::isDeviceSafeCharacter(c);
}

// Distinct characters in first-seen order, each quoted: "-", "_".
QString quotedCharacters(const QList<QString>& characters) {
    QStringList quoted;
    for (const QString& c : characters)
        quoted.append(u'"' + c + u'"');
    return quoted.join(u", "_s);
}

// Characters (surrogate pairs kept whole) that match the test, at most five.
template <typename Test> QList<QString> charactersWhere(QStringView text, Test test) {
    QList<QString> found;
    // The loop steps by code point: a valid surrogate pair is taken whole, and a lone surrogate
    // alone. It stops after five distinct matches, so "Cafés—é" with a non-ASCII test gives "é"
    // and "—".
    for (qsizetype i = 0; i < text.size() && found.size() < 5; ++i) {
        qsizetype n = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            n = 2;
        const QString c = text.sliced(i, n).toString();
        i += n - 1;
        if (test(c) && !found.contains(c))
            found.append(c);
    }
    return found;
}

// code must be a Latin-1 literal, because it is converted with fromLatin1.
Finding nameFinding(Severity severity, const char* code, const QString& name, const QString& message) {
    Finding f;
    f.severity = severity;
    f.code = QString::fromLatin1(code);
    f.file = name;
    f.message = message;
    return f;
}

bool endsInMp3AnyCase(const QString& name) {
    return name.endsWith(kMp3, Qt::CaseInsensitive);
}

} // namespace

QList<Finding> nameFindings(const QString& name) {
    QList<Finding> findings;
    // A playlist line names its file up to the first ".mp3" in any letter case.
    if (const auto inner = card::innerMp3Name(name)) {
        const QString& read = *inner;
        findings.append(nameFinding(
            Severity::Error, "inner-mp3-name", name,
            u"The name holds \".mp3\" before its end: the device reads the name as \"%1\" and does not "
            "find the file. Rename it without \".mp3\" inside."_s.arg(read)));
    }
    // Plain ASCII names (nearly all) round-trip unchanged: the main window asks this of 10,000 names.
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    // A character is lost when the trip through toAnsi and fromAnsi does not give it back
    // unchanged.
    const auto lost =
        ascii ? QList<QString>()
              : charactersWhere(name, [](const QString& c) { return card::fromAnsi(card::toAnsi(c)) != c; });
    if (!lost.isEmpty()) {
        findings.append(nameFinding(
            Severity::Error, "name-not-ansi", name,
            u"The card's text cannot hold %1 of this name: the card's files would name it \"%2\" and the "
            "device would not find it. Rename it with letters, digits and blanks only."_s.arg(
                quotedCharacters(lost), card::fromAnsi(card::toAnsi(name)))));
    }
    // The length of a non-ASCII name is that of the name as toAnsi stores it, not its count of
    // UTF-16 units.
    const qsizetype length = ascii ? name.size() : card::toAnsi(name).size();
    if (length > kLongestName) {
        findings.append(nameFinding(
            Severity::Error, "name-too-long", name,
            u"The name has %1 characters: with its settings it does not fit the card's line of 79 "
            "characters, so the device reads a cut name. Rename it to at most %2 characters (the device "
            "asks for up to %3 before \".mp3\")."_s.arg(length)
                .arg(kLongestName)
                .arg(kDeviceNameLength)));
    }
    // Every error message already asks for a rename, so the device-rule warning is checked only
    // for names without errors.
    if (!findings.isEmpty())
        return findings;

    // The ".mp3" is chopped in any letter case, so "Song.MP3" gives the stem "Song" (4
    // characters). A name without it is checked whole.
    const QString stem = endsInMp3AnyCase(name) ? name.chopped(kMp3.size()) : name;
    QStringList broken;
    if (stem.size() > kDeviceNameLength)
        broken.append(u"the part before \".mp3\" has %1 characters (up to %2)"_s.arg(stem.size())
                          .arg(kDeviceNameLength));
    const bool plain = std::all_of(stem.cbegin(), stem.cend(), isDeviceCharacter);
    // A surrogate pair (size 2) always counts as a character the device does not take.
    const auto others = plain ? QList<QString>() : charactersWhere(stem, [](const QString& c) {
        return c.size() != 1 || !isDeviceCharacter(c[0]);
    });
    if (!others.isEmpty())
        broken.append(u"it holds %1 (letters, digits and blanks only)"_s.arg(quotedCharacters(others)));
    if (stem.isEmpty())
        broken.append(u"there is nothing before \".mp3\""_s);
    if (stem.startsWith(u' '))
        broken.append(u"it starts with a blank, which the track's settings line drops"_s);
    // All broken parts go into one warning, joined by "; ", rather than one finding each.
    if (!broken.isEmpty()) {
        findings.append(nameFinding(Severity::Warning, "name-device-rule", name,
                                    u"The name breaks the device's rule: %1. Rename it if the device does "
                                    "not play it."_s.arg(broken.join(u"; "_s))));
    }
    return findings;
}

QString metadataMessage(const QString& name, bool isFolder) {
    // The "._" prefix is tested only on files, so a folder named "._x" falls through to the lists
    // below. "._Song.mp3" names "Song.mp3" in its message.
    if (name.startsWith("._"_L1) && !isFolder) {
        return u"A Mac leaves this file beside \"%1\"; the device may take it for a track. Delete it."_s.arg(
            name.sliced(2));
    }
    static const QStringList macFolders = {u".Trashes"_s, u".Spotlight-V100"_s, u".fseventsd"_s,
                                           u".TemporaryItems"_s};
    static const QStringList macFiles = {u".DS_Store"_s, u".VolumeIcon.icns"_s};
    static const QStringList windows = {u"System Volume Information"_s, u"$RECYCLE.BIN"_s, u"Thumbs.db"_s,
                                        u"desktop.ini"_s};
    // The Mac names match only in exact case. The Windows names ignore case, so "thumbs.db" is
    // recognised but ".ds_store" is not.
    if (macFolders.contains(name) || macFiles.contains(name))
        return u"A Mac leaves this on cards; the device does not need it. Delete it to keep the card plain."_s;
    if (windows.contains(name, Qt::CaseInsensitive))
        return u"Windows leaves this on cards; the device does not need it. Delete it to keep the card plain."_s;
    return {};
}

// Singular and plural forms follow the count: one hidden file gives "1 file is hidden (the name
// begins with ".")…".
QString LeftOutGroup::text() const {
    const qsizetype n = files.size();
    const QString count = n == 1 ? u"1 file"_s : u"%1 files"_s.arg(n);
    switch (reason) {
    case ExtensionCase:
        return count + (n == 1 ? u" ends in \"%1\""_s : u" end in \"%1\""_s).arg(extension) +
               u": the library lists lower-case \".mp3\" only"_s;
    case Hidden:
        return count + (n == 1 ? u" is hidden"_s : u" are hidden"_s) +
               u" (the name begins with \".\"): the library leaves hidden files out"_s;
    case InFolder:
        return count + (n == 1 ? u" is in a folder"_s : u" are in folders"_s) +
               u": the library lists the card's root folder only"_s;
    }
    return {};
}

// When the listing fails, the entries read up to that point are returned as they are.
QList<RootEntry> listRoot(const QString& base) {
    QList<RootEntry> entries;
    card::listFolderEntries(base, entries); // what could be read before a failure is what there is
    return entries;
}

QList<LeftOutGroup> leftOutOfLibrary(const QString& root) {
    // An empty normalized root, or one that is not a directory, gives no groups.
    const QString base = card::normalizedRoot(root);
    if (base.isEmpty() || !QFileInfo(base).isDir())
        return {};
    return leftOutOfLibrary(base, listRoot(base));
}

QList<LeftOutGroup> leftOutOfLibrary(const QString& base, const QList<RootEntry>& rootEntries,
                                     QList<UnreadableFolder>* unreadable) {
    QMap<QString, QStringList> byExtension; // the map keeps the spellings in a fixed order
    QStringList hidden;
    QStringList inFolders;
    // Only root files are sorted here; folders wait for the walk below. The hidden test comes
    // first, so ".Song.MP3" counts only as hidden. Other non-library names are grouped by their
    // last four characters.
    for (const RootEntry& entry : rootEntries) {
        if (entry.isDir || !endsInMp3AnyCase(entry.name))
            continue;
        if (entry.name.startsWith(u'.'))
            hidden.append(entry.name);
        else if (!card::isLibraryName(entry.name))
            byExtension[entry.name.right(kMp3.size())].append(entry.name);
    }
    // Links are not followed, so a loop of links cannot keep the walk going. Folders are read one
    // at a time, so that one that cannot be read is told, not silently passed over.
    QStringList folders;
    for (const RootEntry& entry : rootEntries) {
        if (entry.isDir && !entry.isLink)
            folders.append(base + entry.name);
    }
    // takeLast makes the walk depth-first. Its order does not matter, because every list is sorted
    // afterwards.
    while (!folders.isEmpty()) {
        const QString folder = folders.takeLast();
        const QByteArray encoded = QFile::encodeName(folder);
        // opendir is used only to learn whether the folder can be opened and, if not, errno's
        // reason. QDirIterator gives no error of its own, so the handle is closed as soon as the
        // iterator is made.
        DIR* dir = ::opendir(encoded.constData());
        if (!dir) {
            // The path is made card-relative by slicing off base, which ends in '/':
            // "/media/card/Old/Private" under "/media/card/" gives "Old/Private".
            if (unreadable)
                unreadable->append({folder.sliced(base.size()), qt_error_string(errno)});
            continue;
        }
        QDirIterator inside(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        ::closedir(dir);
        while (inside.hasNext()) {
            const QFileInfo info = inside.nextFileInfo();
            // Linked folders are not entered. A link to a file still passes isFile, which follows
            // links, so it is listed when its name ends in ".mp3".
            if (info.isDir() && !info.isSymLink())
                folders.append(info.filePath());
            else if (info.isFile() && endsInMp3AnyCase(info.fileName()))
                inFolders.append(info.filePath().sliced(base.size()));
        }
    }
    // The walk's stack order is not stable, so unreadable folders are sorted by path for a
    // repeatable report.
    if (unreadable) {
        std::sort(unreadable->begin(), unreadable->end(),
                  [](const UnreadableFolder& a, const UnreadableFolder& b) { return a.path < b.path; });
    }

    // Extension groups come in QMap key order, so ".MP3" comes before ".Mp3" because 'P' sorts
    // before 'p'. The hidden group follows, and the in-folder group comes last.
    QList<LeftOutGroup> groups;
    for (auto it = byExtension.cbegin(); it != byExtension.cend(); ++it)
        groups.append({LeftOutGroup::ExtensionCase, it.key(), it.value()});
    if (!hidden.isEmpty())
        groups.append({LeftOutGroup::Hidden, {}, hidden});
    if (!inFolders.isEmpty())
        groups.append({LeftOutGroup::InFolder, {}, inFolders});
    for (LeftOutGroup& group : groups)
        card::sortLibrary(group.files);
    return groups;
}

// Decodes UTF-8 one sequence at a time and escapes each byte that does not begin a valid sequence.
// With "Caf\xE9.mp3", 0xE9 >> 4 is 14 and asks for 3 bytes, but '.' (0x2E) is no continuation
// byte. So "\xE9" is written, one byte is skipped, and decoding goes on from '.'.
QString escapedBytes(QByteArrayView raw) {
    QString out;
    qsizetype i = 0;
    while (i < raw.size()) {
        const auto lead = uchar(raw[i]);
        // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three,
        // 11110xxx four. A continuation byte or anything from 0xF8 up gives 0 and is escaped.
        const qsizetype n = lead < 0x80         ? 1
                            : (lead >> 5) == 6  ? 2
                            : (lead >> 4) == 14 ? 3
                            : (lead >> 3) == 30 ? 4
                                                : 0;
        // A sequence that would run past the end also fails, so a name cut inside a character
        // escapes its lead byte.
        bool ok = n > 0 && i + n <= raw.size();
        for (qsizetype k = 1; ok && k < n; ++k)
            ok = (uchar(raw[i + k]) & 0xC0) == 0x80;
        // Qt's decoder also refuses overlong forms and surrogates.
        const QString decoded = ok ? QString::fromUtf8(raw.sliced(i, n)) : QString();
        if (ok && !decoded.contains(QChar::ReplacementCharacter)) {
            out += decoded;
            i += n;
        } else {
            // The escape is upper-case hex padded to two digits, e.g. 0xE9 gives "\xE9".
            out += u"\\x"_s + QString::number(lead, 16).toUpper().rightJustified(2, u'0');
            ++i;
        }
    }
    return out;
}

// A folder that cannot be opened gives an empty list. The names come back sorted by their escaped
// text.
QStringList undecodableNames(const QString& base) {
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(base).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView raw(entry->d_name);
        if (std::all_of(raw.begin(), raw.end(), [](char c) { return c >= 0; }))
            continue;
        // A name is reported only when decoding then re-encoding it changes its bytes, that is
        // when no path string leads back to it.
        if (QFile::encodeName(QFile::decodeName(raw.toByteArray())) != raw)
            names.append(escapedBytes(raw));
    }
    ::closedir(dir);
    names.sort();
    return names;
}

} // namespace check
