#include "card/card_state.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>

namespace card {

FolderProblem folderProblem(const QString& root, const CardError& failure) {
    if (root.isEmpty())
        return FolderProblem::None;
    if (!QFileInfo(root).isDir())
        return FolderProblem::Missing;
    // A locked SD card reaches the system as a read-only medium: writes fail with EROFS.
    if (failure.reason == qt_error_string(EROFS) || QStorageInfo(root).isReadOnly())
        return FolderProblem::WriteProtected;
    return FolderProblem::None;
}

} // namespace card
