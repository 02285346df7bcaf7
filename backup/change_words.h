#pragma once
// What changed between two states of a card's text files, in words a show owner reads:
// Playlist 3 "Evening Show": 2 entries added; Thunder.adv changed

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>

namespace backup {

// Card-relative path to the SHA-256 (hex) of the file's bytes.
using FileHashes = QMap<QString, QByteArray>;
// The bytes of a file by its hash; asked only for playlist and name files that changed.
using BlobLoader = std::function<QByteArray(const QByteArray& sha256)>;

// One clause per playlist or file that changed, joined by "; "; "no change" when none did.
QString describeChanges(const FileHashes& before, const FileHashes& after, const BlobLoader& load);
// For the first state known: "5 playlists, 120 track settings files".
QString describeContents(const FileHashes& files);

} // namespace backup
