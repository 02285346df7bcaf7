#pragma once
// The few UDisks2 calls eject needs, over the system bus.

#include "drives/eject.h"

#include <QString>

namespace drives::udisks {

bool available();
QString blockFor(const QString& mountPoint, const QString& device);
SeamReply unmount(const QString& blockPath);
QString driveToPowerOff(const QString& blockPath);
SeamReply powerOff(const QString& drivePath);

} // namespace drives::udisks
