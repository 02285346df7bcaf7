#pragma once
// The window's logo and the maker's name, drawn by the program itself.

#include <QPixmap>
#include <QString>

namespace editor {
inline constexpr int kLogoWidth = 400;
inline constexpr int kLogoHeight = 82;
QPixmap drawLogo(); // kLogoWidth x kLogoHeight
QString makerName();
} // namespace editor
