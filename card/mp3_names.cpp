/*
 * Locates ".mp3" in names, advanced strings and playlist lines, each spot with its own letter-case
 * rule, and derives a settings file's name and the name the device reads for a card file. The
 * functions keep no state and share only kMp3.
 */
#include "card/mp3_names.h"

using namespace Qt::StringLiterals;

namespace card {

namespace {
constexpr QLatin1StringView kMp3 = ".mp3"_L1;
} // namespace

bool isLibraryName(const QString& fileName) {
    return fileName.endsWith(kMp3);
}

qsizetype trackNameEnd(QStringView adv) {
    const qsizetype at = adv.indexOf(kMp3);
    return at < 0 ? -1 : at + kMp3.size();
}

QString trackNameOf(const QString& adv) {
    const qsizetype end = trackNameEnd(adv);
    return end < 0 ? adv : adv.first(end);
}

qsizetype playlistNameEnd(QByteArrayView line) {
    // The code page holds no other letter that folds to these.
    for (qsizetype i = 0; i + 4 <= line.size(); ++i) {
        if (line[i] == '.' && (line[i + 1] | 0x20) == 'm' && (line[i + 2] | 0x20) == 'p' &&
            line[i + 3] == '3')
            return i + 4;
    }
    return -1;
}

std::optional<QString> printoutName(const QString& adv) {
    const qsizetype at = adv.indexOf(kMp3);
    if (at < 0)
        return std::nullopt;
    return adv.left(at);
}

QString trackSettingsName(const QString& mp3Name) {
    QString name = mp3Name;
    return name.replace(kMp3, ".adv"_L1);
}

std::optional<QString> innerMp3Name(const QString& fileName) {
    const qsizetype at = fileName.indexOf(kMp3, 0, Qt::CaseInsensitive);
    // The first match in any case decides: "a.mp3.mp3" gives "a.mp3", while "Song.MP3", matched at
    // its end, gives nullopt.
    if (at < 0 || at + kMp3.size() == fileName.size())
        return std::nullopt;
    return fileName.first(at + kMp3.size());
}

} // namespace card
