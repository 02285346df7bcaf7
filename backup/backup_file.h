#pragma once
// A backup file: one zip that opens anywhere, holding the card's text files (and, when asked, its
// music) under "card/", and "manifest.json" naming every file with its size and SHA-256. Read back
// only whole: a file the manifest does not name, a name that is not a card file's, a link or
// device entry, or bytes that differ from the manifest refuse the whole backup.

#include "backup/text_files.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <functional>

namespace backup {

inline constexpr int kBackupFormatVersion = 1;

struct ManifestFile {
    QString path; // card-relative
    qint64 size = 0;
    QByteArray sha256; // hex
    bool music = false;
};

struct Manifest {
    int formatVersion = kBackupFormatVersion;
    QString programVersion;
    QDateTime created; // UTC
    QString cardLabel;
    QString cardIdentity;
    QList<ManifestFile> files;
};

// For long work on a thread of its own: how far it is (bytes), and a flag that stops it.
struct WorkHooks {
    std::function<void(qint64 done, qint64 total)> progress;
    const std::atomic_bool* cancel = nullptr;
    bool cancelled() const { return cancel && cancel->load(); }
};

// What a cancelled backup or reading of one gives as its error or reason.
QString cancelledText();

struct BackupOptions {
    bool withMusic = false;
    WorkHooks hooks;
};

struct BackupOutcome {
    QString error; // empty: written and verified
    Manifest manifest;
    bool ok() const { return error.isEmpty(); }
};

// Writes the backup of the card at root to file: under a temporary name beside it, read back and
// checked against its manifest, then renamed. An existing file of that name stays until then.
BackupOutcome writeBackup(const QString& root, const QString& file, const BackupOptions& options = {});

// The size of the music a backup with music adds (for "Include the music").
qint64 musicSize(const QString& root);

enum class ReadFailure {
    None,
    CannotOpen,   // no such file, or not readable
    Damaged,      // not a backup of ours, truncated, hostile, or not as its manifest says
    NewerVersion, // written by a later version in a format this one does not know
};

struct BackupContents {
    Manifest manifest;
    TextFiles texts;
    QMap<QString, QString> music; // card name to the checked copy in the music folder
};

struct ReadOutcome {
    ReadFailure failure = ReadFailure::None;
    QString reason;
    BackupContents contents;
    bool ok() const { return failure == ReadFailure::None; }
};

// Reads and checks a whole backup. Music goes to musicFolder under names of its own (nowhere
// when it is empty: then it is only checked).
// A cancelled reading gives CannotOpen with cancelledText().
ReadOutcome readBackup(const QString& file, const QString& musicFolder = {}, const WorkHooks& hooks = {});
// The check of a backup just written: everything readBackup checks, except that the music is
// checked by each entry's CRC-32 (the zip reader compares it at the entry's end) and its size
// rather than by its SHA-256, and the zip is read through its central directory. The writer hashed the very
// bytes it stored, so what this has to find is bytes that changed on their way to the disk; a restore still
// checks every SHA-256.
ReadOutcome verifyBackup(const QString& file, const WorkHooks& hooks = {});

} // namespace backup
