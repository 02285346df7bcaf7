#pragma once
// Mounted volumes as they come and go, from the kernel's mount table; no polling. The table is
// read on a thread of its own the moment the kernel marks it, so a busy window cannot let an
// unmount and the next mount at the same place run together unseen.

#include <QByteArrayView>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <thread>

namespace drives {

// Mount ids and device numbers are reused at once, and fusefat's source is always "fusefat": two
// cards mounted one after the other at one place may differ in nothing the table shows. What
// tells them apart where it is known is the file system's UUID.
struct Volume {
    int mountId = -1;
    QString mountPoint; // absolute path, escapes undone
    QString device;     // the mount's source, e.g. /dev/sdb1, or "fusefat"
    QString fsType;     // e.g. vfat, exfat, fuseblk, fuse.fusefat
    bool readOnly = false;
    QString devNumbers; // "major:minor", the st_dev of every file in it
    QString uuid;       // of the file system on a device the system names by UUID; else empty
    friend bool operator==(const Volume&, const Volume&) = default;
};

// The lines of /proc/self/mountinfo; malformed lines are left out. UUIDs stay empty.
QList<Volume> parseMountInfo(QByteArrayView text);
// Fills in the UUIDs of volumes on devices listed in byUuid (symbolic links named by UUID).
void addUuids(QList<Volume>& volumes, const QString& byUuid = QStringLiteral("/dev/disk/by-uuid"));
// The mount table of this process right now, UUIDs included.
QList<Volume> currentVolumes();
// The volume mounted last at mountPoint (a trailing '/' is ignored).
std::optional<Volume> volumeAt(const QList<Volume>& volumes, const QString& mountPoint);

// Holds Programs/RootDir.txt, in any letter case.
bool isVeltrioCard(const QString& mountPoint);

class MountWatcher : public QObject {
    Q_OBJECT
public:
    explicit MountWatcher(QObject* parent = nullptr);
    ~MountWatcher() override;

    bool isActive() const { return m_reader.joinable(); } // false where the mount table cannot be watched
    QList<Volume> volumes() const { return m_volumes; }

signals:
    void volumeAdded(const drives::Volume& volume);
    void volumeRemoved(const drives::Volume& volume);
    // A file system was mounted where another one was before (after its volumeAdded): another
    // card, or the same one mounted again, however quickly the one followed the other.
    void remounted(const QString& mountPoint);
    void volumesChanged(); // once after the other signals of one change

private:
    void apply(const QList<Volume>& now);

    int m_fd = -1;
    int m_stop = -1; // an eventfd that ends the reading thread
    std::thread m_reader;
    QList<Volume> m_volumes;
    QSet<QString> m_left; // mount points whose volume went and none came back yet
};

} // namespace drives

Q_DECLARE_METATYPE(drives::Volume)
