#pragma once
// The card's history, kept on the computer: before the program writes to a card, its text files as
// they are become a snapshot, when they differ from the last one. File contents are kept once by
// their SHA-256 however many snapshots hold them; each snapshot is a small manifest of names and
// hashes. Nothing is ever written to the card for this.

#include "backup/change_words.h"
#include "backup/text_files.h"

#include "card/card_error.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace backup {

// The folder a card's history is kept under: "uuid-" and the file system's UUID where the system
// knows it for the volume mounted at root, else "folder-" and a hash of the canonical folder.
QString cardKey(const QString& root);

// How many snapshots a card keeps, and the age after which only the day's last one stays.
inline constexpr int kKeptSnapshots = 100;
inline constexpr int kDaysKeptWhole = 7;

struct Snapshot {
    QString id;       // the manifest's name, unique per card
    QDateTime time;   // UTC
    FileHashes files; // card-relative path to SHA-256
    QString change;   // what changed since the snapshot before it (filled by snapshots())
};

struct SnapshotOutcome {
    bool taken = false;          // false also when nothing changed since the last one
    QString error;               // non-empty: the history could not be kept (the card or the data folder)
    bool cardUnreadable = false; // the error is the card's: its files could not be read
};

class History {
public:
    // folder: where every card's history lives; the default is the user's data folder.
    explicit History(QString folder = defaultFolder());
    static QString defaultFolder(); // QStandardPaths::AppDataLocation + "/history"

    // Call before writing to the card at root.
    SnapshotOutcome takeSnapshot(const QString& root, const QDateTime& now = QDateTime::currentDateTimeUtc());

    // The card's snapshots, oldest first, each with what changed since the one before.
    QList<Snapshot> snapshots(const QString& root) const;
    // The bytes of a file of a snapshot; nullopt when the history lost them.
    std::optional<QByteArray> fileBytes(const QString& root, const Snapshot& snapshot,
                                        const QString& relative) const;

    // Puts one file of a snapshot back on the card (a playlist's two files together).
    card::CardStatus restoreFile(const QString& root, const Snapshot& snapshot,
                                 const QString& relative) const;
    // Puts every text file of a snapshot back; playlists the snapshot did not hold are deleted.
    card::CardStatus restoreSnapshot(const QString& root, const Snapshot& snapshot) const;

private:
    QString cardFolder(const QString& root) const;
    QByteArray blob(const QString& cardDir, const QByteArray& sha) const;
    void thin(const QString& cardDir, const QDateTime& now) const;
    QString m_folder;
};

// takeSnapshot in the default history, for the card's writers.
SnapshotOutcome snapshotBeforeWrite(const QString& root);

} // namespace backup
