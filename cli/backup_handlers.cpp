/*
 * Provides the command-line handlers for backing up a card, restoring a backup onto it and listing
 * its history. Each handler checks its folder operand with isFolder first. Backup and restore ask
 * backup::snapshotBeforeWrite to record the card, but a failure there is only reported and never
 * stops the command. The exit codes are 0 on success, UsageError (2) for unusable arguments or
 * I/O, and BackupDamaged (1) for a backup that was opened but cannot be used.
 */
#include "cli/backup_handlers.h"

#include "backup/backup_file.h"
#include "backup/history.h"
#include "backup/restore.h"
#include "cli/cli.h"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// Exit code for a backup that opens but is damaged or of a newer version.
constexpr int BackupDamaged = 1;

bool isFolder(const QString& path, QTextStream& err) {
    if (QFileInfo(path).isDir())
        return true;
    err << path << ": not a folder\n";
    return false;
}

// The history is a safety net: when it cannot be kept the command says so and goes on.
void snapshot(const QString& root, QTextStream& err) {
    const backup::SnapshotOutcome outcome = backup::snapshotBeforeWrite(root);
    if (!outcome.error.isEmpty())
        err << "The card's history could not be kept: " << outcome.error << '\n';
}

} // namespace

int backupHandler(const QStringList& operands, QTextStream& out, QTextStream& err) {
    // The operands are the card folder and then the backup file, so hasFlag looks after these two.
    if (operands.size() < 2 || !isFolder(operands[0], err))
        return UsageError;
    snapshot(operands[0], err);
    backup::BackupOptions options;
    options.withMusic = hasFlag(operands, 2, u"with-music");
    const backup::BackupOutcome outcome = backup::writeBackup(operands[0], operands[1], options);
    if (!outcome.ok()) {
        err << "No backup written: " << outcome.error << '\n';
        return UsageError;
    }
    // Entries not marked as music are counted as text files.
    qsizetype music = 0;
    for (const backup::ManifestFile& file : outcome.manifest.files)
        music += file.music ? 1 : 0;
    out << "Backed up " << outcome.manifest.files.size() - music << " text files and " << music
        << " music files to " << operands[1] << "; read back and checked.\n";
    return 0;
}

int restoreHandler(const QStringList& operands, QTextStream& out, QTextStream& err) {
    // The order is reversed from --backup: the backup file first, then the card folder.
    if (operands.size() < 2 || !isFolder(operands[1], err))
        return UsageError;
    const QString root = operands[1];
    // The backup's music is unpacked into a temporary folder, which lives until this handler
    // returns and so is still there while applyRestore runs.
    QTemporaryDir music;
    if (!music.isValid()) {
        err << "No room for the backup's music: " << music.errorString() << '\n';
        return UsageError;
    }
    const backup::ReadOutcome read = backup::readBackup(operands[0], music.path());
    // A backup that cannot be opened gives 2. A damaged or newer backup gives 1 and restores
    // nothing.
    switch (read.failure) {
    case backup::ReadFailure::None:
        break;
    case backup::ReadFailure::CannotOpen:
        err << read.reason << '\n';
        return UsageError;
    case backup::ReadFailure::Damaged:
    case backup::ReadFailure::NewerVersion:
        err << "Nothing restored: " << operands[0] << " cannot be used, as " << read.reason << ".\n";
        return BackupDamaged;
    }
    const bool identical = hasFlag(operands, 2, u"identical");
    const auto plan = backup::planRestore(root, read.contents, identical);
    if (!plan.ok()) {
        err << "Nothing restored: " << plan.error->text() << '\n';
        return UsageError;
    }
    for (const QString& line : plan.value.lines())
        out << line << '\n';
    // Returns before the snapshot, so a restore that changes nothing leaves no history entry.
    if (plan.value.changesNothing()) {
        out << "The card already holds what the backup holds.\n";
        return 0;
    }
    // The snapshot is taken only once the plan shows changes and just before they are written.
    snapshot(root, err);
    if (const auto error = backup::applyRestore(root, read.contents, plan.value)) {
        err << "The restore stopped: " << error->text() << '\n';
        return UsageError;
    }
    out << "Restored.\n";
    return 0;
}

int historyHandler(const QStringList& operands, QTextStream& out, QTextStream& err) {
    if (operands.isEmpty() || !isFolder(operands[0], err))
        return UsageError;
    // Times are printed in local time in ISO form, in the order History returns them.
    for (const backup::Snapshot& s : backup::History().snapshots(operands[0]))
        out << s.time.toLocalTime().toString(Qt::ISODate) << '\t' << s.change << '\n';
    return 0;
}

} // namespace cli
