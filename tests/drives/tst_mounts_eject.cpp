/*
 * Tests of reading the mount table, of ejecting a card and of watching mounts come and go.
 * `ejectCard` is first driven through `FakeSeam`, a scripted `EjectSeam` that records each call it
 * gets. It is then driven through `SystemEjectSeam` against a real read-only fusefat mount, and
 * against a python-dbusmock UDisks2 on a private bus. `initTestCase` starts that bus and points
 * `DBUS_SYSTEM_BUS_ADDRESS` at it before any test reaches the system bus; `cleanupTestCase` ends
 * it. The FUSE and D-Bus mock tests return early through `requireService` when their tools are not
 * there.
 */
#include "drives/eject.h"
#include "drives/mount_watcher.h"

#include "drives/udisks.h"

#include "tests/support/fat_image.h"
#include "tests/support/run_tool.h"
#include "tests/support/service.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace drives;

namespace {
// The volumes a watcher's added or removed spy told of at mountPoint. Other tests mount and unmount
// their own images meanwhile: only the test's own mount point counts.
QList<Volume> volumesAt(const QSignalSpy& spy, const QString& mountPoint) {
    // Kept in the order the signals came. The `Volume` is the first argument of each emission, so
    // an emission for another test's mount is passed over.
    QList<Volume> volumes;
    for (const QList<QVariant>& signal : spy)
        if (const Volume v = signal.at(0).value<Volume>(); v.mountPoint == mountPoint)
            volumes.append(v);
    return volumes;
}
} // namespace

namespace {

// Builds one mountinfo line: mount id, parent 1, device numbers 0:50, root /, the point, the
// options, one optional field, the "-" separator, the type, source /dev/sdb1 and super options rw.
// For example (95, "/media/c", "vfat") gives "95 1 0:50 / /media/c rw shared:1 - vfat /dev/sdb1
// rw". Every line built here shares the numbers 0:50.
QByteArray mountLine(int id, const QByteArray& point, const QByteArray& type,
                     const QByteArray& options = "rw") {
    return QByteArray::number(id) + " 1 0:50 / " + point + ' ' + options + " shared:1 - " + type +
           " /dev/sdb1 rw\n";
}

// Answers eject's questions from a script and records what was asked.
class FakeSeam final : public EjectSeam {
public:
    QByteArray table;
    QByteArray tableAfter; // once a program unmounted
    // What `syncFileSystem` returns; a nonzero value such as EIO is the failed flush.
    int syncError = 0;
    bool udisks = false;
    QString block;
    SeamReply unmountReply;
    QString drive;
    SeamReply programReply;
    // Each call in order, compared as a whole with a row's expected list, so an extra or reordered
    // call fails the row.
    QStringList calls;

    // Switches to `tableAfter` only once `run` gave a successful reply. After `umount` or
    // `fusermount` the mount then looks gone, while a UDisks2 unmount leaves the table as it was.
    QByteArray mountInfo() override { return programRan ? tableAfter : table; }
    int syncFileSystem(const QString& p) override {
        calls << u"sync "_s + p;
        return syncError;
    }
    bool udisksAvailable() override { return udisks; }
    QString udisksBlockFor(const QString&, const QString&) override { return block; }
    SeamReply udisksUnmount(const QString& b) override {
        calls << u"unmount "_s + b;
        return unmountReply;
    }
    QString udisksDriveToPowerOff(const QString&) override { return drive; }
    SeamReply udisksPowerOff(const QString& d) override {
        calls << u"poweroff "_s + d;
        // Power off always answers with a default reply and is only recorded.
        return {};
    }
    SeamReply run(const QString& program, const QStringList& args) override {
        calls << (QStringList{program} + args).join(u' ');
        // Set from each reply, so a later failing run would make the mount look present again.
        programRan = programReply.ok;
        return programReply;
    }

private:
    bool programRan = false;
};

} // namespace

class TstMountsEject : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void parseMountInfo();
    void ejectThroughTheSeam_data();
    void ejectThroughTheSeam();
    void uuidsFromTheDeviceLinks();
    void fatCardComesAndGoes();
    void remountAtTheSamePlace_data();
    void remountAtTheSamePlace();
    void ejectThroughUDisks_data();
    void ejectThroughUDisks();
    void cleanupTestCase();

private:
    bool startSystemBus();
    QProcess m_bus; // a private bus standing in for the system bus
};

// Of the four lines only the garbage one is dropped. The octal escapes \040 (space) and \134
// (backslash) are decoded in both the mount point and the source. Optional fields such as
// "master:7 propagation:x" before the "-" are skipped. `readOnly` follows the per-mount options,
// as in "ro" with super options "rw". `volumeAt` takes a trailing slash but does not match a
// parent folder.
void TstMountsEject::parseMountInfo() {
    const QByteArray text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "garbage line\n"
        "95 22 0:51 / /media/me/MY\\040CARD ro,nosuid master:7 propagation:x - vfat /dev/sdb1 "
        "rw,fmask=0022\n"
        "96 22 0:52 / /tmp/a\\134b rw - fuse.fusefat /tmp/card\\040x.img rw\n";
    const QList<Volume> v = drives::parseMountInfo(text);
    QCOMPARE(v.size(), 3);
    QCOMPARE(v[1].mountId, 95);
    QCOMPARE(v[1].mountPoint, u"/media/me/MY CARD"_s);
    QCOMPARE(v[1].fsType, u"vfat"_s);
    QCOMPARE(v[1].device, u"/dev/sdb1"_s);
    QCOMPARE(v[1].devNumbers, u"0:51"_s);
    QVERIFY(v[1].readOnly);
    QVERIFY(!v[0].readOnly);
    QCOMPARE(v[2].mountPoint, u"/tmp/a\\b"_s);
    QCOMPARE(v[2].device, u"/tmp/card x.img"_s);
    QCOMPARE(volumeAt(v, u"/media/me/MY CARD/"_s)->mountId, 95);
    QVERIFY(!volumeAt(v, u"/media/me"_s));
}

void TstMountsEject::ejectThroughTheSeam_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("udisks");
    QTest::addColumn<QString>("unmountError");  // UDisks2 error name; empty: success
    QTest::addColumn<QString>("programOutput"); // "ok" for success
    QTest::addColumn<int>("syncError");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("calls");

    using O = EjectResult::Outcome;
    const QString s = u"sync /media/c"_s;
    const QString u = u"unmount /org/freedesktop/UDisks2/block_devices/sdb1"_s;
    const QString p = u"poweroff /org/freedesktop/UDisks2/drives/Reader"_s;
    // With UDisks2 the expected order is: flush, unmount of the block, power off of the drive. A
    // refused unmount ends before power off.
    QTest::newRow("udisks") << "vfat"_ba << true << QString() << QString() << 0 << int(O::Safe)
                            << QStringList{s, u, p};
    QTest::newRow("udisks busy") << "vfat"_ba << true << u"org.freedesktop.UDisks2.Error.DeviceBusy"_s
                                 << QString() << 0 << int(O::Busy) << QStringList{s, u};
    QTest::newRow("udisks not allowed")
        << "vfat"_ba << true << u"org.freedesktop.UDisks2.Error.NotAuthorized"_s << QString() << 0
        << int(O::NotAllowed) << QStringList{s, u};
    // Without UDisks2 the path goes to the `umount` program. Its output text alone tells busy from
    // not allowed.
    QTest::newRow("umount") << "vfat"_ba << false << QString() << u"ok"_s << 0 << int(O::Safe)
                            << QStringList{s, u"umount /media/c"_s};
    QTest::newRow("umount busy") << "vfat"_ba << false << QString() << u"umount: /media/c: target is busy."_s
                                 << 0 << int(O::Busy) << QStringList{s, u"umount /media/c"_s};
    QTest::newRow("umount not root") << "vfat"_ba << false << QString()
                                     << u"umount: /media/c: must be superuser to unmount."_s << 0
                                     << int(O::NotAllowed) << QStringList{s, u"umount /media/c"_s};
    // A FUSE type is unmounted with `fusermount -u` instead of `umount`.
    QTest::newRow("fuse") << "fuse.fusefat"_ba << false << QString() << u"ok"_s << 0 << int(O::Safe)
                          << QStringList{s, u"fusermount -u /media/c"_s};
    // A flush error stops everything after the sync, even with UDisks2 there.
    QTest::newRow("flush fails") << "vfat"_ba << true << QString() << QString() << EIO << int(O::FlushFailed)
                                 << QStringList{s};
}

void TstMountsEject::ejectThroughTheSeam() {
    QFETCH(QByteArray, type);
    QFETCH(bool, udisks);
    QFETCH(QString, unmountError);
    QFETCH(QString, programOutput);
    QFETCH(int, syncError);
    QFETCH(int, outcome);
    QFETCH(QStringList, calls);

    FakeSeam seam;
    // The card is at /media/c while eject is asked for "/media/c/". The expected "sync /media/c"
    // shows the table's mount point is what gets used.
    seam.table = mountLine(22, "/", "ext4") + mountLine(95, "/media/c", type);
    seam.tableAfter = mountLine(22, "/", "ext4");
    seam.udisks = udisks;
    seam.block = u"/org/freedesktop/UDisks2/block_devices/sdb1"_s;
    seam.unmountReply = {unmountError.isEmpty(), unmountError, u"refused"_s};
    seam.drive = u"/org/freedesktop/UDisks2/drives/Reader"_s;
    seam.programReply = {programOutput == u"ok"_s, {}, programOutput};
    seam.syncError = syncError;

    const EjectResult r = ejectCard(u"/media/c/"_s, seam);
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(seam.calls, calls);
    QVERIFY(!r.message.isEmpty());
    // The message is exactly `kSafeToRemove` when, and only when, the result is ok.
    QCOMPARE(r.message == kSafeToRemove, r.ok());
}

void TstMountsEject::uuidsFromTheDeviceLinks() {
    // Two device nodes every system has stand in for two card slots.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A link named like a FAT serial pointing at /dev/null makes /dev/null the card with that
    // UUID. /dev/zero gets no link, and the FUSE source "fusefat" is no device node.
    QVERIFY(QFile::link(u"/dev/null"_s, dir.filePath(u"1A2B-3C4D"_s)));
    const QByteArray table = mountLine(95, "/media/c", "vfat").replace("/dev/sdb1", "/dev/null") +
                             mountLine(96, "/media/d", "vfat").replace("/dev/sdb1", "/dev/zero") +
                             mountLine(97, "/media/e", "fuse.fusefat").replace("/dev/sdb1", "fusefat");
    QList<Volume> v = drives::parseMountInfo(table);
    QCOMPARE(v.size(), 3);
    const QList<Volume> without = v;
    addUuids(v, dir.path());
    QCOMPARE(v[0].uuid, u"1A2B-3C4D"_s);
    QVERIFY(v[1].uuid.isEmpty());
    QVERIFY(v[2].uuid.isEmpty());
    // The UUID takes part in `Volume` equality, which is what tells a different card in the same
    // slot and place apart.
    QVERIFY(v[0] != without[0]); // another card in the same slot at the same place differs
    QCOMPARE(v[1], without[1]);
}

void TstMountsEject::fatCardComesAndGoes() {
    // Nothing mounted there: refused before anything runs.
    FakeSeam none;
    none.table = mountLine(22, "/", "ext4");
    // With no mount at the path, eject answers `NotAMount` and makes no call at all.
    QCOMPARE(ejectCard(u"/media/c"_s, none).outcome, EjectResult::Outcome::NotAMount);
    QVERIFY(none.calls.isEmpty());

    // The FUSE tests come last: a missing service skips the rest of the program.
    if (!requireService(u"FUSE"_s, FatImage::missing().isEmpty(), FatImage::missing()))
        return;
    const QString mkfs = FatImage::tool("mkfs.vfat");

    QTemporaryDir dir;
    const QString image = dir.filePath(u"card.img"_s);
    const QString mount = dir.filePath(u"card"_s);
    QVERIFY(QDir().mkpath(mount));
    QString out;
    QVERIFY2(runTool(mkfs, {u"-C"_s, u"-n"_s, u"VELTRIO"_s, image, u"4096"_s}, &out), qPrintable(out));
    QVERIFY(runTool(u"mmd"_s, {u"-i"_s, image, u"::PROGRAMS"_s}));
    QFile lib(dir.filePath(u"lib"_s));
    QVERIFY(lib.open(QIODevice::WriteOnly) && lib.write("end\r\n") == 5);
    lib.close();
    QVERIFY(runTool(u"mcopy"_s, {u"-i"_s, image, lib.fileName(), u"::PROGRAMS/ROOTDIR.TXT"_s}));

    MountWatcher watcher;
    QVERIFY(watcher.isActive());
    QSignalSpy added(&watcher, &MountWatcher::volumeAdded);
    QSignalSpy removed(&watcher, &MountWatcher::volumeRemoved);
    // Mounted read-only in the background; the test is skipped when fusefat cannot mount it.
    if (!runTool(u"fusefat"_s, {u"-o"_s, u"ro"_s, image, mount}, &out))
        QSKIP(qPrintable(u"fusefat could not mount the image: "_s + out));
    // Unmounts only what is still mounted, so a passing eject leaves it nothing to do.
    auto cleanup = qScopeGuard([&] {
        if (volumeAt(currentVolumes(), mount))
            runTool(u"fusermount"_s, {u"-u"_s, mount});
    });
    // The watcher reports asynchronously, so the test waits for the added signal for this mount
    // point.
    QTRY_VERIFY(!volumesAt(added, mount).isEmpty());
    const Volume card = volumesAt(added, mount).constFirst();
    QCOMPARE(card.mountPoint, mount);
    QVERIFY(card.fsType.startsWith(u"fuse"_s));
    QVERIFY(card.readOnly);
    QVERIFY(watcher.volumes().contains(card));
    QVERIFY(isVeltrioCard(mount));
    QVERIFY(!isVeltrioCard(dir.path()));

    SystemEjectSeam seam; // no UDisks2 here: fusermount does it
    const EjectResult r = ejectCard(mount, seam);
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(r.message, u"It is now safe to remove the card."_s);
    QTRY_VERIFY(!volumesAt(removed, mount).isEmpty());
    // The removed volume equals the one that was added, field for field.
    QCOMPARE(volumesAt(removed, mount).constFirst(), card);
    QVERIFY(!watcher.volumes().contains(card));
    // A second eject finds nothing mounted there any more.
    QCOMPARE(ejectCard(mount, seam).outcome, EjectResult::Outcome::NotAMount);
}

void TstMountsEject::remountAtTheSamePlace_data() {
    QTest::addColumn<bool>("otherCard");
    QTest::newRow("the same card") << false;
    QTest::newRow("another card") << true;
}

// Unmounted and mounted again while the event loop does not run, as when the window is busy: the
// table then reads the same before and after (mount id and device numbers are reused).
void TstMountsEject::remountAtTheSamePlace() {
    QFETCH(bool, otherCard);
    FatImage first, second;
    QString out;
    QVERIFY2(first.create(&out) && second.create(&out), qPrintable(out));
    QVERIFY2(first.mountReadOnly(&out), qPrintable(out));
    const QString mount = first.mountPoint();
    MountWatcher watcher;
    QVERIFY(watcher.isActive());
    QSignalSpy added(&watcher, &MountWatcher::volumeAdded);
    QSignalSpy removed(&watcher, &MountWatcher::volumeRemoved);
    QSignalSpy remounted(&watcher, &MountWatcher::remounted);
    // Taken before the remount and compared at the end, in both rows.
    const Volume before = *volumeAt(watcher.volumes(), mount);

    QVERIFY(runTool(FatImage::tool("fusermount"), {u"-u"_s, mount}));
    const QString image = otherCard ? second.image() : first.image();
    // Mounted again at first's mount point: first's unmount ends it.
    QVERIFY2(runTool(FatImage::tool("fusefat"), {u"-o"_s, u"ro"_s, image, mount}, &out), qPrintable(out));
    // If another mount took the id or device numbers in between, the line differs. The watcher
    // then sees a plain remove and add rather than a remount, and the row is skipped.
    if (*volumeAt(currentVolumes(), mount) != before) {
        // Another mount took the numbers in between: the table tells, and a plain change is seen.
        QTRY_VERIFY(!volumesAt(removed, mount).isEmpty() && !volumesAt(added, mount).isEmpty());
        QVERIFY(first.unmount());
        QSKIP("another test's mount took the mount id: the table told the remount apart");
    }
    // An unchanged line still yields exactly one `remounted` carrying the mount point, plus one
    // removed and one added for it.
    QTRY_COMPARE(remounted.size(), 1);
    QCOMPARE(remounted.at(0).at(0).toString(), mount);
    QCOMPARE(volumesAt(removed, mount).size(), 1);
    QCOMPARE(volumesAt(added, mount).size(), 1);
    QCOMPARE(volumeAt(watcher.volumes(), mount), before);
    QVERIFY(first.unmount());
}

namespace {
QString systemPython() {
    // Only /usr/bin is searched, so this is the system interpreter that would have dbusmock
    // installed.
    return QStandardPaths::findExecutable(u"python3"_s, {u"/usr/bin"_s});
}
bool haveDBusMock() {
    // The mock needs `dbus-daemon`, that python3, and a `dbusmock` module it can import.
    return !QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty() && !systemPython().isEmpty() &&
           runTool(systemPython(), {u"-c"_s, u"import dbusmock"_s});
}
} // namespace

// Every test here that reaches the system bus gets the private one, which has no UDisks2 until a
// test puts the mock there: the machine's own is never asked to unmount anything.
void TstMountsEject::initTestCase() {
    // Without `dbus-daemon` no bus is started. `ejectThroughUDisks` then sees `m_bus` not running
    // and returns through `requireService`.
    if (!QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
        QVERIFY(startSystemBus());
}

bool TstMountsEject::startSystemBus() {
    // A session-style daemon serves as the system bus. `--print-address=1` writes its address on
    // stdout, which `readLine` picks up.
    m_bus.start(QStandardPaths::findExecutable(u"dbus-daemon"_s),
                {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    if (!m_bus.waitForReadyRead(10000))
        return false;
    const QByteArray address = m_bus.readLine().trimmed();
    // Read when the system bus is first used, which must be after this.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    // An empty address counts as failure even though the variable was already set.
    return !address.isEmpty();
}

void TstMountsEject::cleanupTestCase() {
    // Only a bus that is still running is stopped.
    if (m_bus.state() == QProcess::Running) {
        m_bus.terminate(); // by its PID
        m_bus.waitForFinished();
    }
}

void TstMountsEject::ejectThroughUDisks_data() {
    QTest::addColumn<QString>("unmountError");
    QTest::addColumn<bool>("canPowerOff");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("poweredOff");
    using O = EjectResult::Outcome;
    QTest::newRow("unmounted, powered off") << QString() << true << int(O::Safe) << true;
    QTest::newRow("unmounted, the reader stays on") << QString() << false << int(O::Safe) << false;
    QTest::newRow("busy") << u"org.freedesktop.UDisks2.Error.DeviceBusy"_s << true << int(O::Busy) << false;
    QTest::newRow("not allowed") << u"org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain"_s << true
                                 << int(O::NotAllowed) << false;
}

// The real D-Bus calls of eject, answered by python-dbusmock on a private bus.
void TstMountsEject::ejectThroughUDisks() {
    QFETCH(QString, unmountError);
    QFETCH(bool, canPowerOff);
    QFETCH(int, outcome);
    QFETCH(bool, poweredOff);
    if (!requireService(u"D-Bus mock"_s, haveDBusMock() && m_bus.state() == QProcess::Running,
                        u"dbus-daemon and python3-dbusmock"_s))
        return;

    FatImage fat;
    QString out;
    QVERIFY2(fat.create(&out) && fat.mountReadOnly(&out), qPrintable(out));
    // Handed to the template as JSON: the mount point to answer for, the block device, whether the
    // drive can power off, and the error name to answer Unmount with (empty for success).
    const QJsonObject parameters{{u"MountPoint"_s, fat.mountPoint()},
                                 {u"Device"_s, u"/dev/sdb1"_s},
                                 {u"CanPowerOff"_s, canPowerOff},
                                 {u"UnmountError"_s, unmountError}};
    QProcess mock;
    mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock.start(systemPython(), {u"-m"_s, u"dbusmock"_s, u"--template"_s, QStringLiteral(UDISKS2_TEMPLATE),
                                u"--parameters"_s, QString::fromUtf8(QJsonDocument(parameters).toJson())});
    auto stop = qScopeGuard([&] {
        mock.terminate(); // by its PID
        mock.waitForFinished();
    });
    QVERIFY(mock.waitForStarted());
    // The mock takes time to claim its name, so availability is polled for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(udisks::available(), 10000);
    QTRY_VERIFY(!udisks::blockFor(fat.mountPoint(), {}).isEmpty()); // the template's objects are there

    SystemEjectSeam seam;
    const EjectResult r = ejectCard(fat.mountPoint(), seam);
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(r.poweredOff, poweredOff);
    QVERIFY(!r.message.isEmpty());
    const bool stillMounted = volumeAt(currentVolumes(), fat.mountPoint()).has_value();
    // A failed eject must leave the mount in place, so the test unmounts it itself. A successful
    // one must leave it gone and say `kSafeToRemove`.
    QCOMPARE(stillMounted, !r.ok());
    if (r.ok())
        QCOMPARE(r.message, kSafeToRemove);
    else
        QVERIFY(fat.unmount());
}

QTEST_GUILESS_MAIN(TstMountsEject)
#include "tst_mounts_eject.moc"
