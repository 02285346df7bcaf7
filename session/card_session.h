#pragma once
// The card being set up: the root the user chose (typed text is not a choice), the one listing of
// it everyone reads, which card that is, the library and the playlist being edited, and the
// scanner that tells track lengths. Windows show it and ask it; they keep no copy of their own.

#include "card/card_error.h"
#include "card/card_folder.h"
#include "check/card_check.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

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
class PlaylistModel;

class CardSession : public QObject {
    Q_OBJECT
public:
    using IdentityReader = std::function<QString(const QString& root)>;

    explicit CardSession(QObject* parent = nullptr);
    ~CardSession() override;

    // The chosen card root; empty while none is chosen.
    QString root() const { return m_root; }
    // Chooses root (again, when it is the same) and lists its library afresh.
    card::CardStatus choose(const QString& root);
    // Lists the chosen root's library and writes the library file; a failure keeps the names read
    // before it and leaves the library file alone.
    card::CardStatus listLibrary();
    // Writes the library file from the library; nothing when it is empty.
    card::CardStatus saveLibraryFile() const;

    // The root's listing with its look-ups, read once per listing of the library when first
    // needed; empty before a root is chosen.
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
    // MP3 files the library leaves out, and why ("" when none).
    QString libraryNote() const { return m_libraryNote; }

    media::TrackScanner* scanner();
    std::shared_ptr<media::TrackScanCache> scanCache() const { return m_scanCache; }
    // A track's length from the scans everyone shares, scanning it here when none is stored.
    std::optional<qint64> lengthOf(const QString& path) const;

    // The preview's player, when the window has one (null otherwise).
    media::Player* player() const { return m_player; }
    void setPlayer(media::Player* player) { m_player = player; }

    // Tells the window's status bar what was just done.
    void showStatus(const QString& text) { emit statusMessage(text); }

signals:
    void rootChanged(const QString& root);
    void libraryListed();
    // The library's own findings and settings marks are in (they are read after each listing).
    void libraryMarked();
    void libraryNoteChanged(const QString& note);
    // A line telling what was just done, for the window's status bar.
    void statusMessage(const QString& text);

private:
    void markLibrary();
    void marked();
    void scanned(const QString& path, const media::TrackScan& scan);

    QString m_root;
    QString m_identity;
    mutable std::optional<card::CardFolder> m_folder;
    IdentityReader m_readIdentity;
    LibraryModel* m_library;
    PlaylistModel* m_playlist;
    QString m_libraryNote;
    QFutureWatcher<check::LibraryCheck>* m_marks;
    int m_listing = 0; // marks of an earlier listing are dropped
    std::shared_ptr<media::TrackScanCache> m_scanCache;
    media::TrackScanner* m_scanner = nullptr;
    media::Player* m_player = nullptr;
};

} // namespace session
