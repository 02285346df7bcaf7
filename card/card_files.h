#pragma once
// The card's files: names, exact bytes, readers and atomic writers.
// Every function takes the card root (a folder path) as its first argument; nothing is global.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>

namespace card {

inline constexpr int kEntryWidth = 79;
// Hostile or broken cards: larger files are refused instead of being read into memory.
inline constexpr qint64 kMaxPlaylistFileBytes = 8 * 1024 * 1024;
inline constexpr qint64 kMaxFirstLineFileBytes = 1024 * 1024; // name and track settings files

// A failed card operation: the path it was about and the system's reason.
struct CardError {
    QString path;
    QString reason;
    QString text() const; // "path: reason"
};

template <typename T> struct CardResult {
    T value{};
    std::optional<CardError> error;
    bool ok() const { return !error.has_value(); }
};
using CardStatus = std::optional<CardError>; // nullopt on success

// ---- Names -------------------------------------------------------------------------------------

// The root with a trailing '/' (an empty root stays empty: no drive chosen).
QString normalizedRoot(const QString& root);
// Root + relative path, by plain concatenation after normalizing the root.
QString cardPath(const QString& root, const QString& relative);

// A name that comes from card contents may only name an entry of one folder.
bool isPlainName(const QString& name); // non-empty, no '/', no '\', not "." or "..", no NUL

QString trackSettingsName(const QString& mp3Name); // every ".mp3" -> ".adv"
QString defaultAdvString(const QString& mp3Name);  // mp3Name + " V7"
QString playlistFile(const QString& number);       // "Programs/Program" + number + ".txt"
QString playlistNameFile(const QString& number);   // "Programs/Program" + number + ".adv"
QString libraryFile();                             // "Programs/RootDir.txt"
bool isLibraryName(const QString& fileName);       // ends in lower-case ".mp3"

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

// ---- The card ----------------------------------------------------------------------------------

// One listing of a card folder, for lookups that ignore letter case as FAT does.
// Built once per operation so that testing many names never rescans the folder.
class CardFolder {
public:
    static CardResult<CardFolder> read(const QString& folderPath);

    QString path() const { return m_path; }
    // The on-card name of an ordinary, non-hidden file: exact name first, else the same name in
    // another letter case.
    std::optional<QString> findFile(const QString& name) const;
    // Any entry (file or folder) of that name, letter case ignored.
    std::optional<QString> findEntry(const QString& name) const;
    // A folder of that name: exact name first, else another letter case.
    std::optional<QString> findFolder(const QString& name) const;
    // Ordinary non-hidden files, in the order the file system gives them.
    const QStringList& files() const { return m_files; }

private:
    // Names of one kind by their case-folded form. Of names that differ only in case the smallest
    // is kept (so the choice does not depend on the folder's order); the others stay findable by
    // their exact name.
    struct Index {
        std::unordered_map<QString, QString> byFolded; // faster to fill than QHash here
        QSet<QString> clashing;
        void add(const QString& name);
        std::optional<QString> find(const QString& name, const QString& folded) const;
    };

    QString m_path;
    QStringList m_files;
    Index m_fileIndex; // ordinary, non-hidden files
    Index m_folderIndex;
    Index m_otherIndex; // hidden files, devices, broken links
};

// The path of an existing file given by a card-relative path, each component resolved
// case-insensitively when the exact name is missing; nullopt when there is no such file.
std::optional<QString> resolveFile(const QString& root, const QString& relative);
bool fileExists(const QString& root, const QString& relative);

// The library: names of the root's ordinary non-hidden files ending in lower-case ".mp3",
// in the file system's order. An empty root gives an empty library.
CardResult<QStringList> listLibrary(const QString& root);
// Case-insensitive order, ties broken by exact comparison so the order is total.
void sortLibrary(QStringList& names);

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

CardStatus writeLibraryFile(const QString& root, const QStringList& library); // SaveRootDir's bytes
CardStatus writePlaylist(const QString& root, const QString& number, const QStringList& advStrings,
                         const QString& name); // playlist file, then name file
CardStatus writeTrackSettings(const QString& root, const QString& trackName, const QString& adv);
bool playlistExists(const QString& root, const QString& number);
CardStatus deletePlaylist(const QString& root, const QString& number); // playlist file only

struct OpenedPlaylist {
    QStringList fileNames;  // display texts of the entries found on the card
    QStringList advStrings; // their advanced strings, item for item
    QStringList missing;    // advanced strings of entries not found, in file order
    QString name;           // from the name file, or "Program #" + number
};
// Reads playlist file and name file; error when the playlist file is missing or unreadable.
CardResult<OpenedPlaylist> openPlaylist(const QString& root, const QString& number);

} // namespace card
