/*
 * Turns the mount table into the drive box's list. mountedVolumes reads the volumes and
 * isSystemVolume drops pseudo and system mounts. isCardLike splits what is left into card-like and
 * other volumes, and orderDrives joins the two groups with card-like first and gives each root a
 * trailing '/'. DriveList reads through a volume source, which is the computer's mounts unless a
 * caller gives another, and keeps the last ordered list until refresh runs again.
 */
#include "editor/drive_list.h"

#include "drives/mount_watcher.h"

#include <QFile>
#include <QStorageInfo>

#include <sys/statvfs.h>

using namespace Qt::StringLiterals;

VolumeInfo VolumeInfo::from(const QStorageInfo& storage) {
    return {storage.rootPath(), QString::fromUtf8(storage.fileSystemType()), storage.isValid(),
            storage.isReady()};
}

namespace {
// True for the folder itself or anything below it, but not for a sibling that only shares the
// prefix: "/dev" and "/dev/sda1" match, "/device" does not.
bool underFolder(const QString& path, QLatin1String folder) {
    return path == folder || path.startsWith(folder + u'/');
}
} // namespace

bool isSystemVolume(const VolumeInfo& volume) {
    // QStorageInfo already hides proc, sysfs, cgroup and the like; these remain.
    static const QStringList pseudo = {
        u"tmpfs"_s,      u"devtmpfs"_s,        u"ramfs"_s,       u"overlay"_s,       u"squashfs"_s,
        u"autofs"_s,     u"hugetlbfs"_s,       u"mqueue"_s,      u"debugfs"_s,       u"tracefs"_s,
        u"securityfs"_s, u"pstore"_s,          u"efivarfs"_s,    u"bpf"_s,           u"configfs"_s,
        u"fusectl"_s,    u"binfmt_misc"_s,     u"nsfs"_s,        u"rpc_pipefs"_s,    u"nfsd"_s,
        u"selinuxfs"_s,  u"devpts"_s,          u"proc"_s,        u"sysfs"_s,         u"cgroup"_s,
        u"cgroup2"_s,    u"fuse.gvfsd-fuse"_s, u"fuse.portal"_s, u"fuse.snapfuse"_s, u"fuse.lxcfs"_s,
        u"zram"_s};
    if (pseudo.contains(volume.fileSystemType))
        return true;
    const QString& p = volume.rootPath;
    for (QLatin1String folder :
         {"/proc"_L1, "/sys"_L1, "/dev"_L1, "/boot"_L1, "/snap"_L1, "/var/lib/docker"_L1, "/var/snap"_L1})
        if (underFolder(p, folder))
            return true;
    // /run holds runtime mounts, but removable media may be mounted under /run/media.
    return underFolder(p, "/run"_L1) && !underFolder(p, "/run/media"_L1);
}

bool isCardLike(const VolumeInfo& volume) {
    const QString type = volume.fileSystemType.toLower();
    // Type names are lowered first, so "VFAT" counts as vfat. A volume that fails the type test
    // still counts as card-like when it sits under /media or /run/media.
    if (type == "vfat"_L1 || type == "exfat"_L1 || type == "fuseblk"_L1 || type == "msdos"_L1 ||
        type == "fuse.exfat"_L1 || type.contains("fat"_L1))
        return true;
    return underFolder(volume.rootPath, "/media"_L1) || underFolder(volume.rootPath, "/run/media"_L1);
}

QStringList orderDrives(const QList<VolumeInfo>& volumes) {
    QStringList cards;
    QStringList others;
    for (const VolumeInfo& v : volumes) {
        // A volume is left out when it is not valid, not ready, has an empty root or is a system
        // volume; this happens before its root gets a trailing '/'.
        if (!v.valid || !v.ready || v.rootPath.isEmpty() || isSystemVolume(v))
            continue;
        QString root = v.rootPath;
        if (!root.endsWith(u'/'))
            root += u'/';
        QStringList& group = isCardLike(v) ? cards : others;
        // A root seen twice keeps its first group and place. Both lists are searched because the
        // second sighting may fall in the other group: "/media/a/" listed first as vfat and later
        // as another type stays once, among the cards.
        if (!cards.contains(root) && !others.contains(root))
            group.append(root);
    }
    return cards + others;
}

QList<VolumeInfo> mountedVolumes() {
    // The mount table read once, and only the volumes a user could mean looked at:
    // QStorageInfo::mountedVolumes() reads the whole table again for each volume it states.
    QFile table(u"/proc/self/mountinfo"_s);
    QList<VolumeInfo> volumes;
    // When /proc/self/mountinfo cannot be opened, QStorageInfo's own listing is used unfiltered
    // here; orderDrives still drops the system volumes later.
    if (!table.open(QIODevice::ReadOnly)) {
        const QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
        for (const QStorageInfo& s : mounted)
            volumes.append(VolumeInfo::from(s));
        return volumes;
    }
    for (const drives::Volume& v : drives::parseMountInfo(table.readAll())) {
        VolumeInfo volume{v.mountPoint, v.fsType};
        if (isSystemVolume(volume))
            continue;
        struct statvfs stat {};
        // Valid and ready both hang on statvfs succeeding for the mount point. A mount that cannot
        // be stated is still appended, and orderDrives then skips it.
        volume.valid = volume.ready = ::statvfs(QFile::encodeName(v.mountPoint).constData(), &stat) == 0;
        volumes.append(volume);
    }
    return volumes;
}

DriveList::DriveList(QWidget* parent, VolumeSource volumes) : QWidget(parent) {
    setObjectName(u"drvDrive"_s);
    setVolumeSource(std::move(volumes));
    hide();
}

void DriveList::setVolumeSource(VolumeSource volumes) {
    // An empty function falls back to the real mount table, so refresh always has a source to
    // call.
    m_volumes = volumes ? std::move(volumes) : VolumeSource(&mountedVolumes);
}

void DriveList::refresh() {
    m_drives = orderDrives(m_volumes());
}
