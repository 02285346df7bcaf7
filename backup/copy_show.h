#pragma once
// The same show on several cards: what copying one card's show (music, playlists, settings files,
// the library file) onto another would copy, replace and remove, whether it fits, and the copy
// itself. Music goes through the verified copy, text through the card core's atomic writers, the
// music first so that no playlist names a track still on its way.

#include "backup/text_files.h"

#include "card/card_error.h"
#include "drives/card_copy.h"

#include <QMutex>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>

class QThread;

namespace backup {

// The room left on the card at root in bytes; -1 when unknown. Tests stand in a full card.
using FreeSpace = std::function<qint64(const QString& root)>;
qint64 systemFreeSpace(const QString& root);

struct CopyShowPlan {
    QString source, target; // card roots ending in '/'
    bool identical = false;
    QStringList musicCopied, musicReplaced, musicRemoved;           // card names
    QStringList playlistsAdded, playlistsChanged, playlistsRemoved; // numbers
    QStringList filesChanged, filesRemoved;                         // settings files and the library file
    qint64 bytesToCopy = 0;                                         // music bytes written
    qint64 bytesNeeded = 0;                                         // room the copy takes at its fullest
    qint64 bytesFree = -1;
    QString problem; // non-empty: this card cannot take the show, and nothing is written to it
    bool changesNothing() const;
    QStringList lines() const; // one line per change
    QString summary() const;   // one line for the card
};

// Compares the two cards; identical also plans removing what the source does not hold.
CopyShowPlan planShowCopy(const QString& source, const QString& target, bool identical,
                          const FreeSpace& freeSpace = systemFreeSpace);

struct CopyShowReport {
    QString target;
    bool ok = false;
    QString message; // one line: what was done, or why not and what the card still holds
    QString snapshotError;
};

// Carries out a plan: a history snapshot of the target first (when history is given), then the
// music, the text files, and what identical removes. Stops at the first failure; the target's
// files are then each old or new, and a playlist's two files both old or both new.
CopyShowReport copyShow(const CopyShowPlan& plan, const drives::CopyHooks& hooks = {},
                        const std::function<QString(const QString& root)>& snapshot = {});

// The snapshot the program's writers take, for copyShow.
QString snapshotInHistory(const QString& root);

// Copies one show to cards one after another on a thread of its own; cards added while it runs
// join the queue. Progress counts the music of every card planned so far.
class ShowCopier : public QObject {
    Q_OBJECT
public:
    explicit ShowCopier(QString source, QObject* parent = nullptr);
    ~ShowCopier() override; // cancels and waits

    void setIdentical(bool identical) { m_identical = identical; }
    void setFreeSpace(FreeSpace freeSpace) { m_freeSpace = std::move(freeSpace); }
    void setSnapshot(std::function<QString(const QString&)> snapshot) { m_snapshot = std::move(snapshot); }
    void setHooks(drives::CopyHooks hooks) { m_hooks = std::move(hooks); }

    // Queues a card; false when it is the source, or already queued or done.
    bool add(const QString& target);
    void cancel();
    bool isRunning() const;

signals:
    void cardStarted(const QString& target);
    void cardPlanned(const backup::CopyShowPlan& plan);
    void progress(qint64 bytesDone, qint64 bytesTotal);
    void cardFinished(const backup::CopyShowReport& report);
    void finished(); // the queue is empty

private:
    void run();
    QString m_source;
    bool m_identical = false;
    FreeSpace m_freeSpace = systemFreeSpace;
    std::function<QString(const QString&)> m_snapshot = snapshotInHistory;
    drives::CopyHooks m_hooks;
    mutable QMutex m_mutex;
    QStringList m_queue, m_seen;
    bool m_running = false;
    QThread* m_thread = nullptr;
    std::atomic_bool m_cancel{false};
    qint64 m_bytesDone = 0, m_bytesTotal = 0;
};

} // namespace backup
