/*
 * Runs blocking file operations on a detached worker thread so the calling thread can give up on a
 * stalled source. Each operation is packed as a task, and call hands it to the worker through
 * Shared under its mutex, then waits on done while polling the cancel flag. Results come back
 * through Shared's fd, buffer, got, error and st fields, which the caller reads only after the
 * task has ended. Shared is owned jointly by the reader and the worker's lambda, so it outlives an
 * abandoned reader. The worker closes the file itself once it quits.
 */
#include "drives/source_reader.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace drives {

struct SourceReader::Shared {
    std::mutex mutex;
    std::condition_variable wake; // to the worker: a task, or the end
    std::condition_variable done; // to the caller: the task ended
    std::function<void()> task;
    // Set by call before it wakes the worker and cleared by the worker after the task returns;
    // call waits for it to drop.
    bool busy = false;
    // Seen by the worker only between tasks, so a running task always finishes first; if quit and
    // a task are both pending, the task is dropped.
    bool quit = false;

    // Touched only by tasks, and by the caller while no task runs.
    int fd = -1;
    QByteArray buffer;
    qsizetype got = 0;
    int error = 0;
    struct stat st {};
};

SourceReader::SourceReader(const std::atomic_bool* cancel)
    : m_shared(std::make_shared<Shared>()), m_cancel(cancel) {
    // The lambda holds its own copy of the shared_ptr, so Shared stays alive until the thread
    // ends, even after the reader is gone.
    std::thread([s = m_shared] {
        std::unique_lock lock(s->mutex);
        for (;;) {
            // The predicate guards against spurious wakeups, and quit is tested before the task is
            // taken.
            s->wake.wait(lock, [&] { return s->quit || s->task; });
            if (s->quit)
                break;
            // Clearing the task keeps the next wait from running it again; the lock is released so
            // that call can poll and set quit meanwhile.
            const std::function<void()> task = std::exchange(s->task, nullptr);
            lock.unlock();
            task();
            lock.lock();
            s->busy = false;
            s->done.notify_all();
        }
        // The descriptor is closed here, after the loop, when no task can still be using it.
        lock.unlock();
        if (s->fd >= 0)
            ::close(s->fd);
    }).detach();
}

// Only asks the worker to stop and returns: there is no join, and the thread exits after any task
// it is in.
SourceReader::~SourceReader() {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->quit = true;
    m_shared->wake.notify_all();
}

SourceReader::Status SourceReader::call(std::function<void()> task) {
    // Once a wait has been cancelled, every later call returns Cancelled without touching the
    // worker.
    if (m_abandoned)
        return Status::Cancelled;
    Shared& s = *m_shared;
    std::unique_lock lock(s.mutex);
    s.task = std::move(task);
    s.busy = true;
    s.wake.notify_all();
    while (s.busy) {
        // A null cancel flag means waiting with no limit.
        if (!m_cancel) {
            s.done.wait(lock, [&] { return !s.busy; });
            break;
        }
        if (m_cancel->load()) {
            // The worker may be stuck for good: leave it, it ends after its call returns.
            s.quit = true;
            s.wake.notify_all();
            m_abandoned = true;
            return Status::Cancelled;
        }
        // The cancel flag is not signalled through the condition variable, so it is polled: a
        // raised flag is seen within about 20 ms.
        s.done.wait_for(lock, std::chrono::milliseconds(20));
    }
    return Status::Ok;
}

SourceReader::Status SourceReader::open(const QByteArray& path) {
    Shared* s = m_shared.get();
    const Status status = call([s, path] {
        // O_NONBLOCK keeps open from hanging on a FIFO with no writer.
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            s->error = errno;
            return;
        }
        if (::fstat(fd, &s->st) != 0) {
            s->error = errno;
            ::close(fd);
            return;
        }
        if (!S_ISREG(s->st.st_mode)) {
            // -1 cannot be an errno value, so open can tell a non-regular file apart from a
            // failure and map it to NotAFile.
            s->error = -1;
            ::close(fd);
            return;
        }
        // Regular files read as usual from here on.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        s->error = 0;
        s->fd = fd;
    });
    if (status != Status::Ok)
        return status;
    // Read only after call returned Ok, which means the worker has finished with these fields.
    m_error = s->error;
    m_stat = s->st;
    return m_error == 0 ? Status::Ok : m_error < 0 ? Status::NotAFile : Status::Failed;
}

SourceReader::Status SourceReader::read(QByteArray& buffer, qsizetype* got) {
    if (m_abandoned)
        return Status::Cancelled;
    Shared* s = m_shared.get();
    // The caller's buffer goes to the worker, and its size sets how much is read; the second swap
    // brings it back. On Cancelled it stays with the worker, and the caller is left holding
    // whatever Shared held before.
    std::swap(s->buffer, buffer);
    const Status status = call([s] {
        qsizetype done = 0;
        s->error = 0;
        // Short reads are continued until the buffer is full, the file ends or an error occurs.
        // For example, a 65536-byte buffer filled by reads of 40000 and 25536 gives got = 65536.
        while (done < s->buffer.size()) {
            const ssize_t n = ::read(s->fd, s->buffer.data() + done, size_t(s->buffer.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                s->error = errno;
                break;
            }
            if (n == 0)
                break;
            done += n;
        }
        // got holds the bytes read even when an error ended the loop partway.
        s->got = done;
    });
    if (status != Status::Ok)
        return status;
    std::swap(s->buffer, buffer);
    *got = s->got;
    m_error = s->error;
    return m_error == 0 ? Status::Ok : Status::Failed;
}

SourceReader::Status SourceReader::rewind() {
    Shared* s = m_shared.get();
    const Status status = call([s] { s->error = ::lseek(s->fd, 0, SEEK_SET) == 0 ? 0 : errno; });
    if (status != Status::Ok)
        return status;
    m_error = s->error;
    return m_error == 0 ? Status::Ok : Status::Failed;
}

SourceReader::Status SourceReader::restat() {
    Shared* s = m_shared.get();
    const Status status = call([s] { s->error = ::fstat(s->fd, &s->st) == 0 ? 0 : errno; });
    if (status != Status::Ok)
        return status;
    m_error = s->error;
    // m_stat keeps its previous value when fstat fails.
    if (m_error == 0)
        m_stat = s->st;
    return m_error == 0 ? Status::Ok : Status::Failed;
}

} // namespace drives
