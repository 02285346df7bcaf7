#pragma once
// Copies files into a card's root so that no card file is ever half there and no file is ever
// replaced by a bad copy: each file is written under a hidden temporary name, flushed, read back
// and compared with its source, and only then renamed into place.

#include "card/name_plan.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <sys/types.h>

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
    // Changes the file's bytes on their way to the card (levelling an MP3's gain); returns why it
    // cannot, or an empty text. The source is only read; the copy is checked against the changed
    // bytes. The whole file is held in memory for it.
    std::function<QString(QByteArray& bytes)> transform;
};

// The files a plan copies, in the library's order of their card names.
QList<CopyJob> copyJobs(const card::NamePlan& plan, const QList<card::NameSource>& sources);

enum class CopyStop {
    None,      // every job was tried
    Cancelled, // the user cancelled
    CardFull,  // no room left on the card (or the file is too large for it)
    CardGone,  // the card was taken out or stopped answering
    CardError, // the card refused writing (read-only, not a folder, ...)
    LostData,  // what was written read back differently: the card is damaged or not as large as it says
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

// The steps of one file, for observers that want to see them (tests, logs). In order: Started,
// Chunk for each piece written, Written, Synced, Verified (the temporary read back), Renamed.
enum class CopyStep { Started, Chunk, Written, Synced, Renamed, Verified };

// What the copy asks of the card, so a test can stand in a card that loses or refuses data.
// Empty members are the system calls.
struct CardIo {
    std::function<ssize_t(int fd, const char* data, size_t size)> write;
    std::function<int(int fd)> sync;                                  // of the file and of the folder
    std::function<ssize_t(int fd, char* data, size_t size)> readBack; // reading the copy back
};

struct CopyHooks {
    std::function<void(const CopyProgress&)> progress;
    std::function<void(CopyStep, const QString& targetName)> step;
    const std::atomic_bool* cancel = nullptr;
    CardIo io;
};

// Removes temporaries of ours that no running copy holds; returns how many.
int removeStaleTemporaries(const QString& cardRoot);

// Copies the jobs in the given order, blocking; removes stale temporaries first. A file that
// cannot be read or changes while it is copied is reported and the others go on; a full, missing,
// read-only card or one that loses data stops the copy. A file to be replaced stays as it was
// unless its new copy was read back whole. No temporary stays behind, whatever happens; a source
// that never answers is left behind once cancel is raised.
CopyResult copyToCard(const QString& cardRoot, const QList<CopyJob>& jobs, const CopyHooks& hooks = {});

// copyToCard on a thread of its own, with signals for a window.
class CardCopy : public QObject {
    Q_OBJECT
public:
    explicit CardCopy(QObject* parent = nullptr);
    ~CardCopy() override; // cancels and waits for the card's side, never for a source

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
