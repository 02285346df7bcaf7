#pragma once
// Which card a folder is on, so that another card mounted at the same place is seen as new: the
// file system's UUID where the system knows it, else the device and mount, else the folder.

#include <QString>

namespace drives {

// "uuid:…", "dev:major:minor mount:id size:blocks", or "dir:folder"; empty for an empty folder.
QString cardIdentity(const QString& folder);

} // namespace drives
