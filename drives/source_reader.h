#pragma once
// Reads a file that is to go onto the card on a thread of its own. A source that never answers
// (a stalled network or FUSE mount, a device) then holds up only that thread, never the copy: on
// cancel the copy goes on without it, and the thread ends by itself once the call it is stuck in
// returns. Nothing here ever waits for that thread.

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace drives {

class SourceReader {
public:
    enum class Status {
        Ok,
        Failed,    // error() holds errno
        NotAFile,  // a folder, FIFO, socket or device: only regular files are copied
        Cancelled, // the cancel flag was raised while waiting; the reader is of no further use
    };

    // cancel may be null: then every call waits as long as the source takes.
    explicit SourceReader(const std::atomic_bool* cancel);
    ~SourceReader(); // never waits
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // Opens without blocking (a FIFO without a writer would block open itself), refuses what is not
    // a regular file, then reads blocking as usual. stat() afterwards holds what fstat said.
    Status open(const QByteArray& path);
    // Fills buffer from the current position (up to its size); got is 0 at the end. The buffer is
    // exchanged with one of the reader's, so its size stays but its bytes are new.
    Status read(QByteArray& buffer, qsizetype* got);
    Status rewind();
    // fstat of the open file now.
    Status restat();
    const struct stat& stat() const { return m_stat; }
    int error() const { return m_error; }

    // Runs task on the reader's thread. The task must own what it touches (it may outlive the call).
    Status call(std::function<void()> task);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    const std::atomic_bool* m_cancel;
    bool m_abandoned = false;
    int m_error = 0;
    struct stat m_stat {};
};

} // namespace drives
