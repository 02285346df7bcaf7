#pragma once
// The card being set up: the root the user chose (typed text is not a choice), the one listing of
// it everyone reads, which card that is, the library and the playlist being edited, and the
// scanner that tells track lengths. Windows show it and ask it; they keep no copy of their own.

#include "backup/history.h"
#include "card/card_error.h"
#include "card/card_folder.h"
#include "check/card_check.h"

#include <QFutureWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace media {
class Player;
class TrackScanner;
class TrackScanCache;
struct TrackScan;
} // namespace media

namespace session {

class LibraryModel;
class PlaylistLoudness;
class PlaylistModel;

class CardSession : public QObject {
    Q_OBJECT
public:
    using IdentityReader = std::function<QString(const QString& root)>;

    explicit CardSession(QObject* parent = nullptr);
    ~CardSession() override;

    // The chosen card root; empty while none is chosen.
    QString root() const { return m_root; }
    // Chooses root (again, when it is the same) and lists its library afresh. A card chosen anew
    // is kept in its history as found.
    card::CardStatus choose(const QString& root);
    // Lists the chosen root's library and writes the library file; a failure keeps the names read
    // before it and leaves the library file alone.
    card::CardStatus listLibrary();
    // Writes the library file from the library; nothing when it is empty.
    card::CardStatus saveLibraryFile();

    // Every write of the program to a card goes through here: the card's history on the computer
    // keeps its text files as they are before write runs on the chosen root (changes made
    // elsewhere) and after it (what the program changed), each only when they changed since the
    // last time.
    card::CardStatus writeCard(const std::function<card::CardStatus(const QString& root)>& write);
    // The history of the card at root (the chosen one, or another the program is about to write
    // to). When the data folder cannot be written, the status bar says so once and work goes on.
    void keepHistory(const QString& root);
    // A restore of the chosen card through writeCard; afterwards the library is listed afresh and
    // the playlist being edited, when the restore changed its files, is opened again (one step
    // that Undo takes back, so unsaved edits are not lost).
    card::CardStatus restoreCard(const std::function<card::CardStatus(const QString& root)>& write);
    // restoreCard in two halves, for a restore that runs on a thread of its own in between.
    struct RestoreMark {
        QString number;         // the playlist being edited
        QByteArray playlistNow; // its files on the card before the restore
    };
    RestoreMark beforeRestore();
    void afterRestore(const RestoreMark& mark);

    // The root's listing with its look-ups: the one the library was listed from (read again when
    // first needed after a listing that failed or changed the root); empty before a root is chosen.
    const card::CardFolder& folder() const;
    // The full path of the card file of that name (any letter case), from the listing.
    QString pathOf(const QString& name) const;

    // Which card the root is on, as read at the last listing.
    QString identity() const { return m_identity; }
    void setIdentityReader(IdentityReader reader) { m_readIdentity = std::move(reader); }
    // The mounts changed: when another card sits at the root now, it is listed afresh. True then.
    bool mountsChanged();
    // The card at the root was away and is there again: whichever card it is, list it afresh.
    void cardReturned();

    LibraryModel* library() const { return m_library; }
    PlaylistModel* playlist() const { return m_playlist; }
    // Measures the loudness of the playlist's files for its jump marks, off the window's thread.
    PlaylistLoudness* playlistLoudness() const { return m_playlistLoudness; }
    // MP3 files the library leaves out, and why ("" when none).
    QString libraryNote() const { return m_libraryNote; }

    media::TrackScanner* scanner();
    std::shared_ptr<media::TrackScanCache> scanCache() const { return m_scanCache; }
    // A track's length from the scans everyone shares, scanning it here when none is stored.
    std::optional<qint64> lengthOf(const QString& path) const;

    // The preview's player, when the window has one (null otherwise).
    media::Player* player() const { return m_player; }
    void setPlayer(media::Player* player) { m_player = player; }

    // Tells the window's status bar what was just done (and, once, that the history is not kept).
    void showStatus(const QString& text);

signals:
    void rootChanged(const QString& root);
    void libraryListed();
    // The library's own findings and settings marks are in (they are read after each listing).
    void libraryMarked();
    void libraryNoteChanged(const QString& note);
    // A line telling what was just done, for the window's status bar.
    void statusMessage(const QString& text);

private:
    card::CardStatus saveLibraryFile(const card::CardFolder* listed); // null: read the root now
    void forgetListing();                                             // the listing and the paths found in it
    void markLibrary();
    void marked();
    void scanned(const QString& path, const media::TrackScan& scan);
    static backup::SnapshotOutcome snapshotOf(const QString& root);
    void settleHistory(); // waits for the snapshot of the card as found, if one is being taken
    void noteHistory(const backup::SnapshotOutcome& outcome);

    QString m_root;
    QString m_identity;
    mutable std::optional<card::CardFolder> m_folder;
    mutable QHash<QString, QString> m_paths; // pathOf's answers from m_folder
    struct Sorting {
        QStringList listed, sorted; // the last listing's names as read, and in library order
        QString language;
    } m_sorting;
    IdentityReader m_readIdentity;
    LibraryModel* m_library;
    PlaylistModel* m_playlist;
    QString m_libraryNote;
    QFutureWatcher<check::LibraryCheck>* m_marks;
    int m_listing = 0; // marks of an earlier listing are dropped
    std::shared_ptr<media::TrackScanCache> m_scanCache;
    media::TrackScanner* m_scanner = nullptr;
    PlaylistLoudness* m_playlistLoudness = nullptr;
    media::Player* m_player = nullptr;
    QString m_historyNote; // waiting for the next status line
    QThreadPool m_historyThread;
    QFuture<backup::SnapshotOutcome> m_foundSnapshot;
    bool m_historyNoted = false;
};

} // namespace session
