/*
 * Turns two maps of card paths to hashes into the words of describeChanges and describeContents.
 * Paths that playlistPart recognises are grouped by playlist number into a list file and a name
 * file, and each number is compared as one playlist. Every other path is compared by hash alone
 * and named by its last path segment. File bytes are fetched through the BlobLoader only when a
 * playlist reaches a clause: its name files, and its list files when it is added or its list
 * changed.
 */
#include "backup/change_words.h"
#include "backup/text_files.h"

#include "card/card_formats.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <map>

using namespace Qt::StringLiterals;

namespace backup {

namespace {

// The two paths of one playlist; name is empty when the playlist has no name file.
struct PlaylistFiles {
    QString list; // paths as named on the card; empty when missing
    QString name;
};

// plural(1, "entry", "entries") gives "1 entry"; plural(3, …) gives "3 entries"; zero also takes
// the plural form.
QString plural(qsizetype n, const QString& one, const QString& many) {
    return QString::number(n) + u' ' + (n == 1 ? one : many);
}

// Without a name file the playlist is called "Program #" plus the number as written in its path,
// such as "Program #3"; load is then not called.
QString playlistName(const FileHashes& files, const PlaylistFiles& paths, const QString& number,
                     const BlobLoader& load) {
    if (!paths.name.isEmpty())
        return card::parseNameFile(load(files.value(paths.name)));
    return u"Program #"_s + number;
}

// An empty path, meaning no list file in this state, gives no entries without calling load.
QList<card::PlaylistEntry> entries(const FileHashes& files, const QString& path, const BlobLoader& load) {
    return path.isEmpty() ? QList<card::PlaylistEntry>{} : card::parsePlaylist(load(files.value(path)));
}

// Entries by track: added and removed count tracks gained and lost (a track twice counts twice);
// changed counts tracks kept whose settings in the playlist differ; otherwise a new order is said.
QStringList entryChanges(const QList<card::PlaylistEntry>& before, const QList<card::PlaylistEntry>& after) {
    // Each track maps to its entries' setting strings in playlist order, so a track's settings are
    // compared by position. For example, before [A:x, B:y] and after [A:x, A:z]: A gains one
    // (added 1), its first strings match (changed 0), and B loses one (removed 1), giving "1 entry
    // added, 1 entry removed".
    std::map<QString, QStringList> was, now;
    for (const auto& e : before)
        was[e.fileName].append(e.advString);
    for (const auto& e : after)
        now[e.fileName].append(e.advString);
    qsizetype added = 0, removed = 0, changed = 0;
    for (const auto& [track, strings] : now) {
        const QStringList old = was.count(track) ? was.at(track) : QStringList{};
        added += qMax<qsizetype>(0, strings.size() - old.size());
        for (qsizetype i = 0; i < qMin(strings.size(), old.size()); ++i)
            changed += strings[i] != old[i] ? 1 : 0;
    }
    for (const auto& [track, strings] : was) {
        const qsizetype kept = now.count(track) ? now.at(track).size() : 0;
        removed += qMax<qsizetype>(0, strings.size() - kept);
    }
    QStringList words;
    if (added)
        words << plural(added, u"entry added"_s, u"entries added"_s);
    if (removed)
        words << plural(removed, u"entry removed"_s, u"entries removed"_s);
    if (changed)
        words << plural(changed, u"entry changed"_s, u"entries changed"_s);
    // Reached with no counts only when the same entries come in another order, such as [A, B]
    // becoming [B, A].
    if (words.isEmpty() && before != after)
        words << u"entries reordered"_s;
    return words;
}

// Slots are keyed by the number's integer value, so paths whose numbers parse alike share a slot.
// The text kept is the last one met in the map's key order. The paths' hashes are not looked at
// here.
std::map<int, std::pair<QString, PlaylistFiles>> playlists(const FileHashes& files) {
    std::map<int, std::pair<QString, PlaylistFiles>> found;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (const auto part = playlistPart(it.key())) {
            auto& slot = found[part->number.toInt()];
            slot.first = part->number;
            (part->nameFile ? slot.second.name : slot.second.list) = it.key();
        }
    }
    return found;
}

} // namespace

// For each playlist number in either state, in numeric order, at most one clause is made. A list
// file appearing or vanishing is "added" or "removed". Otherwise a renaming and the entry counts
// are joined after a colon. The other files follow in case-insensitive path order.
QString describeChanges(const FileHashes& before, const FileHashes& after, const BlobLoader& load) {
    QStringList clauses;
    const auto oldLists = playlists(before);
    const auto newLists = playlists(after);
    QSet<int> numbers;
    for (const auto& [n, _] : oldLists)
        numbers.insert(n);
    for (const auto& [n, _] : newLists)
        numbers.insert(n);
    QList<int> ordered(numbers.begin(), numbers.end());
    std::sort(ordered.begin(), ordered.end());
    for (int n : ordered) {
        // A playlist counts as present only with its list file; a lone name file does not.
        const bool had = oldLists.count(n) && !oldLists.at(n).second.list.isEmpty();
        const bool has = newLists.count(n) && !newLists.at(n).second.list.isEmpty();
        const PlaylistFiles was = oldLists.count(n) ? oldLists.at(n).second : PlaylistFiles{};
        const PlaylistFiles now = newLists.count(n) ? newLists.at(n).second : PlaylistFiles{};
        // The number as written in the new state is preferred, so the heading matches what the
        // card now holds.
        const QString number = newLists.count(n) ? newLists.at(n).first : oldLists.at(n).first;
        // value() of a missing or empty path is an empty array, so a file that is absent on both
        // sides compares equal.
        if (before.value(was.list) == after.value(now.list) &&
            before.value(was.name) == after.value(now.name) && had == has &&
            was.name.isEmpty() == now.name.isEmpty())
            continue;
        const QString oldName = playlistName(before, was, number, load);
        const QString newName = playlistName(after, now, number, load);
        // A playlist that still exists is headed by its new name; a removed one by its old name.
        const QString head = u"Playlist %1 \"%2\""_s.arg(number, has ? newName : oldName);
        if (!had && has) {
            clauses << head + u" added ("_s +
                           plural(entries(after, now.list, load).size(), u"entry"_s, u"entries"_s) + u')';
            continue;
        }
        if (had && !has) {
            clauses << head + u" removed"_s;
            continue;
        }
        QStringList words;
        if (oldName != newName)
            words << u"renamed from \"%1\""_s.arg(oldName);
        // Reached with neither had nor has only when a name file alone changed; that gives
        // "renamed from" or, failing that, "changed".
        if (had && before.value(was.list) != after.value(now.list))
            words << entryChanges(entries(before, was.list, load), entries(after, now.list, load));
        if (words.isEmpty())
            words << u"changed"_s;
        clauses << head + u": "_s + words.join(u", "_s);
    }

    auto fileName = [](const QString& path) { return path.section(u'/', -1); };
    QSet<QString> paths;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        paths.insert(it.key());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        paths.insert(it.key());
    QStringList others(paths.begin(), paths.end());
    others.sort(Qt::CaseInsensitive);
    for (const QString& path : others) {
        // Playlist files were described above. A path present on one side only has hashes that
        // differ, so it is reported.
        if (playlistPart(path) || before.value(path) == after.value(path))
            continue;
        const QString what =
            path.compare(card::libraryFile(), Qt::CaseInsensitive) == 0 ? u"library file"_s : fileName(path);
        clauses << what + (!before.contains(path)  ? u" added"_s
                           : !after.contains(path) ? u" removed"_s
                                                   : u" changed"_s);
    }
    return clauses.isEmpty() ? u"no change"_s : clauses.join(u"; "_s);
}

// Only list files count as playlists. Top-level paths that are not playlist parts count as
// settings files, and deeper non-playlist paths are not counted.
QString describeContents(const FileHashes& files) {
    qsizetype lists = 0, settings = 0;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (const auto part = playlistPart(it.key()))
            lists += part->nameFile ? 0 : 1;
        else if (!it.key().contains(u'/'))
            ++settings;
    }
    return plural(lists, u"playlist"_s, u"playlists"_s) + u", "_s +
           plural(settings, u"track settings file"_s, u"track settings files"_s);
}

} // namespace backup
