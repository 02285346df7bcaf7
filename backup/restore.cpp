/*
 * Puts backed-up text files and music back on a card. Paths are matched case-insensitively by
 * folding them, and content is matched by bytes or by size and SHA-256. writeTextFiles writes only
 * text that differs, settings first, then playlist pairs in numeric order, then program files with
 * the library file last. planRestore compares a backup with the card and fills a RestorePlan
 * without touching anything. applyRestore then copies music, writes the text, deletes playlists
 * the backup lacks, and removes the files the plan lists.
 */
#include "backup/restore.h"

#include "card/card_folder.h"
#include "card/card_formats.h"
#include "card/card_ops.h"
#include "card/mp3_names.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <map>

using namespace Qt::StringLiterals;

namespace backup {

namespace {

struct PairFiles {
    // list is the playlist's .txt key and name is its .adv key, as playlistPart tells them apart.
    QString list, name; // paths within the files given; empty when not given
};

// When two keys fold to the same text, the one later in the map's order wins.
QHash<QString, QByteArray> byFoldedPath(const TextFiles& files) {
    QHash<QString, QByteArray> folded;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        folded.insert(it.key().toCaseFolded(), it.value());
    return folded;
}

bool isLibraryFile(const QString& path) {
    return path.compare(card::libraryFile(), Qt::CaseInsensitive) == 0;
}

// A file that can't be read gives an empty hash, which never equals a real one, so it counts as
// different.
QByteArray fileSha(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? sha256Hex(file) : QByteArray();
}

} // namespace

card::CardStatus writeTextFiles(const QString& root, const TextFiles& files) {
    const auto current = readTextFiles(root);
    if (!current.ok())
        return current.error;
    const auto onCard = byFoldedPath(current.value);
    // True only when the card holds the same path, ignoring case, with identical bytes.
    auto unchanged = [&](const QString& path) {
        const auto it = onCard.constFind(path.toCaseFolded());
        return it != onCard.cend() && *it == files.value(path);
    };

    // A new card has no "Programs" folder yet.
    if (std::any_of(files.keyBegin(), files.keyEnd(), [](const QString& p) { return p.contains(u'/'); }))
        if (const auto programs = card::ensureProgramsFolder(root); !programs.ok())
            return programs.error;
    // Keyed by the number as an int, so playlist 2 is written before 10, which string order would
    // reverse. The slot keeps the number's own spelling for the writers.
    std::map<int, std::pair<QString, PairFiles>> pairs;
    QStringList programs;
    // Root settings files are written at once. Playlist parts are grouped by number, and other
    // program-folder files wait until after the playlists.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (const auto part = playlistPart(it.key())) {
            auto& slot = pairs[part->number.toInt()];
            slot.first = part->number;
            (part->nameFile ? slot.second.name : slot.second.list) = it.key();
        } else if (it.key().contains(u'/')) {
            programs << it.key();
        } else if (!unchanged(it.key())) {
            if (auto error = card::writeCardFile(root, it.key(), it.value()))
                return error;
        }
    }
    for (const auto& [_, slot] : pairs) {
        const auto& [number, pair] = slot;
        // A part missing from files counts as unchanged, so a pair with only one file given still
        // writes that one file.
        const bool listSame = pair.list.isEmpty() || unchanged(pair.list);
        const bool nameSame = pair.name.isEmpty() || unchanged(pair.name);
        if (listSame && nameSame)
            continue;
        card::CardStatus error;
        if (!pair.list.isEmpty() && !pair.name.isEmpty()) {
            // The bytes as they are: an older program's or a hand edit's stay so.
            error = card::writePlaylistFiles(root, number, files.value(pair.list), files.value(pair.name));
        } else {
            const QString& path = pair.list.isEmpty() ? pair.name : pair.list;
            error = card::writeCardFile(root, path, files.value(path));
        }
        if (error)
            return error;
    }
    // Moves the library file to the end and keeps the other files in their order.
    std::stable_partition(programs.begin(), programs.end(),
                          [](const QString& p) { return !isLibraryFile(p); });
    for (const QString& path : programs)
        if (!unchanged(path))
            if (auto error = card::writeCardFile(root, path, files.value(path)))
                return error;
    return std::nullopt;
}

// Only .txt parts decide which numbers are kept. A card playlist is deleted unless files holds a
// .txt with the same number string.
card::CardStatus removePlaylistsNotIn(const QString& root, const TextFiles& files) {
    const auto current = readTextFiles(root);
    if (!current.ok())
        return current.error;
    QSet<QString> kept;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (const auto part = playlistPart(it.key()); part && !part->nameFile)
            kept.insert(part->number);
    for (auto it = current.value.cbegin(); it != current.value.cend(); ++it)
        if (const auto part = playlistPart(it.key()); part && !part->nameFile && !kept.contains(part->number))
            if (auto error = card::deletePlaylist(root, part->number))
                return error;
    return std::nullopt;
}

// musicLeft is not a change, since those tracks are left alone.
bool RestorePlan::changesNothing() const {
    return playlistsAdded.isEmpty() && playlistsChanged.isEmpty() && playlistsRemoved.isEmpty() &&
           filesChanged.isEmpty() && filesRemoved.isEmpty() && musicMissing.isEmpty() &&
           musicDifferent.isEmpty() && musicRemoved.isEmpty();
}

// One entry per item in the order playlists, text files, then music. It includes the music that is
// left alone.
QStringList RestorePlan::lines() const {
    QStringList lines;
    for (const QString& n : playlistsAdded)
        lines << u"Playlist %1 added"_s.arg(n);
    for (const QString& n : playlistsChanged)
        lines << u"Playlist %1 changed"_s.arg(n);
    for (const QString& n : playlistsRemoved)
        lines << u"Playlist %1 removed"_s.arg(n);
    for (const QString& f : filesChanged)
        lines << u"%1 changed"_s.arg(f);
    for (const QString& f : filesRemoved)
        lines << u"%1 removed"_s.arg(f);
    for (const QString& f : musicMissing)
        lines << u"%1 copied (missing)"_s.arg(f);
    for (const QString& f : musicDifferent)
        lines << u"%1 replaced (different)"_s.arg(f);
    for (const QString& f : musicRemoved)
        lines << u"%1 removed (not in the backup)"_s.arg(f);
    for (const QString& f : musicLeft)
        lines << u"%1 left alone (not in the backup)"_s.arg(f);
    return lines;
}

card::CardResult<RestorePlan> planRestore(const QString& root, const BackupContents& backup, bool identical) {
    RestorePlan plan;
    plan.identical = identical;
    const auto current = readTextFiles(root);
    if (!current.ok())
        return {{}, current.error};
    const auto onCard = byFoldedPath(current.value);
    const auto inBackup = byFoldedPath(backup.texts);

    // Every playlist number in the backup is collected, by int so the plan lists them in numeric
    // order. A number counts as changed when either of its two files differs from the card.
    std::map<int, QString> numbers;
    QSet<int> changedNumbers;
    for (auto it = backup.texts.cbegin(); it != backup.texts.cend(); ++it) {
        const auto part = playlistPart(it.key());
        const auto there = onCard.constFind(it.key().toCaseFolded());
        const bool same = there != onCard.cend() && *there == it.value();
        if (part) {
            numbers.emplace(part->number.toInt(), part->number);
            if (!same)
                changedNumbers.insert(part->number.toInt());
        } else if (!same) {
            plan.filesChanged << it.key();
        }
    }
    for (const auto& [n, number] : numbers) {
        if (!changedNumbers.contains(n))
            continue;
        (onCard.contains(card::playlistFile(number).toCaseFolded()) ? plan.playlistsChanged
                                                                    : plan.playlistsAdded)
            << number;
    }
    // Card files the backup holds under any case were handled above. A card playlist is listed as
    // removed only if its number is absent from the backup. Other card text files are removed only
    // in identical mode.
    for (auto it = current.value.cbegin(); it != current.value.cend(); ++it) {
        if (inBackup.contains(it.key().toCaseFolded()))
            continue;
        if (const auto part = playlistPart(it.key())) {
            if (!part->nameFile && !numbers.count(part->number.toInt()))
                plan.playlistsRemoved << part->number;
        } else if (identical) {
            plan.filesRemoved << it.key();
        }
    }

    const auto folder = card::CardFolder::read(root);
    if (!folder.ok())
        return {{}, folder.error};
    QSet<QString> backedUp;
    for (const ManifestFile& file : backup.manifest.files) {
        if (!file.music)
            continue;
        backedUp.insert(file.path.toCaseFolded());
        const auto found = folder.value.findFile(file.path);
        if (!found)
            plan.musicMissing << file.path;
        else if (QFile(folder.value.path() + *found).size() != file.size ||
                 fileSha(folder.value.path() + *found) != file.sha256)
            plan.musicDifferent << file.path;
    }
    // A backup without music says nothing about the card's music: identical never empties it.
    const bool hasMusic = !backedUp.isEmpty();
    const auto library = card::listLibrary(root);
    if (!library.ok())
        return {{}, library.error};
    for (const QString& name : library.value)
        if (hasMusic && !backedUp.contains(name.toCaseFolded()))
            (identical ? plan.musicRemoved : plan.musicLeft) << name;
    return {plan, std::nullopt};
}

// Only the plan's music lists and file removals are used here. Text and playlist deletion are
// worked out again from backup.texts.
card::CardStatus applyRestore(const QString& root, const BackupContents& backup, const RestorePlan& plan,
                              const drives::CopyHooks& hooks) {
    // Music first, so that no playlist written here names a track still on its way.
    QList<drives::CopyJob> jobs;
    const auto folder = card::CardFolder::read(root);
    if (!folder.ok())
        return folder.error;
    for (const QStringList* names : {&plan.musicMissing, &plan.musicDifferent}) {
        for (const QString& name : *names) {
            const auto found = folder.value.findFile(name);
            // The job records whether the track exists on the card and, when it does, the card's
            // own spelling if it differs from the backup's name.
            jobs << drives::CopyJob(backup.music.value(name), name, found.has_value(),
                                    found && *found != name ? *found : QString());
        }
    }
    if (!jobs.isEmpty()) {
        const drives::CopyResult copied = drives::copyToCard(root, jobs, hooks);
        if (!copied.ok())
            return card::CardError{card::normalizedRoot(root), copied.message};
    }
    // Stops at the first failure, so the music may already be copied when the text fails.
    if (auto error = writeTextFiles(root, backup.texts))
        return error;
    if (auto error = removePlaylistsNotIn(root, backup.texts))
        return error;
    for (const QStringList* names : {&plan.filesRemoved, &plan.musicRemoved}) {
        for (const QString& name : *names) {
            // A file that can no longer be found is skipped. Only a failed delete is an error.
            const auto path = card::resolveFile(root, name);
            if (path && !QFile::remove(*path))
                return card::CardError{*path, u"The file cannot be removed"_s};
        }
    }
    return std::nullopt;
}

} // namespace backup
