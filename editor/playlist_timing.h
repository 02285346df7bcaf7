#pragma once
// Times in the main window: the playlist's total length under it, each library file's length
// in its tool tip, the line that says what the preview plays and where, and auditioning a
// library file without adding it. Lengths come from the track scanner, off the window's thread.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

class QAbstractItemView;
class QAction;
class QLabel;
class QWidget;
namespace media {
struct TrackScan;
}
namespace session {
class CardSession;
}

class PlaylistTiming : public QObject {
    Q_OBJECT
public:
    // window: where its labels and messages belong (the window lays the labels out); library:
    // the view of the session's library, which gains the Preview action.
    PlaylistTiming(session::CardSession& session, QWidget* window, QAbstractItemView* library);

    QLabel* lblTotalTime = nullptr;
    QLabel* lblNowPlaying = nullptr;
    QAction* mnuCardPreview = nullptr;

    // "6 tracks, 21:45 (2 of unknown length)".
    static QString totalText(int tracks, qint64 knownMs, int unknown);
    // "21:45"; an hour or more as "7:13:16".
    static QString durationText(qint64 ms);
    // "Playing Curtain Call.mp3 — 0:12 / 3:24".
    static QString nowPlayingText(const QString& fileName, qint64 positionMs, qint64 lengthMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString pathOf(const QString& name) const;
    void libraryListed();
    void askLibraryLengths(); // a slice of the library per turn of the event loop
    void updateTotal();
    void updateNowPlaying();
    void scanned(const QString& path, const media::TrackScan& scan);
    void showLength(int row, const QString& path, const media::TrackScan& scan);
    void previewLibraryFile();

    session::CardSession& m_session;
    QWidget* m_window;
    QAbstractItemView* m_library;
    // Library rows of this listing by the scan key of their file, for tool tips as lengths arrive.
    QHash<QString, int> m_libraryItems;
    QSet<QString> m_asked; // playlist files whose scan was asked for, once each
    // Lengths of the playlist's files as this listing of the card found them, -1 for none: a
    // recount looks each file up once, not once per recount.
    QHash<QString, qint64> m_lengths;
    QTimer m_totalLater; // many results at once: one recount
    QTimer m_libraryLater;
    QElapsedTimer m_typed; // the last key typed into the library to find a name
    int m_nextLibraryRow = 0;
};
