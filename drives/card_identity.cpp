/*
 * Works out a text that tells apart the card a folder is on. cardIdentity stats the folder,
 * mountOf picks the mount holding it from /proc/self/mountinfo by device number and longest
 * matching mount point, and uuidOf looks that mount's source up among the links in
 * /dev/disk/by-uuid. A UUID found gives "uuid:" and the UUID; otherwise the text is built from the
 * device numbers, the mount id when a mount was found, and the volume's size in bytes, and a
 * folder that cannot be stat'ed gets "dir:" and its cleaned absolute path.
 */
#include "drives/card_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <optional>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

using namespace Qt::StringLiterals;

namespace drives {

namespace {

// id is mountinfo's first field, the mount id; source is the field two places after the "-"
// separator.
struct MountEntry {
    QString id;
    QString mountPoint;
    QString source;
};

// mountinfo escapes blanks in paths as octal: "\040".
QString unescaped(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Needs three characters after the backslash, so "a\040b" becomes "a b"; a backslash not
        // followed by three octal digits is kept as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

// The mount holding folder on device dev: the longest mount point above it.
std::optional<MountEntry> mountOf(const QString& folder, dev_t dev) {
    QFile info(u"/proc/self/mountinfo"_s);
    if (!info.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Built in the "major:minor" form of mountinfo's third field, e.g. "8:17", so lines can be
    // matched as text.
    const QByteArray device = QByteArray::number(major(dev)) + ':' + QByteArray::number(minor(dev));
    std::optional<MountEntry> best;
    for (const QByteArray& line : info.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 10 || f[2] != device)
            continue;
        // The optional fields vary in number, so the source is found from the "-" separator, not
        // at a fixed index.
        const qsizetype dash = f.indexOf("-");
        if (dash < 0 || dash + 2 >= f.size())
            continue;
        const QString point = unescaped(f[4]);
        // The trailing slash keeps /media/card from matching /media/card2/x; "/" already ends in
        // one and so matches every folder.
        const QString prefix = point.endsWith(u'/') ? point : point + u'/';
        if (folder != point && !folder.startsWith(prefix))
            continue;
        // The longest point wins, so when several mounts of this device hold the folder, the
        // deepest one is taken.
        if (!best || point.size() > best->mountPoint.size())
            best = MountEntry{QString::fromLatin1(f[0]), point, unescaped(f[dash + 2])};
    }
    return best;
}

QString uuidOf(const QString& source) {
    if (!source.startsWith(u"/dev/"_s))
        return {};
    // Resolves links such as /dev/disk/by-label/... to the device node, which is what each by-uuid
    // link is resolved to as well.
    const QString device = QFileInfo(source).canonicalFilePath();
    const QDir byUuid(u"/dev/disk/by-uuid"_s);
    for (const QFileInfo& link : byUuid.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        // A source that cannot be resolved yields an empty path and matches no link, so no UUID.
        if (!device.isEmpty() && link.canonicalFilePath() == device)
            return link.fileName();
    }
    return {};
}

} // namespace

QString cardIdentity(const QString& folder) {
    if (folder.isEmpty())
        return {};
    // Made absolute and free of "." and ".." so it can be compared with the mount points in
    // mountinfo.
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    struct stat st;
    // A folder that cannot be stat'ed, e.g. one that does not exist, is known only by its path.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return u"dir:"_s + path;
    const std::optional<MountEntry> mount = mountOf(path, st.st_dev);
    if (mount) {
        if (const QString uuid = uuidOf(mount->source); !uuid.isEmpty())
            return u"uuid:"_s + uuid;
    }
    // Without a UUID (a FUSE mount, a folder): the device and mount, and the volume's size, which
    // tells most cards apart even when the kernel hands out the same numbers again.
    QString id = u"dev:%1:%2"_s.arg(major(st.st_dev)).arg(minor(st.st_dev));
    if (mount)
        id += u" mount:"_s + mount->id;
    struct statvfs vfs;
    // The product is taken in 64 bits: 1000000 blocks of 4096 bytes give "size:4096000000".
    if (::statvfs(QFile::encodeName(path).constData(), &vfs) == 0)
        id += u" size:%1"_s.arg(quint64(vfs.f_blocks) * vfs.f_frsize);
    return id;
}

} // namespace drives
