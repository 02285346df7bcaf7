#pragma once
// Operations on a card: reading its files, listing the library and writing files atomically.
// Every function takes the card root (a folder path) as its first argument; nothing is global.

#include "card/card_error.h"
#include "card/card_folder.h"
#include "card/card_formats.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace card {

// What to say of a file over the limit, given the size seen (the file's, or what was read).
using TooLargeReason = std::function<QString(qint64 size)>;
// The one bounded read of a card's text files: at most limit bytes; a larger file, or a device
// that never ends, is refused with tooLarge's words (else a plain "larger than N bytes").
CardResult<QByteArray> readBounded(const QString& path, qint64 limit, const TooLargeReason& tooLarge = {});

// The path of an existing file given by a card-relative path, each component resolved
// case-insensitively when the exact name is missing; nullopt when there is no such file.
std::optional<QString> resolveFile(const QString& root, const QString& relative);
bool fileExists(const QString& root, const QString& relative);

// The library: names of the root's ordinary non-hidden files ending in lower-case ".mp3",
// in the file system's order. An empty root gives an empty library. When the listing fails
// part-way, value holds the names read before the failure, beside the error.
CardResult<QStringList> listLibrary(const QString& root);
// The same names from a listing of the root already read.
QStringList libraryOf(const CardFolder& rootFolder);

// The card file's advanced string: first line of its track settings file, else name + " V7".
// An empty track settings file gives the default string.
CardResult<QString> AdvStringCard(const QString& root, const QString& mp3Filename);
// The same for many names with one listing of the root.
CardResult<QStringList> advStringsCard(const QString& root, const QStringList& mp3Filenames);

// The "Programs" folder: found by name in any letter case, created when missing.
// Returns the folder's name as it stands on the card.
CardResult<QString> ensureProgramsFolder(const QString& root);

// Writes a whole file atomically: the old file stays intact when anything fails.
CardStatus writeCardFile(const QString& root, const QString& relative, const QByteArray& bytes);

// SaveRootDir's bytes; beforeChange runs first when they differ from the library file on the card.
// A library file that already holds them is not written again.
CardStatus writeLibraryFile(const QString& root, const QStringList& library,
                            const std::function<void()>& beforeChange = {});
// The same from a listing of the root just read (its settings files found in it).
CardStatus writeLibraryFile(const CardFolder& rootFolder, const QStringList& library,
                            const std::function<void()>& beforeChange = {});
CardStatus writePlaylist(const QString& root, const QString& number, const QStringList& advStrings,
                         const QString& name); // playlist file and name file: both or neither
// The same with the two files' bytes as they are (a restored playlist keeps its own bytes).
CardStatus writePlaylistFiles(const QString& root, const QString& number, const QByteArray& listBytes,
                              const QByteArray& nameBytes);
// Completes a playlist write that was cut off between its two renames (the name file new, the
// playlist file still old) and removes the halves of writes that put nothing in place.
CardStatus finishInterruptedPlaylists(const QString& root);
CardStatus finishInterruptedPlaylists(const CardFolder& rootFolder); // the root listed already
// Every entry of a folder (see FolderEntry). 0, or the errno of a failure.
int listFolderEntries(const QString& folderPath, QList<FolderEntry>& entries);
CardStatus writeTrackSettings(const QString& root, const QString& trackName, const QString& adv);
// The track's settings file goes (found in any letter case); none there is no failure.
CardStatus removeTrackSettings(const QString& root, const QString& trackName);
bool playlistExists(const QString& root, const QString& number);
CardStatus deletePlaylist(const QString& root, const QString& number); // playlist file only

struct OpenedPlaylist {
    QStringList fileNames;  // display texts of the entries found on the card
    QStringList advStrings; // their advanced strings, item for item
    QStringList missing;    // advanced strings of entries not found, in file order
    QList<int> entries;     // each found entry's place among the file's entries (1-based)
    QString name;           // from the name file, or "Program #" + number
};
// Reads playlist file and name file; error when the playlist file is missing or unreadable.
CardResult<OpenedPlaylist> openPlaylist(const QString& root, const QString& number);

} // namespace card
