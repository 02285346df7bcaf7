#pragma once
// The card's own text files, the part of a show that cannot be bought again: the playlist and name
// files and the library file in "Programs", and every track settings file in the root.

#include "card/card_error.h"

#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QString>

#include <optional>

namespace backup {

// Card-relative path ("Programs/Program3.txt", "Thunder.adv") to the file's bytes, as named on the card.
using TextFiles = QMap<QString, QByteArray>;

// Reads them all; files too large for their kind are refused, as the card core refuses them.
card::CardResult<TextFiles> readTextFiles(const QString& root);

// Whether a card-relative path is one of the text files above (the shape of the path only).
bool isTextFilePath(const QString& relative);

// "Programs/Program3.txt" and ".adv" in any letter case: the playlist's number, else nullopt.
struct PlaylistPart {
    QString number;
    bool nameFile = false; // the ".adv" beside the playlist file
};
std::optional<PlaylistPart> playlistPart(const QString& relative);

QByteArray sha256Hex(const QByteArray& bytes);
// The SHA-256 of everything left in device, read in large pieces; empty on a read error.
QByteArray sha256Hex(QIODevice& device);

} // namespace backup
