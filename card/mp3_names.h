#pragma once
// Every rule about ".mp3" in one place: the device reads the extension differently in each spot.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace card {

// The library holds the root's files ending in lower-case ".mp3": the device plays no other.
bool isLibraryName(const QString& fileName);

// An advanced string names its track up to and including the first lower-case ".mp3".
qsizetype trackNameEnd(QStringView adv); // -1 when there is none
QString trackNameOf(const QString& adv); // the whole string when there is none

// A playlist line names its file up to and including the first ".mp3" in any letter case.
qsizetype playlistNameEnd(QByteArrayView line); // -1 when there is none

// A printout shows the characters before the first lower-case ".mp3"; nullopt when there is none.
std::optional<QString> printoutName(const QString& adv);

// A track's settings file: every lower-case ".mp3" of its name becomes ".adv".
QString trackSettingsName(const QString& mp3Name);

// The name the device reads for a card file (up to and including its first ".mp3" in any letter
// case) when that differs from the file's own name, as for "a.mp3.mp3"; else nullopt.
std::optional<QString> innerMp3Name(const QString& fileName);

} // namespace card
