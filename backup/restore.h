#pragma once
// Putting text files and music back on a card: what would change, then the change itself, text
// through the card core's atomic writers and music through the verified copy.

#include "backup/backup_file.h"
#include "backup/text_files.h"

#include "card/card_error.h"
#include "drives/card_copy.h"

#include <QStringList>

namespace backup {

// Writes those of files whose bytes differ from the card's: settings first, then each playlist's
// two files together (both or neither), the library file last. Stops at the first failure.
card::CardStatus writeTextFiles(const QString& root, const TextFiles& files);
// Deletes the playlist files of the card whose playlists files does not hold (as Delete does).
card::CardStatus removePlaylistsNotIn(const QString& root, const TextFiles& files);

struct RestorePlan {
    QStringList playlistsAdded, playlistsChanged, playlistsRemoved; // numbers
    QStringList filesChanged;                                       // other text files added or changed
    QStringList filesRemoved;   // text files not in the backup (only when identical)
    QStringList musicMissing;   // in the backup, not on the card
    QStringList musicDifferent; // on the card with other bytes
    QStringList musicRemoved;   // on the card, not in the backup (only when identical)
    QStringList musicLeft;      // on the card, not in a backup with music, left alone
    bool identical = false;
    bool changesNothing() const;
    QStringList lines() const; // one line per change, for a terminal or a list
};

card::CardResult<RestorePlan> planRestore(const QString& root, const BackupContents& backup, bool identical);

// Carries out a plan made from the same backup; hooks are passed on to the copy of the music.
card::CardStatus applyRestore(const QString& root, const BackupContents& backup, const RestorePlan& plan,
                              const drives::CopyHooks& hooks = {});

} // namespace backup
