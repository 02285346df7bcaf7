#pragma once
// The Check Card window on a small card with a few faults, for the README.

#include <QImage>

namespace helpgen {

// A null image when the window could not be shown or its check did not end.
QImage checkWindowShot();

} // namespace helpgen
