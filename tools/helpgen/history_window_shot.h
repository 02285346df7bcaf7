#pragma once
// The Card History window on a small show with a few days of changes, for the README.

#include <QImage>

namespace helpgen {

// A null image when the sample card or its history could not be made.
QImage historyWindowShot();

} // namespace helpgen
