#pragma once
// The chosen card's history for the history window: its snapshots newest first, the files of one
// snapshot beside the card as it is now, and putting a version back through the session (the
// history keeps the card as it is first; the library and the playlist being edited follow).

#include "backup/compare_text.h"
#include "backup/history.h"
#include "backup/text_files.h"

#include "card/card_error.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace session {

class CardSession;

class CardHistory {
public:
    // history: where the card histories are kept (the user's data folder unless a test says).
    explicit CardHistory(CardSession& session, backup::History history = backup::History());

    // Reads the chosen card's snapshots again; the card's text files as they are now with them.
    void reload();
    const QList<backup::Snapshot>& snapshots() const { return m_snapshots; } // newest first
    const backup::TextFiles& cardNow() const { return m_now; }

    enum class FileState { Same, Changed, NotOnCardNow, AddedSince };
    struct FileRow {
        QString path; // card-relative
        FileState state = FileState::Same;
        QString text() const; // "Programs/Program3.txt (changed since)"
    };
    // The files of snapshot index, then those on the card now that it did not hold; playlists first.
    QList<FileRow> files(int index) const;
    // A file of snapshot index then, beside the card's file now.
    QList<backup::ComparedLine> compare(int index, const QString& path) const;

    // The playlist numbers a restore of snapshot index would change on the card (path empty: the
    // whole snapshot, else that file with its pair).
    QStringList playlistsChanged(int index, const QString& path) const;
    // Puts that version back (path empty: the whole snapshot). Reloads afterwards.
    card::CardStatus restore(int index, const QString& path);

private:
    std::optional<QByteArray> thenBytes(int index, const QString& path) const;
    CardSession& m_session;
    backup::History m_history;
    QString m_root;
    QList<backup::Snapshot> m_snapshots;
    backup::TextFiles m_now;
};

} // namespace session
