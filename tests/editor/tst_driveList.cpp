// The drive lister: which mounted volumes the drive box offers, and in which order.

#include "editor/drive_list.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestDriveList : public QObject {
    Q_OBJECT
private slots:
    void orderDrives_data();
    void orderDrives();
    void liveVolumesEndInSlash();
};

// Each row lists mounted volumes as a path and a file-system type, some with two extra flags,
// together with the expected drive paths, each ending in a slash.
void TestDriveList::orderDrives_data() {
    QTest::addColumn<QList<VolumeInfo>>("volumes");
    QTest::addColumn<QStringList>("drives");

    // The four mounts under /run/media, /mnt and /media come before / and /home, and each group
    // keeps its input order.
    QTest::newRow("cards first, platform order kept")
        << QList<VolumeInfo>{{u"/"_s, u"ext4"_s},
                             {u"/home"_s, u"ext4"_s},
                             {u"/run/media/ann/CARD"_s, u"vfat"_s},
                             {u"/mnt/sd"_s, u"exfat"_s},
                             {u"/media/ann/STICK"_s, u"ext4"_s},
                             {u"/mnt/ntfs"_s, u"fuseblk"_s}}
        << QStringList{u"/run/media/ann/CARD/"_s, u"/mnt/sd/"_s, u"/media/ann/STICK/"_s,
                       u"/mnt/ntfs/"_s,           u"/"_s,        u"/home/"_s};
    // The tmpfs, squashfs, overlay and gvfs mounts and the /run, /boot and /snap paths are all
    // dropped, leaving only /.
    QTest::newRow("pseudo and system volumes dropped")
        << QList<VolumeInfo>{{u"/"_s, u"ext4"_s},
                             {u"/dev/shm"_s, u"tmpfs"_s},
                             {u"/run/user/1000"_s, u"tmpfs"_s},
                             {u"/run/lock"_s, u"ext4"_s},
                             {u"/boot/efi"_s, u"vfat"_s},
                             {u"/snap/core/1"_s, u"squashfs"_s},
                             {u"/run/user/1000/gvfs"_s, u"fuse.gvfsd-fuse"_s},
                             {u"/var/lib/docker/overlay2/x"_s, u"overlay"_s}}
        << QStringList{u"/"_s};
    // A volume is dropped when either of the two flags marks it unusable, as in both rows here.
    QTest::newRow("not ready or invalid dropped")
        << QList<VolumeInfo>{{u"/media/ann/EMPTY"_s, u"vfat"_s, true, false},
                             {u"/media/ann/GONE"_s, u"vfat"_s, false, true},
                             {u"/"_s, u"ext4"_s}}
        << QStringList{u"/"_s};
    // A fuse.fusefat mount is grouped with the cards and comes before /, even though it lives
    // under /tmp.
    QTest::newRow("a FAT image mounted with FUSE is a card")
        << QList<VolumeInfo>{{u"/"_s, u"ext4"_s}, {u"/tmp/x/card"_s, u"fuse.fusefat"_s}}
        << QStringList{u"/tmp/x/card/"_s, u"/"_s};
    // The same path with and without a trailing slash yields one entry.
    QTest::newRow("duplicate mounts listed once")
        << QList<VolumeInfo>{{u"/media/a"_s, u"vfat"_s}, {u"/media/a/"_s, u"vfat"_s}}
        << QStringList{u"/media/a/"_s};
    QTest::newRow("nothing") << QList<VolumeInfo>{} << QStringList{};
}

void TestDriveList::orderDrives() {
    QFETCH(QList<VolumeInfo>, volumes);
    QFETCH(QStringList, drives);
    // The :: prefix reaches the free function orderDrives, which the slot of the same name would
    // otherwise hide.
    QCOMPARE(::orderDrives(volumes), drives);
}

// A new DriveList has no drives until refresh(). After refresh, whatever the machine has mounted,
// every path starts and ends with a slash.
void TestDriveList::liveVolumesEndInSlash() {
    DriveList list;
    QCOMPARE(list.objectName(), u"drvDrive"_s);
    QVERIFY(list.drives().isEmpty());
    list.refresh();
    for (const QString& d : list.drives())
        QVERIFY2(d.endsWith(u'/') && d.startsWith(u'/'), qPrintable(d));
}

QTEST_MAIN(TestDriveList)
#include "tst_driveList.moc"
