#pragma once
// The card's names and exact bytes, and the pure readers of its files.

#include "card/card_error.h"
#include "card/mp3_names.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace card {

inline constexpr int kEntryWidth = 79;
// Hostile or broken cards: larger files are refused instead of being read into memory.
inline constexpr qint64 kMaxPlaylistFileBytes = 8 * 1024 * 1024;
inline constexpr qint64 kMaxFirstLineFileBytes = 1024 * 1024; // name and track settings files

// ---- Names -------------------------------------------------------------------------------------

// The root with a trailing '/' (an empty root stays empty: no drive chosen).
QString normalizedRoot(const QString& root);
// Root + relative path, by plain concatenation after normalizing the root.
QString cardPath(const QString& root, const QString& relative);

// A name that comes from card contents may only name an entry of one folder.
bool isPlainName(const QString& name);  // non-empty, no '/', no '\', not "." or "..", no NUL
bool isHiddenName(const QString& name); // starts with '.'

QString defaultAdvString(const QString& mp3Name);    // mp3Name + " V7"
QString programsFolder();                            // "Programs"
QString playlistFileName(const QString& number);     // "Program" + number + ".txt"
QString playlistNameFileName(const QString& number); // "Program" + number + ".adv"
// The selector's numbers in the device's order: 1 to 9, then 0.
const QStringList& selectorNumbers();
QString playlistFile(const QString& number);     // "Programs/Program" + number + ".txt"
QString playlistNameFile(const QString& number); // "Programs/Program" + number + ".adv"
QString libraryFile();                           // "Programs/RootDir.txt"

// ---- Bytes -------------------------------------------------------------------------------------

QByteArray entryLine(const QString& adv);                // 79 padded or cut + CR LF
QByteArray listFileBytes(const QStringList& advStrings); // entry lines + "end" CR LF
QByteArray nameFileBytes(const QString& name);           // name + 0A 0D 0D 0A
QByteArray trackSettingsBytes(const QString& adv);       // adv + CR LF

// ---- Readers (pure) ----------------------------------------------------------------------------

struct PlaylistEntry {
    QString fileName;  // up to and including the first ".mp3" in any case; empty when there is none
    QString advString; // the trimmed line
    friend bool operator==(const PlaylistEntry&, const PlaylistEntry&) = default;
};
QList<PlaylistEntry> parsePlaylist(QByteArrayView bytes);
QString DimaTrim(QString text);              // removes every character of code 0..31
QString parseNameFile(QByteArrayView bytes); // DimaTrim of the first line; "" for an empty file
// The first line unchanged, or nullopt for a file without a byte.
std::optional<QString> parseTrackSettings(QByteArrayView bytes);

} // namespace card
