#pragma once
// The hidden drive list behind the drive box: the mounted volumes a user could mean,
// card-like volumes first, each as its root path ending in '/'.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QStorageInfo;

struct VolumeInfo {
    QString rootPath;
    QString fileSystemType;
    bool valid = true;
    bool ready = true;

    static VolumeInfo from(const QStorageInfo& storage);
};

// Drops pseudo and system volumes, puts card-like ones first, keeps the platform's order
// within each group, and returns each root with a trailing '/'.
QStringList orderDrives(const QList<VolumeInfo>& volumes);
bool isCardLike(const VolumeInfo& volume);
bool isSystemVolume(const VolumeInfo& volume);

// Where the volumes come from; tests give their own so they never read this machine's mounts.
using VolumeSource = std::function<QList<VolumeInfo>()>;
// The computer's mounted volumes.
QList<VolumeInfo> mountedVolumes();

class DriveList : public QWidget {
    Q_OBJECT
public:
    // Without a source the computer's mounted volumes are read.
    explicit DriveList(QWidget* parent = nullptr, VolumeSource volumes = {});
    void setVolumeSource(VolumeSource volumes);

    // Reads the volumes afresh.
    void refresh();
    const QStringList& drives() const { return m_drives; }

private:
    VolumeSource m_volumes;
    QStringList m_drives;
};
