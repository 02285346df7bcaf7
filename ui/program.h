#pragma once
// What every window of the program shares about the program itself.

#include <QString>

namespace ui {

// The short product title that captions every message box.
QString programTitle();

} // namespace ui
