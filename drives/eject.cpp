/*
 * Unmounts a card and tells the user how it went. ejectCard finds the volume in the mount table
 * the seam gives, flushes its file system, then unmounts it through UDisks2 when UDisks2 knows its
 * block device, powering the drive off where offered; otherwise it runs fusermount, fusermount3 or
 * umount and reads the table again to be sure. D-Bus error names and program output are turned
 * into the EjectResult outcomes. SystemEjectSeam answers with the real system, and CardEjector
 * runs ejectCard on a QThread and copies the result into m_result on its own thread before
 * emitting finished.
 */
#include "drives/eject.h"

#include "drives/mount_watcher.h"
#include "drives/udisks.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace drives {

namespace {

// The errorName run() gives when it finds no program; ejectCard tries fusermount3 only on this
// error.
const QString kProgramMissing = u"ProgramMissing"_s;

EjectResult outcome(EjectResult::Outcome o, const QString& message) {
    EjectResult r;
    r.outcome = o;
    r.message = message;
    return r;
}

EjectResult busy() {
    return outcome(EjectResult::Outcome::Busy,
                   u"The card is still in use: close the files and folders open on it and try again."_s);
}

EjectResult notAllowed(const QString& detail) {
    return outcome(EjectResult::Outcome::NotAllowed,
                   u"You are not allowed to remove this card from the system: %1"_s.arg(detail.trimmed()));
}

EjectResult notAMount(const QString& mountPoint) {
    return outcome(EjectResult::Outcome::NotAMount, u"%1 is not a mounted card."_s.arg(mountPoint));
}

EjectResult failed(const QString& detail) {
    return outcome(EjectResult::Outcome::Failed,
                   u"The card could not be unmounted: %1"_s.arg(detail.trimmed()));
}

// D-Bus names are matched by their ending, e.g. "org.freedesktop.UDisks2.Error.DeviceBusy"; any
// name containing NotAuthorized counts as not allowed. With no message, the error name itself is
// shown.
EjectResult fromUDisks(const SeamReply& reply, const QString& mountPoint) {
    const QString name = reply.errorName;
    if (name.endsWith(u".DeviceBusy"_s))
        return busy();
    if (name.contains(u".NotAuthorized"_s) || name.endsWith(u".AccessDenied"_s))
        return notAllowed(reply.message);
    if (name.endsWith(u".NotMounted"_s))
        return notAMount(mountPoint);
    return failed(reply.message.isEmpty() ? name : reply.message);
}

// Programs give no error name, so their merged output, in the C locale run() sets, is searched for
// phrases; busy is checked first, so output that mentions both busy and permission counts as Busy.
EjectResult fromProgram(const SeamReply& reply, const QString& mountPoint) {
    const QString text = reply.message;
    if (text.contains(u"busy"_s, Qt::CaseInsensitive))
        return busy();
    if (text.contains(u"not permitted"_s, Qt::CaseInsensitive) ||
        text.contains(u"permission denied"_s, Qt::CaseInsensitive) ||
        text.contains(u"superuser"_s, Qt::CaseInsensitive) ||
        text.contains(u"only root"_s, Qt::CaseInsensitive))
        return notAllowed(text);
    if (text.contains(u"not mounted"_s, Qt::CaseInsensitive) ||
        text.contains(u"not found in"_s, Qt::CaseInsensitive))
        return notAMount(mountPoint);
    return failed(text.isEmpty() ? u"the unmount program failed"_s : text);
}

} // namespace

EjectResult ejectCard(const QString& mountPoint, EjectSeam& seam) {
    // volumeAt takes the last mount at that place, so of stacked mounts the top one is unmounted.
    const auto volume = volumeAt(parseMountInfo(seam.mountInfo()), mountPoint);
    // Only mount points the kernel lists reach a program's argument list, and they are absolute.
    if (!volume || !volume->mountPoint.startsWith(u'/') || volume->mountPoint == u"/"_s)
        return notAMount(mountPoint);
    const QString where = volume->mountPoint;

    // The flush comes before any unmount; a nonzero errno stops here with FlushFailed and nothing
    // unmounted.
    if (const int error = seam.syncFileSystem(where))
        return outcome(EjectResult::Outcome::FlushFailed,
                       u"The card did not take all its data (%1): do not remove it."_s.arg(
                           QString::fromLocal8Bit(std::strerror(error))));

    if (seam.udisksAvailable()) {
        // An empty block path, such as for a FUSE mount, falls through to the programs below.
        const QString block = seam.udisksBlockFor(where, volume->device);
        if (!block.isEmpty()) {
            const SeamReply reply = seam.udisksUnmount(block);
            // A UDisks2 refusal is returned at once; the programs are not tried after it.
            if (!reply.ok)
                return fromUDisks(reply, where);
            EjectResult r = outcome(EjectResult::Outcome::Safe, kSafeToRemove);
            // Powering the slot off is a courtesy: the card is already safe to remove.
            const QString drive = seam.udisksDriveToPowerOff(block);
            // A missing drive or a failed power-off only leaves poweredOff false; the outcome
            // stays Safe.
            r.poweredOff = !drive.isEmpty() && seam.udisksPowerOff(drive).ok;
            return r;
        }
    }

    SeamReply reply;
    if (volume->fsType.startsWith(u"fuse"_s)) {
        reply = seam.run(u"fusermount"_s, {u"-u"_s, where});
        // fusermount3 is tried only when fusermount is not installed, not when it ran and failed.
        if (!reply.ok && reply.errorName == kProgramMissing)
            reply = seam.run(u"fusermount3"_s, {u"-u"_s, where});
    } else {
        reply = seam.run(u"umount"_s, {where});
    }
    if (!reply.ok)
        return fromProgram(reply, where);
    // A zero exit is not taken on trust: if the very same entry is still the last one at that
    // place, the unmount did not happen.
    if (volumeAt(parseMountInfo(seam.mountInfo()), where) == volume)
        return failed(u"it is still mounted"_s);
    return outcome(EjectResult::Outcome::Safe, kSafeToRemove);
}

QByteArray SystemEjectSeam::mountInfo() {
    QFile f(u"/proc/self/mountinfo"_s);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int SystemEjectSeam::syncFileSystem(const QString& mountPoint) {
    // Opening the mount point as a directory gives a descriptor on that file system, which syncfs
    // needs.
    const int fd = ::open(QFile::encodeName(mountPoint).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // errno is taken before close, which could change it.
    const int error = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

bool SystemEjectSeam::udisksAvailable() {
    return udisks::available();
}

QString SystemEjectSeam::udisksBlockFor(const QString& mountPoint, const QString& device) {
    return udisks::blockFor(mountPoint, device);
}

SeamReply SystemEjectSeam::udisksUnmount(const QString& blockPath) {
    return udisks::unmount(blockPath);
}

QString SystemEjectSeam::udisksDriveToPowerOff(const QString& blockPath) {
    return udisks::driveToPowerOff(blockPath);
}

SeamReply SystemEjectSeam::udisksPowerOff(const QString& drivePath) {
    return udisks::powerOff(drivePath);
}

SeamReply SystemEjectSeam::run(const QString& program, const QStringList& arguments) {
    // The user's PATH first, then the system folders, which a PATH often lacks for umount.
    QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        path =
            QStandardPaths::findExecutable(program, {u"/usr/sbin"_s, u"/sbin"_s, u"/usr/bin"_s, u"/bin"_s});
    if (path.isEmpty())
        return {false, kProgramMissing, u"%1 is not installed"_s.arg(program)};
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C"_s); // messages we can read
    p.setProcessEnvironment(env);
    // Merged so that error text written to stderr also reaches message for fromProgram to read.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(path, arguments);
    // Waits up to 120000 ms, two minutes; a program still running then is killed and reported as
    // not answering.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {false, {}, u"%1 did not answer"_s.arg(program)};
    }
    const QString out = QString::fromLocal8Bit(p.readAll()).trimmed();
    // Success needs a normal exit with code 0; a crashed program counts as failed.
    return {p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, {}, out};
}

CardEjector::CardEjector(QObject* parent) : QObject(parent) {}

// Blocks until a running eject ends; the blocking ejectCard cannot be cut short.
CardEjector::~CardEjector() {
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

bool CardEjector::start(const QString& mountPoint) {
    if (m_running)
        return false;
    m_running = true;
    // Shared between the worker, which writes it, and the finished handler, which reads it on this
    // object's thread, so m_result is never touched by the worker.
    auto result = std::make_shared<EjectResult>();
    m_thread = QThread::create([mountPoint, result] {
        SystemEjectSeam seam;
        *result = ejectCard(mountPoint, seam);
    });
    // With this as context the handler runs on this object's thread after the worker is done.
    connect(m_thread, &QThread::finished, this, [this, mountPoint, result] {
        m_result = *result;
        m_thread->deleteLater();
        m_thread = nullptr;
        // Cleared before finished is emitted, so a receiver may start another eject at once.
        m_running = false;
        emit finished(mountPoint);
    });
    m_thread->start();
    return true;
}

} // namespace drives
