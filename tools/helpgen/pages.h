#pragma once
// The three help pictures.

#include "tools/helpgen/paint_kit.h"

namespace helpgen {

inline constexpr QSize kPlaylistPictureSize{864, 615};
inline constexpr QSize kPlayerPictureSize{1008, 720};
inline constexpr QSize kAdvPictureSize{864, 615};
inline constexpr QSize kRehearsePictureSize{720, 560};

// Names of callout controls that the shot did not hold are added to `missing`.
QImage playlistSetupPage(const Shot& mainShot, QStringList* missing);
QImage playerOperationPage();
QImage advancedOptionsPage(const Shot& advShot, QStringList* missing);
QImage rehearsalPage(const Shot& rehearseShot, QStringList* missing);

} // namespace helpgen
