#pragma once
// Mounted volumes as they come and go, from the kernel's mount table; no polling.

#include <QByteArrayView>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

class QSocketNotifier;

namespace drives {

struct Volume {
    int mountId = -1;
    QString mountPoint; // absolute path, escapes undone
    QString device;     // the mount's source, e.g. /dev/sdb1 or the image fusefat mounted
    QString fsType;     // e.g. vfat, exfat, fuseblk, fuse.fusefat
    bool readOnly = false;
    friend bool operator==(const Volume&, const Volume&) = default;
};

// The lines of /proc/self/mountinfo; malformed lines are left out.
QList<Volume> parseMountInfo(QByteArrayView text);
// The mount table of this process right now.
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

    bool isActive() const { return m_fd >= 0; } // false where the mount table cannot be watched
    QList<Volume> volumes() const { return m_volumes; }

signals:
    void volumeAdded(const drives::Volume& volume);
    void volumeRemoved(const drives::Volume& volume);
    void volumesChanged(); // once after the added/removed signals of one change

private:
    void reread();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QList<Volume> m_volumes;
};

} // namespace drives

Q_DECLARE_METATYPE(drives::Volume)
