#pragma once
// The one painter of a track's strip: waveform, pause markers and one lane per output and ALL.
// The advanced window's timeline and the printed cue sheet both draw with it, so paper shows
// what the window shows.

#include "timeline/timeline_model.h"

#include <QFont>
#include <QPalette>
#include <QRect>
#include <QSize>

class QPainter;

namespace timeline {

// The strip's natural size at one unit per pixel.
QSize stripSize();
// Where the times are drawn inside a strip drawn into area.
QRect plotRect(const QRect& area);
int xOf(const QRect& area, const Model& model, double seconds);
double secondsAt(const QRect& area, const Model& model, int x);

// Draws the whole strip into area (its background included) with the palette's colours and the
// lane labels in font's family.
void paintStrip(QPainter& p, const QRect& area, const Model& model, const QPalette& palette,
                const QFont& font);

} // namespace timeline
