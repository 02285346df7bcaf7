/*
 * Turns /proc/self/mountinfo into Volume values and watches it for changes. parseMountInfo splits
 * each line with views into the text, addUuids fills in UUIDs from the by-uuid links, and
 * currentVolumes and volumeAt serve one-off lookups. MountWatcher keeps the table open, rereads it
 * on its own std::thread each time poll reports it marked, and posts every table that differs to
 * apply on the watcher's thread; apply compares it with the last one applied and emits removals,
 * additions, remounts and then volumesChanged. An eventfd wakes the thread so the destructor can
 * join it.
 */
#include "drives/mount_watcher.h"

#include "card/card_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace drives {

namespace {

const char kMountInfo[] = "/proc/self/mountinfo";

// The kernel writes space, tab, newline and backslash in names as \ooo.
QString unescaped(QByteArrayView field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int v = field.sliced(i + 1, 3).toByteArray().toInt(&ok, 8);
            if (ok && v < 256) {
                out += char(v);
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return QFile::decodeName(out);
}

QByteArray readAll(int fd) {
    QByteArray text;
    // The same descriptor is reread on every change, so it goes back to the start first; if that
    // fails the text is empty, which parses as no volumes.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried; any other error or the end of the file ends the
        // text with what was read.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    return text;
}

QString withoutTrailingSlash(QString path) {
    // "/media/card//" becomes "/media/card"; "/" stays "/".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

QList<Volume> parseMountInfo(QByteArrayView text) {
    QList<Volume> volumes;
    QVarLengthArray<QByteArrayView, 16> fields; // views into text: the table is read on every change
    while (!text.isEmpty()) {
        qsizetype end = text.indexOf('\n');
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.first(end);
        // min keeps a last line without a newline from slicing past the end, and ends the loop.
        text = text.sliced(std::min(end + 1, text.size()));
        fields.clear();
        for (qsizetype from = 0;;) {
            const qsizetype space = line.indexOf(' ', from);
            fields.append(line.sliced(from, (space < 0 ? line.size() : space) - from));
            if (space < 0)
                break;
            from = space + 1;
        }
        // id parent major:minor root mount-point options [optional...] - type source super-options
        qsizetype dash = -1;
        for (qsizetype i = 0; i < fields.size() && dash < 0; ++i)
            if (fields[i] == "-")
                dash = i;
        // Six fixed fields must come before the "-", and a type and a source after it; other lines
        // are skipped.
        if (fields.size() < 6 || dash < 6 || dash + 2 >= fields.size())
            continue;
        Volume v;
        bool ok = false;
        v.mountId = fields[0].toInt(&ok);
        if (!ok)
            continue;
        v.devNumbers = QString::fromLatin1(fields[2]);
        v.mountPoint = unescaped(fields[4]);
        for (QByteArrayView options = fields[5];;) {
            const qsizetype comma = options.indexOf(',');
            // Only an option exactly "ro" counts: "ro,nosuid" is read-only, "rw,relatime" is not.
            v.readOnly = v.readOnly || options.first(comma < 0 ? options.size() : comma) == "ro";
            if (comma < 0)
                break;
            options = options.sliced(comma + 1);
        }
        v.fsType = unescaped(fields[dash + 1]);
        v.device = unescaped(fields[dash + 2]);
        volumes << v;
    }
    return volumes;
}

void addUuids(QList<Volume>& volumes, const QString& byUuid) {
    // Keyed by each link's resolved target, so a volume's device is matched after resolving it
    // too.
    QHash<QString, QString> uuidOf; // device -> UUID
    const QDir links(byUuid);
    for (const QFileInfo& link : links.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (link.isSymLink())
            uuidOf.insert(link.canonicalFilePath(), link.fileName());
    }
    // With no links, every UUID stays empty and no device path is resolved.
    if (uuidOf.isEmpty())
        return;
    for (Volume& v : volumes) {
        // Only device nodes: resolving a path on another mount could wait on that mount.
        if (v.device.startsWith(u"/dev/"_s))
            v.uuid = uuidOf.value(QFileInfo(v.device).canonicalFilePath());
    }
}

QList<Volume> currentVolumes() {
    QFile f{QLatin1String(kMountInfo)};
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<Volume> volumes = parseMountInfo(f.readAll());
    addUuids(volumes);
    return volumes;
}

std::optional<Volume> volumeAt(const QList<Volume>& volumes, const QString& mountPoint) {
    const QString wanted = withoutTrailingSlash(mountPoint);
    // Searched from the end, so the mount made last at that place wins.
    for (auto it = volumes.crbegin(); it != volumes.crend(); ++it)
        if (it->mountPoint == wanted)
            return *it;
    return std::nullopt;
}

bool isVeltrioCard(const QString& mountPoint) {
    return card::resolveFile(mountPoint, card::libraryFile()).has_value();
}

MountWatcher::MountWatcher(QObject* parent) : QObject(parent) {
    qRegisterMetaType<drives::Volume>();
    // Kept open for the watcher's life: the kernel's change mark belongs to this open file.
    m_fd = ::open(kMountInfo, O_RDONLY | O_CLOEXEC);
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    // Without either descriptor no thread starts, isActive is false and volumes() stays empty.
    if (m_fd < 0 || m_stop < 0)
        return;
    m_volumes = parseMountInfo(readAll(m_fd));
    addUuids(m_volumes);
    // The kernel marks the table with POLLPRI on every mount and unmount, and clears the mark when
    // polled, not when read: every mark seen is read at once, here, whatever the window is doing.
    m_reader = std::thread([this, last = m_volumes]() mutable {
        for (;;) {
            // Waits without a timeout for a table change or for the stop eventfd.
            pollfd fds[2] = {{m_fd, POLLPRI, 0}, {m_stop, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // The stop eventfd became readable: the destructor wants the thread to end.
            if (fds[1].revents != 0)
                return;
            // Both POLLPRI and POLLERR lead to a reread; any other wakeup is ignored.
            if ((fds[0].revents & (POLLPRI | POLLERR)) == 0)
                continue;
            QList<Volume> now = parseMountInfo(readAll(m_fd));
            addUuids(now);
            // last belongs to the thread, so a mark with no visible difference posts nothing.
            if (now == last)
                continue;
            last = now;
            // Posted to this object's thread, in order; dropped if the watcher goes first.
            QMetaObject::invokeMethod(
                this, [this, now] { apply(now); }, Qt::QueuedConnection);
        }
    });
}

MountWatcher::~MountWatcher() {
    if (m_reader.joinable()) {
        const quint64 one = 1;
        // Makes the eventfd readable, which wakes the poll so join can return.
        [[maybe_unused]] const ssize_t n = ::write(m_stop, &one, sizeof one);
        m_reader.join();
    }
    // Closed only after the join, so the thread never polls a closed descriptor.
    if (m_stop >= 0)
        ::close(m_stop);
    if (m_fd >= 0)
        ::close(m_fd);
}

void MountWatcher::apply(const QList<Volume>& now) {
    const QList<Volume> before = std::exchange(m_volumes, now);
    bool changed = false;
    for (const Volume& v : before) {
        // Whole Volumes are compared, so the same point mounted again with another mount id is one
        // removal and one addition.
        if (!now.contains(v)) {
            changed = true;
            // A point emptied here counts as a remount when a volume shows up there again, in this
            // change or a later one.
            m_left.insert(v.mountPoint);
            emit volumeRemoved(v);
        }
    }
    QStringList remounts;
    for (const Volume& v : now) {
        if (!before.contains(v)) {
            changed = true;
            emit volumeAdded(v);
            if (m_left.remove(v.mountPoint))
                remounts << v.mountPoint;
        }
    }
    // Remounts follow every volumeAdded of this change, and volumesChanged comes last.
    for (const QString& point : std::as_const(remounts))
        emit remounted(point);
    if (changed)
        emit volumesChanged();
}

} // namespace drives
