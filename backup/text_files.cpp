/*
 * Reads the card's text files into a map keyed by card-relative path: each visible ".adv" settings
 * file at the root, and every file in the programs folder under the card's spelling of that
 * folder. Each read is bounded by the playlist size limit, and the first failure ends the whole
 * read. Also checks and parses those relative paths and hashes bytes or a device to SHA-256 hex.
 */
#include "backup/text_files.h"
#include "backup/sha256.h"

#include "card/card_folder.h"
#include "card/card_formats.h"
#include "card/card_ops.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace backup {

namespace {

bool isSettingsName(const QString& name) {
    return name.endsWith(u".adv"_s, Qt::CaseInsensitive) && !card::isHiddenName(name);
}

// The file is opened by the last path segment within folderPath, while the full relative path
// becomes the key.
card::CardStatus readInto(TextFiles& files, const QString& folderPath, const QString& relative) {
    const auto bytes =
        card::readBounded(folderPath + relative.section(u'/', -1), card::kMaxPlaylistFileBytes);
    if (!bytes.ok())
        return bytes.error;
    files.insert(relative, bytes.value);
    return std::nullopt;
}

} // namespace

card::CardResult<TextFiles> readTextFiles(const QString& root) {
    const auto rootFolder = card::CardFolder::read(root);
    if (!rootFolder.ok())
        return {{}, rootFolder.error};
    TextFiles files;
    for (const QString& name : rootFolder.value.files()) {
        if (isSettingsName(name))
            if (auto error = readInto(files, rootFolder.value.path(), name))
                return {{}, error};
    }
    // Without a programs folder, only the settings files are returned.
    if (const auto programs = rootFolder.value.findFolder(card::programsFolder())) {
        const auto folder = card::CardFolder::read(rootFolder.value.path() + *programs);
        if (!folder.ok())
            return {{}, folder.error};
        for (const QString& name : folder.value.files())
            if (auto error = readInto(files, folder.value.path(), *programs + u'/' + name))
                return {{}, error};
    }
    return {files, std::nullopt};
}

// Example: "Programs/x.txt" passes, "x.adv" passes, and "a/b/c" or a hidden part fails.
bool isTextFilePath(const QString& relative) {
    const QStringList parts = relative.split(u'/');
    for (const QString& part : parts)
        if (!card::isPlainName(part) || card::isHiddenName(part))
            return false;
    if (parts.size() == 1)
        return isSettingsName(parts[0]);
    return parts.size() == 2 && parts[0].compare(card::programsFolder(), Qt::CaseInsensitive) == 0;
}

// Example: "Programs/Program12.ADV" gives number "12" and a name file. The number stays a string,
// so leading zeros are kept.
std::optional<PlaylistPart> playlistPart(const QString& relative) {
    static const QRegularExpression pattern(u"^programs/program([0-9]+)\\.(txt|adv)$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(relative);
    if (!match.hasMatch())
        return std::nullopt;
    return PlaylistPart{match.captured(1), match.captured(2).compare(u"adv"_s, Qt::CaseInsensitive) == 0};
}

QByteArray sha256Hex(const QByteArray& bytes) {
    Sha256 hash;
    hash.addData(bytes);
    return hash.hexResult();
}

// Reads from the device's current position in 1 MiB chunks. A read error gives an empty result
// instead of a hash.
QByteArray sha256Hex(QIODevice& device) {
    Sha256 hash;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device.read(buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    return hash.hexResult();
}

} // namespace backup
