#include "drives/card_copy.h"

#include "card/card_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace drives {

namespace {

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
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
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

bool isCardFull(int error) {
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
}

bool isCardGone(int error) {
    return error == EIO || error == ENODEV || error == ENXIO || error == ENOTCONN || error == ESHUTDOWN ||
           error == ESTALE;
}

ssize_t readFully(int fd, char* buffer, qsizetype size) {
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size_t(size - done));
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

bool writeFully(int fd, const char* buffer, qsizetype size) {
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buffer + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += n;
    }
    return true;
}

// Where a failure leaves the copy: one file failed, or the whole card is lost for now.
struct Failure {
    int error = 0;
    QString reason;
    bool stopsAll = false;
    CopyStop stop = CopyStop::None;
};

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

class Copier {
public:
    Copier(int dirFd, const CopyHooks& hooks, qint64 total, int files)
        : m_dir(dirFd), m_hooks(hooks), m_buffer(kChunk, Qt::Uninitialized),
          m_check(kChunk, Qt::Uninitialized) {
        m_progress.bytesTotal = total;
        m_progress.files = files;
        m_clock.start();
    }

    bool cancelled() const { return m_hooks.cancel && m_hooks.cancel->load(); }

    // Empty on success.
    std::optional<Failure> copy(int index, const CopyJob& job) {
        m_progress.file = index;
        m_progress.targetName = job.targetName;
        step(CopyStep::Started, job.targetName);
        report();

        Fd source(::open(encoded(job.source).constData(), O_RDONLY | O_CLOEXEC));
        if (!source.ok())
            return Failure{errno, u"%1 cannot be read: %2"_s.arg(job.source, errorText(errno))};

        const QByteArray temp = temporaryName();
        Fd out(::openat(m_dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!out.ok())
            return cardFailure(errno, u"Writing the card"_s);
        ::flock(out.get(), LOCK_EX); // tells a later copy this temporary is still in use
        auto failed = [&](Failure f) {
            out.reset();
            ::unlinkat(m_dir, temp.constData(), 0);
            return f;
        };

        qint64 written = 0;
        for (;;) {
            if (cancelled())
                return failed(Failure{ECANCELED, u"Cancelled."_s, true, CopyStop::Cancelled});
            const ssize_t n = readFully(source.get(), m_buffer.data(), kChunk);
            if (n < 0)
                return failed(Failure{errno, u"%1 cannot be read: %2"_s.arg(job.source, errorText(errno))});
            if (n == 0)
                break;
            if (!writeFully(out.get(), m_buffer.constData(), n))
                return failed(cardFailure(errno, u"Writing the card"_s));
            written += n;
            advance(n, 0);
            step(CopyStep::Chunk, job.targetName);
        }
        step(CopyStep::Written, job.targetName);
        if (::fsync(out.get()) != 0)
            return failed(cardFailure(errno, u"Writing the card"_s));
        // Read back from the card itself, not from what the computer still holds in memory.
        ::posix_fadvise(out.get(), 0, 0, POSIX_FADV_DONTNEED);
        step(CopyStep::Synced, job.targetName);

        const QByteArray target = encoded(job.targetName);
        if (int error = rename(temp, target, job.replace))
            return failed(error == EEXIST
                              ? Failure{error, u"%1 appeared on the card meanwhile."_s.arg(job.targetName)}
                              : cardFailure(error, u"Naming the file on the card"_s));
        out.reset();
        if (::fsync(m_dir) != 0 && errno != EINVAL) {
            const Failure f = cardFailure(errno, u"Writing the card's folder"_s);
            ::unlinkat(m_dir, target.constData(), 0);
            return f;
        }
        removeOtherCase(job, target);
        step(CopyStep::Renamed, job.targetName);

        if (auto mismatch = verify(source.get(), target, written, job)) {
            ::unlinkat(m_dir, target.constData(), 0);
            ::fsync(m_dir);
            return mismatch;
        }
        step(CopyStep::Verified, job.targetName);
        return std::nullopt;
    }

    void skip(qint64 bytes) { advance(bytes, bytes); }

private:
    QByteArray temporaryName() {
        return kTemporaryPrefix + QByteArray::number(qint64(::getpid())) + '-' +
               QByteArray::number(++m_serial) + ".tmp";
    }

    // 0 or errno.
    int rename(const QByteArray& from, const QByteArray& to, bool replace) {
        if (replace)
            return ::renameat(m_dir, from.constData(), m_dir, to.constData()) == 0 ? 0 : errno;
        if (::renameat2(m_dir, from.constData(), m_dir, to.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        // File systems without RENAME_NOREPLACE: test, then rename.
        struct stat st;
        if (::fstatat(m_dir, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return EEXIST;
        return ::renameat(m_dir, from.constData(), m_dir, to.constData()) == 0 ? 0 : errno;
    }

    // A case-sensitive folder keeps the replaced file beside the new one: remove it.
    void removeOtherCase(const CopyJob& job, const QByteArray& target) {
        if (!job.replace || job.replaces.isEmpty() || job.replaces == job.targetName ||
            !card::isPlainName(job.replaces))
            return;
        const QByteArray old = encoded(job.replaces);
        struct stat a, b;
        if (::fstatat(m_dir, old.constData(), &a, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstatat(m_dir, target.constData(), &b, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
            ::unlinkat(m_dir, old.constData(), 0);
            ::fsync(m_dir);
        }
    }

    std::optional<Failure> verify(int source, const QByteArray& target, qint64 size, const CopyJob& job) {
        Fd back(::openat(m_dir, target.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!back.ok())
            return cardFailure(errno, u"Reading the card back"_s);
        ::posix_fadvise(back.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        if (::lseek(source, 0, SEEK_SET) != 0)
            return Failure{errno, u"%1 cannot be read: %2"_s.arg(job.source, errorText(errno))};
        qint64 done = 0;
        for (;;) {
            const ssize_t a = readFully(source, m_buffer.data(), kChunk);
            if (a < 0)
                return Failure{errno, u"%1 cannot be read: %2"_s.arg(job.source, errorText(errno))};
            const ssize_t b = readFully(back.get(), m_check.data(), kChunk);
            if (b < 0)
                return cardFailure(errno, u"Reading the card back"_s);
            if (a != b || std::memcmp(m_buffer.constData(), m_check.constData(), size_t(a)) != 0)
                return Failure{
                    0, u"The copy of %1 on the card differs from the original, so it was removed."_s.arg(
                           job.targetName)};
            if (a == 0)
                break;
            done += a;
            advance(0, a);
        }
        if (done != size)
            return Failure{0, u"%1 changed while it was copied."_s.arg(job.source)};
        return std::nullopt;
    }

    void advance(qint64 written, qint64 verified) {
        m_progress.bytesDone += written;
        m_verified += verified;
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
    const CopyHooks& m_hooks;
    QByteArray m_buffer;
    QByteArray m_check;
    CopyProgress m_progress;
    qint64 m_verified = 0;
    QElapsedTimer m_clock;
    int m_serial = 0;
};

qint64 fileSize(const QString& path) {
    struct stat st;
    return ::stat(encoded(path).constData(), &st) == 0 ? qint64(st.st_size) : 0;
}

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
    }
    return text;
}

} // namespace

bool CopyResult::ok() const {
    if (stop != CopyStop::None)
        return false;
    for (const CopyFileResult& f : files)
        if (!f.ok)
            return false;
    return true;
}

QList<CopyJob> copyJobs(const card::NamePlan& plan, const QList<card::NameSource>& sources) {
    QList<CopyJob> jobs;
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
        if (!f.ok() || ::flock(f.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // another copy is writing it
        if (::unlinkat(dir.get(), n.constData(), 0) == 0)
            ++removed;
    }
    if (removed > 0)
        ::fsync(dir.get());
    return removed;
}

CopyResult copyToCard(const QString& cardRoot, const QList<CopyJob>& jobs, const CopyHooks& hooks) {
    CopyResult result;
    const QString root = card::normalizedRoot(cardRoot);
    Fd dir(root.isEmpty() ? -1 : ::open(encoded(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) {
        const Failure f = cardFailure(root.isEmpty() ? ENOENT : errno, u"Opening the card"_s);
        result.stop = f.stop;
        result.message = f.reason;
        return result;
    }
    result.staleRemoved = removeStaleTemporaries(root);

    qint64 total = 0;
    QList<qint64> sizes;
    for (const CopyJob& job : jobs) {
        sizes << fileSize(job.source);
        total += sizes.back();
    }
    Copier copier(dir.get(), hooks, total, int(jobs.size()));
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        const CopyJob& job = jobs[i];
        CopyFileResult file{job.targetName, false, {}};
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
