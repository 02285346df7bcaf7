#pragma once
// The add plan with its loudness columns, on three tracks of different loudness, for the README.

#include <QImage>

namespace helpgen {

// A null image when sox or lame could not make the sample tracks.
QImage levelPlanShot();

} // namespace helpgen
