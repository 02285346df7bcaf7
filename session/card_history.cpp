/*
 * Compares the chosen card's snapshots with its text files as they are now, and restores one
 * through the session. reload must run first: it fills the root, the snapshot list and the current
 * files that files, compare and playlistsChanged read. Paths are matched against the card without
 * regard to case.
 */
#include "session/card_history.h"

#include "session/card_session.h"

#include "card/card_formats.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace session {

namespace {

// Playlists in number order, then the library file, then settings files by name.
int fileOrder(const QString& path) {
    // A playlist's file and its name file get neighbouring keys: number 3 gives 6 and 7. Other
    // paths get 100 with a slash and 200 without.
    if (const auto part = backup::playlistPart(path))
        return part->number.toInt() * 2 + (part->nameFile ? 1 : 0);
    return path.contains(u'/') ? 100 : 200;
}

// Linear, case-insensitive lookup; the first match in map order wins.
std::optional<QByteArray> foldedValue(const backup::TextFiles& files, const QString& path) {
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (it.key().compare(path, Qt::CaseInsensitive) == 0)
            return it.value();
    return std::nullopt;
}

} // namespace

QString CardHistory::FileRow::text() const {
    switch (state) {
    case FileState::Same:
        return path + u" (as on the card now)"_s;
    case FileState::Changed:
        return path + u" (changed since)"_s;
    case FileState::NotOnCardNow:
        return path + u" (not on the card now)"_s;
    case FileState::AddedSince:
        return path + u" (added since)"_s;
    }
    return path;
}

CardHistory::CardHistory(CardSession& session, backup::History history)
    : m_session(session), m_history(std::move(history)) {}

void CardHistory::reload() {
    m_root = m_session.root();
    m_snapshots.clear();
    m_now.clear();
    // Cleared first, so without a chosen card every list stays empty and each index is out of
    // range.
    if (m_root.isEmpty())
        return;
    m_snapshots = m_history.snapshots(m_root);
    // Reversed, and every index passed to the other methods counts into this order.
    std::reverse(m_snapshots.begin(), m_snapshots.end());
    m_now = backup::readTextFiles(m_root).value;
}

std::optional<QByteArray> CardHistory::thenBytes(int index, const QString& path) const {
    if (index < 0 || index >= m_snapshots.size())
        return std::nullopt;
    return m_history.fileBytes(m_root, m_snapshots[index], path);
}

QList<CardHistory::FileRow> CardHistory::files(int index) const {
    QList<FileRow> rows;
    if (index < 0 || index >= m_snapshots.size())
        return rows;
    const backup::FileHashes& then = m_snapshots[index].files;
    for (auto it = then.cbegin(); it != then.cend(); ++it) {
        // A file's state comes from hashing today's bytes and comparing with the hash the snapshot
        // stored.
        const auto now = foldedValue(m_now, it.key());
        rows.append({it.key(), !now                                    ? FileState::NotOnCardNow
                               : backup::sha256Hex(*now) == it.value() ? FileState::Same
                                                                       : FileState::Changed});
    }
    // Files on the card now that the snapshot lacks, under any case, are added since.
    for (auto it = m_now.cbegin(); it != m_now.cend(); ++it)
        if (std::none_of(then.keyBegin(), then.keyEnd(),
                         [&](const QString& p) { return p.compare(it.key(), Qt::CaseInsensitive) == 0; }))
            rows.append({it.key(), FileState::AddedSince});
    // On an equal order key, paths are compared without case; stable_sort keeps rows with equal
    // keys as appended.
    std::stable_sort(rows.begin(), rows.end(), [](const FileRow& a, const FileRow& b) {
        const int x = fileOrder(a.path), y = fileOrder(b.path);
        return x != y ? x < y : a.path.compare(b.path, Qt::CaseInsensitive) < 0;
    });
    return rows;
}

QList<backup::ComparedLine> CardHistory::compare(int index, const QString& path) const {
    // A file missing on either side is compared as empty bytes.
    return backup::compareText(thenBytes(index, path).value_or(QByteArray()),
                               foldedValue(m_now, path).value_or(QByteArray()));
}

QStringList CardHistory::playlistsChanged(int index, const QString& path) const {
    QStringList numbers;
    if (index < 0 || index >= m_snapshots.size())
        return numbers;
    const auto part = path.isEmpty() ? std::nullopt : backup::playlistPart(path);
    // A single file that is no playlist file changes no playlist.
    if (!path.isEmpty() && !part)
        return numbers;
    auto consider = [&](const QString& file, const std::optional<QByteArray>& then) {
        const auto p = backup::playlistPart(file);
        if (!p || (part && p->number != part->number) || numbers.contains(p->number))
            return;
        // Comparing the optionals counts a file present on one side only as changed; each number
        // is listed once.
        if (then != foldedValue(m_now, file))
            numbers << p->number;
    };
    // With a path, only files of that path's playlist number pass, so the file and its pair are
    // both checked.
    for (auto it = m_snapshots[index].files.cbegin(); it != m_snapshots[index].files.cend(); ++it)
        consider(it.key(), thenBytes(index, it.key()));
    // A whole snapshot deletes the playlists it did not hold.
    if (path.isEmpty())
        for (auto it = m_now.cbegin(); it != m_now.cend(); ++it)
            if (const auto p = backup::playlistPart(it.key()); p && !p->nameFile)
                if (!foldedValue(m_snapshots[index].files, card::playlistFile(p->number)) &&
                    !numbers.contains(p->number))
                    numbers << p->number;
    return numbers;
}

card::CardStatus CardHistory::restore(int index, const QString& path) {
    if (index < 0 || index >= m_snapshots.size())
        return card::CardError{m_root, u"No version of the card is chosen"_s};
    // A copy: reload below replaces m_snapshots.
    const backup::Snapshot snapshot = m_snapshots[index];
    const card::CardStatus result = m_session.restoreCard([&](const QString& root) {
        return path.isEmpty() ? m_history.restoreSnapshot(root, snapshot)
                              : m_history.restoreFile(root, snapshot, path);
    });
    // Runs whether the restore succeeded or failed, so the lists show the card as it now is.
    reload();
    return result;
}

} // namespace session
