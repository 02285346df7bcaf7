#pragma once
// Copies files into a card's root so that no card file is ever half there: each file is written
// under a hidden temporary name, flushed, renamed into place, then read back and compared.

#include "card/name_plan.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace drives {

// Temporaries of ours in a card root start with this; the library never lists dot-names.
inline constexpr char kTemporaryPrefix[] = ".veltrio-copy-";

struct CopyJob {
    CopyJob() = default;
    CopyJob(QString sourcePath, QString name, bool mayReplace = false, QString replacedName = {})
        : source(std::move(sourcePath)), targetName(std::move(name)), replace(mayReplace),
          replaces(std::move(replacedName)) {}

    QString source;       // path of the file to copy
    QString targetName;   // a plain name in the card root; anything else is refused
    bool replace = false; // may take the place of a file already there
    QString replaces;     // that file's name on the card when its letter case differs
};

// The files a plan copies, in the library's order of their card names.
QList<CopyJob> copyJobs(const card::NamePlan& plan, const QList<card::NameSource>& sources);

enum class CopyStop {
    None,      // every job was tried
    Cancelled, // the user cancelled
    CardFull,  // no room left on the card (or the file is too large for it)
    CardGone,  // the card was taken out or stopped answering
    CardError, // the card refused writing (read-only, not a folder, ...)
};

struct CopyFileResult {
    QString targetName;
    bool ok = false;
    QString reason; // user-readable when not ok
};

struct CopyResult {
    QList<CopyFileResult> files; // the jobs tried, in order
    CopyStop stop = CopyStop::None;
    QString message;      // user-readable summary
    int staleRemoved = 0; // temporaries of an earlier, interrupted copy that were removed
    bool ok() const;      // every job done and verified
};

struct CopyProgress {
    int file = 0; // index of the job being copied
    int files = 0;
    QString targetName;
    qint64 bytesDone = 0; // bytes written to the card so far
    qint64 bytesTotal = 0;
    qint64 msLeft = -1; // estimate, including reading back; -1 while unknown
};

// The steps of one file, in order, for observers that want to see them (tests, logs).
enum class CopyStep { Started, Chunk, Written, Synced, Renamed, Verified };

struct CopyHooks {
    std::function<void(const CopyProgress&)> progress;
    std::function<void(CopyStep, const QString& targetName)> step;
    const std::atomic_bool* cancel = nullptr;
};

// Removes temporaries of ours that no running copy holds; returns how many.
int removeStaleTemporaries(const QString& cardRoot);

// Copies the jobs in the given order, blocking; removes stale temporaries first. A file that
// cannot be read or fails its comparison is reported and the others go on; a full, missing or
// read-only card stops the copy. No temporary stays behind, whatever happens.
CopyResult copyToCard(const QString& cardRoot, const QList<CopyJob>& jobs, const CopyHooks& hooks = {});

// copyToCard on a thread of its own, with signals for a window.
class CardCopy : public QObject {
    Q_OBJECT
public:
    explicit CardCopy(QObject* parent = nullptr);
    ~CardCopy() override; // cancels and waits

    // False when a copy is still running.
    bool start(const QString& cardRoot, const QList<CopyJob>& jobs);
    void cancel();
    bool isRunning() const;
    CopyResult result() const { return m_result; }

signals:
    void fileStarted(int index, int count, const QString& targetName);
    // At most about ten times a second, and once when every byte is written.
    void progress(qint64 bytesDone, qint64 bytesTotal, qint64 msLeft);
    void finished(); // result() holds the outcome

private:
    QThread* m_thread = nullptr;
    std::atomic_bool m_cancel{false};
    CopyResult m_result;
};

} // namespace drives
