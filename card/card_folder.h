#pragma once
// One listing of a card folder, with lookups that ignore letter case as FAT does.

#include "card/card_error.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>

namespace card {

// An entry of a folder, hidden ones too, with the type the folder already gives: isDir as a lookup
// of the path sees it (through a link), isLink for links.
struct FolderEntry {
    QString name;
    bool isDir = false;
    bool isLink = false;
};

// Built once per operation so that testing many names never rescans the folder.
class CardFolder {
public:
    // On a failure part-way through the folder, value holds the entries read before it.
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
    // Every entry, hidden ones and folders too, in the order the file system gives them.
    const QList<FolderEntry>& entries() const { return m_entries; }

private:
    enum class Kind { File, Folder, Other }; // Other: devices, broken links, undecodable names
    void add(const QString& name, Kind kind);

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
    QList<FolderEntry> m_entries;
    Index m_fileIndex; // ordinary, non-hidden files
    Index m_folderIndex;
    Index m_otherIndex; // hidden files, devices, broken links
};

// Alphabetical as people read it in the user's language (English when none is set), letter case
// ignored, digits one by one; ties broken by character code so the order is total.
void sortLibrary(QStringList& names);

} // namespace card
