/*
 * Copies a list of files into a card's root folder one at a time. Each file goes through a locked
 * temporary that is written, synced, read back and compared before it is renamed to its target
 * name. copyToCard opens the root, removes temporaries left by earlier copies whose lock is free,
 * and sizes the sources off the thread. It then drives one Copier through the jobs, turning each
 * Failure into either a per-file reason or a stop for the whole run. The Copier keeps one pair of
 * chunk buffers and one progress record across all jobs. CardCopy runs copyToCard on its own
 * thread and takes the result when that thread finishes.
 */
#include "drives/card_copy.h"

#include "card/card_files.h"
#include "drives/source_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace drives {

namespace {

// One mebibyte: the size of each read, write and compare step, and of both of Copier's buffers.
constexpr qsizetype kChunk = 1 << 20;

// A descriptor closed on every way out.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    // Closes any descriptor already held before taking the new one; a negative value means none is
    // held.
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Gives up ownership without closing; the caller must close the returned descriptor.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

QByteArray encoded(const QString& name) {
    return QFile::encodeName(name);
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The errors that mean the card has no room left; cardFailure maps them to CardFull.
bool isCardFull(int error) {
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

bool isCardGone(int error) {
    return error == EIO || error == ENODEV || error == ENXIO || error == ENOTCONN || error == ESHUTDOWN ||
           error == ESTALE;
}

// Where a failure leaves the copy: one file failed, or the whole card is lost for now.
struct Failure {
    // 0 when no errno lies behind the failure, as for a refused transform or a source that
    // changed.
    int error = 0;
    QString reason;
    // True ends the whole run; false fails only this file, and copying moves on to the next job.
    bool stopsAll = false;
    CopyStop stop = CopyStop::None;
};

// Every failure built here stops the run. A full card and a gone card get their own stop and plain
// reason. Other errors keep CardError and the text "what: system message", except EROFS, which
// keeps CardError but gets its own reason.
Failure cardFailure(int error, const QString& what) {
    Failure f{error, what + u": "_s + errorText(error), true, CopyStop::CardError};
    if (isCardFull(error)) {
        f.stop = CopyStop::CardFull;
        f.reason = u"The card is full."_s;
    } else if (isCardGone(error)) {
        f.stop = CopyStop::CardGone;
        f.reason = u"The card was taken out or stopped answering."_s;
    } else if (error == EROFS) {
        f.reason = u"The card is write-protected."_s;
    }
    return f;
}

// Free space short of what is still to write: some file systems (fusefat) say EPERM when full.
bool lacksRoom(int fd, qint64 stillToWrite) {
    struct statvfs vfs;
    // At least one byte is required, so with nothing left to write, a card with no free blocks
    // still counts as full. A failed fstatvfs answers false and leaves the EPERM as it was.
    return ::fstatvfs(fd, &vfs) == 0 &&
           qint64(vfs.f_bavail) * qint64(vfs.f_frsize) < qMax<qint64>(stillToWrite, 1);
}

Failure writeFailure(int error, int fd, qint64 stillToWrite, const QString& what) {
    // e.g. EPERM with 10 MB still to write and 4 MB free becomes ENOSPC and so CardFull; with
    // enough free space, EPERM stays a CardError.
    if (error == EPERM && lacksRoom(fd, stillToWrite))
        error = ENOSPC;
    return cardFailure(error, what);
}

bool sameStat(const struct stat& a, const struct stat& b) {
    // Size, modification time and change time must all match to the nanosecond; any difference
    // means the source was touched since it was opened.
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

QString changedWhileCopied(const CopyJob& job) {
    return u"%1 changed while it was copied."_s.arg(job.source);
}

Failure cancelledFailure() {
    return Failure{ECANCELED, u"Cancelled."_s, true, CopyStop::Cancelled};
}

// Cancellation stops the run. A source that is not a regular file, or cannot be read, fails only
// this file.
Failure sourceFailure(const SourceReader& source, SourceReader::Status status, const CopyJob& job) {
    switch (status) {
    case SourceReader::Status::Cancelled:
        return cancelledFailure();
    case SourceReader::Status::NotAFile:
        return Failure{0, u"%1 is not a regular file."_s.arg(job.source)};
    case SourceReader::Status::Ok:
    case SourceReader::Status::Failed:
        break;
    }
    return Failure{source.error(), u"%1 cannot be read: %2"_s.arg(job.source, errorText(source.error()))};
}

class Copier {
public:
    // Both buffers are allocated once, uninitialised, and reused for every job.
    Copier(int dirFd, const CopyHooks& hooks, qint64 total, int files)
        : m_dir(dirFd), m_hooks(hooks), m_buffer(kChunk, Qt::Uninitialized),
          m_check(kChunk, Qt::Uninitialized) {
        m_progress.bytesTotal = total;
        m_progress.files = files;
        m_clock.start();
    }

    // The cancel flag is optional; without one, the copy cannot be cancelled.
    bool cancelled() const { return m_hooks.cancel && m_hooks.cancel->load(); }

    // Empty on success.
    std::optional<Failure> copy(int index, const CopyJob& job) {
        m_progress.file = index;
        m_progress.targetName = job.targetName;
        step(CopyStep::Started, job.targetName);
        report();
        if (m_buffer.size() != kChunk) // left with a reader that was given up
            m_buffer = QByteArray(kChunk, Qt::Uninitialized);

        SourceReader source(m_hooks.cancel);
        if (const auto status = source.open(encoded(job.source)); status != SourceReader::Status::Ok)
            return sourceFailure(source, status, job);
        // This stat, taken at open, is the reference that afterCompare checks the source against.
        const struct stat before = source.stat();
        const qint64 expected = qint64(before.st_size);

        const QByteArray temp = temporaryName();
        // O_EXCL refuses an existing name and O_NOFOLLOW refuses a symlink, so the temporary is
        // always a new file created by this copy.
        Fd out(::openat(m_dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!out.ok())
            return writeFailure(errno, m_dir, expected, u"Writing the card"_s);
        ::flock(out.get(), LOCK_EX); // tells a later copy this temporary is still in use
        // Every failure from here until the rename closes the temporary and removes it, so a
        // failed job leaves no temporary behind.
        auto failed = [&](Failure f) {
            out.reset();
            ::unlinkat(m_dir, temp.constData(), 0);
            return f;
        };

        qint64 written = 0;
        QByteArray changed;
        // With a transform, the whole source is read into memory first and edited in place. A
        // non-empty return refuses the file and fails only this job.
        if (job.transform) {
            if (auto failure = readWhole(source, job, &changed))
                return failed(*failure);
            const QString refusal = job.transform(changed);
            if (!refusal.isEmpty())
                return failed(Failure{0, u"%1 cannot be changed: %2"_s.arg(job.source, refusal)});
        }
        // at only moves through the changed bytes; without a transform, the reader keeps its own
        // position.
        for (qsizetype at = 0;;) {
            if (cancelled())
                return failed(cancelledFailure());
            qsizetype n = 0;
            const char* data = m_buffer.constData();
            if (job.transform) {
                n = std::min(kChunk, changed.size() - at);
                data = changed.constData() + at;
                at += n;
            } else if (const auto status = source.read(m_buffer, &n); status != SourceReader::Status::Ok) {
                return failed(sourceFailure(source, status, job));
            }
            // A zero-length chunk marks the end of the data in both modes.
            if (n == 0)
                break;
            if (!writeFully(out.get(), data, n))
                return failed(writeFailure(errno, out.get(), expected - written, u"Writing the card"_s));
            written += n;
            // Written bytes count toward progress now; the same bytes count again when they are
            // read back.
            advance(n, 0);
            step(CopyStep::Chunk, job.targetName);
        }
        step(CopyStep::Written, job.targetName);
        // The data is synced before it is read back, so the comparison sees what reached the card.
        if (sync(out.get()) != 0)
            return failed(cardFailure(errno, u"Writing the card"_s));
        // Read back from the card itself, not from what the computer still holds in memory.
        ::posix_fadvise(out.get(), 0, 0, POSIX_FADV_DONTNEED);
        step(CopyStep::Synced, job.targetName);

        // The copy is compared while it is still the temporary: a file it replaces stays until then.
        if (auto mismatch = job.transform ? verifyChanged(source, temp, changed, before, job)
                                          : verify(source, temp, written, before, job))
            return failed(*mismatch);
        step(CopyStep::Verified, job.targetName);

        const QByteArray target = encoded(job.targetName);
        // A name that turned up meanwhile fails only this file. Any other rename error stops the
        // run.
        if (int error = rename(temp, target, job.replace))
            return failed(error == EEXIST
                              ? Failure{error, u"%1 appeared on the card meanwhile."_s.arg(job.targetName)}
                              : cardFailure(error, u"Naming the file on the card"_s));
        // Closing releases the lock; once renamed, the file is no longer a temporary for
        // removeStaleTemporaries to consider.
        out.reset();
        // The copy is whole and in place; should the folder not take it, it stays all the same,
        // since removing it now could leave the card with neither file.
        if (sync(m_dir) != 0 && errno != EINVAL)
            return cardFailure(errno, u"Writing the card's folder"_s);
        removeOtherCase(job);
        step(CopyStep::Renamed, job.targetName);
        return std::nullopt;
    }

    // A skipped job still adds its size to both the written and the verified totals, so progress
    // and the estimate stay measured against the full total.
    void skip(qint64 bytes) { advance(bytes, bytes); }

private:
    // e.g. process 4242 naming its third temporary gives kTemporaryPrefix followed by
    // "4242-3.tmp".
    QByteArray temporaryName() {
        return kTemporaryPrefix + QByteArray::number(qint64(::getpid())) + '-' +
               QByteArray::number(++m_serial) + ".tmp";
    }

    // Loops because write may take fewer bytes than asked. EINTR is retried; any other error
    // returns false with errno left for writeFailure. The io.write hook, when set, replaces the
    // system call.
    bool writeFully(int fd, const char* buffer, qsizetype size) {
        qsizetype done = 0;
        while (done < size) {
            const ssize_t n = m_hooks.io.write ? m_hooks.io.write(fd, buffer + done, size_t(size - done))
                                               : ::write(fd, buffer + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            done += n;
        }
        return true;
    }

    int sync(int fd) { return m_hooks.io.sync ? m_hooks.io.sync(fd) : ::fsync(fd); }

    // Fills the buffer unless the file ends first. Returns the count read, which is short only at
    // the end of the file, or -1 with errno set.
    ssize_t readBack(int fd, char* buffer, qsizetype size) {
        qsizetype done = 0;
        while (done < size) {
            const ssize_t n = m_hooks.io.readBack
                                  ? m_hooks.io.readBack(fd, buffer + done, size_t(size - done))
                                  : ::read(fd, buffer + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            done += n;
        }
        return done;
    }

    // 0 or errno.
    int rename(const QByteArray& from, const QByteArray& to, bool replace) {
        // Replacing is one rename, so the name holds the old file or the new one at every moment.
        if (replace)
            return ::renameat(m_dir, from.constData(), m_dir, to.constData()) == 0 ? 0 : errno;
        // Without replace, the rename must not overwrite: RENAME_NOREPLACE makes the kernel refuse
        // an existing name with EEXIST.
        if (::renameat2(m_dir, from.constData(), m_dir, to.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        // EINVAL or ENOSYS means the flag is not supported; any other error is returned as is.
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        // File systems without RENAME_NOREPLACE: test, then rename.
        struct stat st;
        // An existing entry, a symlink included, is reported as EEXIST, just as RENAME_NOREPLACE
        // would.
        if (::fstatat(m_dir, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return EEXIST;
        return ::renameat(m_dir, from.constData(), m_dir, to.constData()) == 0 ? 0 : errno;
    }

    // A folder that tells letter case apart keeps the replaced spelling beside the new file; a FAT
    // card replaced it with the rename. Only the folder's own listing tells which: inode numbers
    // do not (fusefat gives each spelling of one file its own), and on FAT removing the other
    // spelling would remove the new file.
    void removeOtherCase(const CopyJob& job) {
        // Acts only when replacing a different, plain spelling of the same name, e.g. target
        // "Song.mp3" replacing "song.mp3".
        if (!job.replace || job.replaces.isEmpty() || job.replaces == job.targetName ||
            !card::isPlainName(job.replaces) || job.replaces.toCaseFolded() != job.targetName.toCaseFolded())
            return;
        bool hasTarget = false, hasOld = false;
        for (const QString& name : listing()) {
            hasTarget = hasTarget || name == job.targetName;
            hasOld = hasOld || name == job.replaces;
        }
        // The old spelling is removed only when the listing shows both names, that is, when the
        // folder keeps case apart.
        if (hasTarget && hasOld && ::unlinkat(m_dir, encoded(job.replaces).constData(), 0) == 0)
            sync(m_dir);
    }

    QStringList listing() const {
        QStringList names;
        // dup gives fdopendir a descriptor of its own, because closedir closes whatever it was
        // given and m_dir must stay open. A failure yields an empty list, so removeOtherCase
        // leaves things alone.
        const int fd = ::dup(m_dir);
        DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            if (fd >= 0)
                ::close(fd);
            return names;
        }
        ::rewinddir(dir);
        while (const dirent* e = ::readdir(dir))
            names << QFile::decodeName(e->d_name);
        ::closedir(dir);
        return names;
    }

    // The whole source, for a job that changes it on the way.
    std::optional<Failure> readWhole(SourceReader& source, const CopyJob& job, QByteArray* whole) {
        // Reads until the reader gives a zero-length chunk, checking for cancellation before each
        // read.
        for (;;) {
            if (cancelled())
                return cancelledFailure();
            qsizetype n = 0;
            if (const auto status = source.read(m_buffer, &n); status != SourceReader::Status::Ok)
                return sourceFailure(source, status, job);
            if (n == 0)
                return std::nullopt;
            whole->append(m_buffer.constData(), n);
        }
    }

    // The copy against the changed bytes, and the source as it was when it was read.
    std::optional<Failure> verifyChanged(SourceReader& source, const QByteArray& temp,
                                         const QByteArray& changed, const struct stat& before,
                                         const CopyJob& job) {
        qsizetype at = 0;
        // Serves the changed bytes chunk by chunk and then an empty chunk, which compareBack
        // matches against the end of the file.
        const auto next = [&](const char** data, qsizetype* n) -> std::optional<Failure> {
            *data = changed.constData() + at;
            *n = std::min(kChunk, changed.size() - at);
            at += *n;
            return std::nullopt;
        };
        bool differs = false;
        if (auto failed = compareBack(temp, next, &differs))
            return failed;
        // wholeRead is true because the source was already read to its end before the transform.
        return afterCompare(source, before, job, differs, true);
    }

    // The copy against the source read again.
    std::optional<Failure> verify(SourceReader& source, const QByteArray& temp, qint64 size,
                                  const struct stat& before, const CopyJob& job) {
        // Rewinds so the source is read from its start a second time.
        if (const auto status = source.rewind(); status != SourceReader::Status::Ok)
            return sourceFailure(source, status, job);
        qint64 done = 0;
        const auto next = [&](const char** data, qsizetype* n) -> std::optional<Failure> {
            if (const auto status = source.read(m_buffer, n); status != SourceReader::Status::Ok)
                return sourceFailure(source, status, job);
            *data = m_buffer.constData();
            done += *n;
            return std::nullopt;
        };
        bool differs = false;
        if (auto failed = compareBack(temp, next, &differs))
            return failed;
        // A difference stops the compare early and leaves done short for that reason, so wholeRead
        // is taken as true then; otherwise the source must reach its stat size.
        return afterCompare(source, before, job, differs, differs || done == size);
    }

    // Reads the written file back chunk by chunk beside what `next` says it should hold (an empty
    // chunk at its end); stops at the first difference.
    template <typename Next>
    std::optional<Failure> compareBack(const QByteArray& temp, const Next& next, bool* differs) {
        // The temporary is opened afresh, read-only, by name; the earlier POSIX_FADV_DONTNEED
        // means these reads go to the card.
        Fd back(::openat(m_dir, temp.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!back.ok())
            return cardFailure(errno, u"Reading the card back"_s);
        ::posix_fadvise(back.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        for (;;) {
            if (cancelled())
                return cancelledFailure();
            const char* expected = nullptr;
            qsizetype a = 0;
            if (auto failed = next(&expected, &a))
                return failed;
            // Always asks for a full chunk, so a read-back shorter or longer than expected counts
            // as a difference.
            const ssize_t b = readBack(back.get(), m_check.data(), kChunk);
            if (b < 0)
                return cardFailure(errno, u"Reading the card back"_s);
            if (a != b || std::memcmp(expected, m_check.constData(), size_t(a)) != 0) {
                *differs = true;
                return std::nullopt;
            }
            // Both sides ended together, so the copy matches.
            if (a == 0)
                return std::nullopt;
            // Only matching chunks advance the verified bytes.
            advance(0, a);
        }
    }

    // A source changed while it was copied outranks a difference read back: the copy is then
    // of no known version. `wholeRead` is false when the source ended short of its size.
    std::optional<Failure> afterCompare(SourceReader& source, const struct stat& before, const CopyJob& job,
                                        bool differs, bool wholeRead) {
        // The source is checked again after the compare, so a change made while writing or
        // verifying is caught.
        if (const auto status = source.restat(); status != SourceReader::Status::Ok)
            return sourceFailure(source, status, job);
        // A changed source fails only this file, not the run.
        if (!sameStat(before, source.stat()) || !wholeRead)
            return Failure{0, changedWhileCopied(job)};
        if (!differs)
            return std::nullopt;
        QString reason =
            u"The card lost data: the copy of %1 read back differently from what was written, so it was removed."_s
                .arg(job.targetName);
        if (job.replace)
            reason += u" The file it was to replace is unchanged."_s;
        // Data lost on the card stops the whole run.
        return Failure{EIO, reason, true, CopyStop::LostData};
    }

    void advance(qint64 written, qint64 verified) {
        m_progress.bytesDone += written;
        m_verified += verified;
        // Each byte is counted twice, once written and once verified, so the total is twice the
        // byte count. e.g. 4 s spent on 100 of 400 units gives 4000 ms × 300 / 100 = 12000 ms
        // left. Before any work, the estimate is -1.
        const qint64 work = m_progress.bytesDone + m_verified;
        const qint64 total = 2 * m_progress.bytesTotal;
        m_progress.msLeft = work > 0 ? m_clock.elapsed() * (total - work) / work : -1;
        report();
    }

    void report() {
        if (m_hooks.progress)
            m_hooks.progress(m_progress);
    }

    void step(CopyStep s, const QString& name) {
        if (m_hooks.step)
            m_hooks.step(s, name);
    }

    int m_dir;
    // Held by reference, so the hooks must outlive the Copier.
    const CopyHooks& m_hooks;
    QByteArray m_buffer;
    QByteArray m_check;
    CopyProgress m_progress;
    // Verified bytes, kept apart from bytesDone, which counts only written ones.
    qint64 m_verified = 0;
    QElapsedTimer m_clock;
    // Counts the temporaries this Copier has named; it is never reset.
    int m_serial = 0;
};

// The sizes of the sources, asked off the copy's thread since a stalled mount may never answer;
// nullopt when cancelled meanwhile.
std::optional<QList<qint64>> sourceSizes(const QList<CopyJob>& jobs, const std::atomic_bool* cancel) {
    QList<QByteArray> paths;
    for (const CopyJob& job : jobs)
        paths << encoded(job.source);
    auto sizes = std::make_shared<QList<qint64>>();
    SourceReader aside(cancel);
    // The lambda captures copies of the paths and a shared pointer to the sizes, so it holds no
    // reference into this function's locals.
    const auto status = aside.call([paths, sizes] {
        for (const QByteArray& path : paths) {
            struct stat st;
            // A missing or non-regular source counts as 0 bytes toward the total.
            sizes->append(::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) ? qint64(st.st_size) : 0);
        }
    });
    if (status != SourceReader::Status::Ok)
        return std::nullopt;
    return *sizes;
}

// e.g. 3 successful files out of 5 jobs, with the card full, gives "3 of 5 files copied. The card
// is full."
QString summary(const CopyResult& r, int jobs) {
    int copied = 0;
    for (const CopyFileResult& f : r.files)
        copied += f.ok ? 1 : 0;
    QString text = u"%1 of %2 files copied."_s.arg(copied).arg(jobs);
    switch (r.stop) {
    case CopyStop::None:
        break;
    case CopyStop::Cancelled:
        text += u" The copy was cancelled."_s;
        break;
    case CopyStop::CardFull:
        text += u" The card is full."_s;
        break;
    case CopyStop::CardGone:
        text += u" The card was taken out or stopped answering."_s;
        break;
    case CopyStop::CardError:
        text += u" The card refused writing."_s;
        break;
    case CopyStop::LostData:
        text += u" The card lost data: it may be damaged, or smaller than it claims to be."_s;
        break;
    }
    return text;
}

} // namespace

bool CopyResult::ok() const {
    // False when the run stopped for any reason or any file failed; a run with no files and no
    // stop is ok.
    if (stop != CopyStop::None)
        return false;
    for (const CopyFileResult& f : files)
        if (!f.ok)
            return false;
    return true;
}

QList<CopyJob> copyJobs(const card::NamePlan& plan, const QList<card::NameSource>& sources) {
    QList<CopyJob> jobs;
    // One job per planned file, in the plan's copy order; QList::value gives an empty path for a
    // source index out of range.
    for (int i : plan.copyOrder()) {
        const card::PlannedFile& f = plan.files[i];
        jobs << CopyJob{sources.value(f.source).path, f.targetName, f.action == card::PlanAction::Replace,
                        f.replaces};
    }
    return jobs;
}

int removeStaleTemporaries(const QString& cardRoot) {
    Fd dir(::open(encoded(cardRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok())
        return 0;
    int removed = 0;
    const QStringList names = QDir(cardRoot).entryList({QLatin1String(kTemporaryPrefix) + u'*'},
                                                       QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QByteArray n = encoded(name);
        Fd f(::openat(dir.get(), n.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        // A temporary whose exclusive lock cannot be taken at once is still held by a running
        // copy, since copy() locks each temporary until it is renamed or removed.
        if (!f.ok() || ::flock(f.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // another copy is writing it
        if (::unlinkat(dir.get(), n.constData(), 0) == 0)
            ++removed;
    }
    // The folder is synced only when something was removed.
    if (removed > 0)
        ::fsync(dir.get());
    return removed;
}

CopyResult copyToCard(const QString& cardRoot, const QList<CopyJob>& jobs, const CopyHooks& hooks) {
    CopyResult result;
    const QString root = card::normalizedRoot(cardRoot);
    Fd dir(root.isEmpty() ? -1 : ::open(encoded(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) {
        // An empty normalized root is treated as a missing folder (ENOENT), which gives the
        // CardError stop.
        const Failure f = cardFailure(root.isEmpty() ? ENOENT : errno, u"Opening the card"_s);
        result.stop = f.stop;
        result.message = f.reason;
        return result;
    }
    result.staleRemoved = removeStaleTemporaries(root);

    const std::optional<QList<qint64>> known = sourceSizes(jobs, hooks.cancel);
    // Cancelled while sizing, so no job was tried: files stays empty and the message reads "0 of N
    // files copied. The copy was cancelled."
    if (!known) {
        result.stop = CopyStop::Cancelled;
        result.message = summary(result, int(jobs.size()));
        return result;
    }
    const QList<qint64>& sizes = *known;
    qint64 total = 0;
    for (qint64 size : sizes)
        total += size;
    Copier copier(dir.get(), hooks, total, int(jobs.size()));
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const CopyJob& job = jobs[i];
        CopyFileResult file{job.targetName, false, {}};
        // A target that is not plain, or that starts with a dot, fails that job alone; its size
        // counts as done without touching the card.
        if (!card::isPlainName(job.targetName) || job.targetName.startsWith(u'.')) {
            file.reason = u"\"%1\" is not a plain file name for the card root."_s.arg(job.targetName);
            copier.skip(sizes[i]);
        } else if (copier.cancelled()) {
            result.stop = CopyStop::Cancelled;
            break;
        } else if (auto failure = copier.copy(int(i), job)) {
            file.reason = failure->reason;
            if (failure->stopsAll) {
                result.stop = failure->stop;
                // A job that stopped the run is listed with its reason, except on cancellation;
                // the break skips the append below, so it is never listed twice.
                if (failure->stop != CopyStop::Cancelled)
                    result.files << file;
                break;
            }
        } else {
            file.ok = true;
        }
        result.files << file;
    }
    result.message = summary(result, int(jobs.size()));
    return result;
}

CardCopy::CardCopy(QObject* parent) : QObject(parent) {}

CardCopy::~CardCopy() {
    // Asks the worker to cancel and waits for it, so the thread is finished before the object it
    // emits from is gone.
    if (m_thread) {
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

bool CardCopy::isRunning() const {
    return m_thread != nullptr;
}

void CardCopy::cancel() {
    m_cancel = true;
}

// Only one copy runs at a time: start returns false while a thread exists. The worker writes into
// a shared CopyResult, which is copied into m_result once the thread finishes.
bool CardCopy::start(const QString& cardRoot, const QList<CopyJob>& jobs) {
    if (m_thread)
        return false;
    m_cancel = false;
    m_result = {};
    auto result = std::make_shared<CopyResult>();
    m_thread = QThread::create([this, cardRoot, jobs, result] {
        QElapsedTimer since;
        since.start();
        int lastFile = -1;
        qint64 lastDone = -1;
        CopyHooks hooks;
        hooks.cancel = &m_cancel;
        // Signals emitted here reach receivers in the window's thread queued.
        hooks.progress = [&](const CopyProgress& p) {
            const bool allWritten = p.bytesDone == p.bytesTotal;
            // A new file always emits fileStarted and progress. Otherwise progress goes out at
            // most every 100 ms, apart from the moment all bytes are written, which is sent once
            // even sooner.
            if (p.file != lastFile) {
                lastFile = p.file;
                emit fileStarted(p.file, p.files, p.targetName);
            } else if (since.elapsed() < 100 && !(allWritten && lastDone != p.bytesDone)) {
                return;
            }
            since.restart();
            lastDone = p.bytesDone;
            emit progress(p.bytesDone, p.bytesTotal, p.msLeft);
        };
        *result = copyToCard(cardRoot, jobs, hooks);
    });
    // Runs in this object's thread. The result is taken and the thread pointer cleared before
    // finished is emitted, so a receiver may call start again.
    connect(m_thread, &QThread::finished, this, [this, result] {
        m_result = *result;
        m_thread->deleteLater();
        m_thread = nullptr;
        emit finished();
    });
    m_thread->start();
    return true;
}

} // namespace drives
