#pragma once
// A volume source with nothing mounted, so window tests never read this machine's mounts.

#include "editor/drive_list.h"

inline QList<VolumeInfo> noVolumes() {
    return {};
}
