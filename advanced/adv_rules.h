#pragma once
// The advanced window's rules that need no window: volume stepping and the length line.

#include "card/advanced_string.h"

#include <QString>

namespace adv {

// The volume box read as a number (anything else counts as 0), stepped with wrap-around:
// up from 9 gives 0, down from 0 gives 9.
QString volumeUp(const QString& volume);
QString volumeDown(const QString& volume);

// The length the composed string has, also while a box holds something that is not a number
// of seconds yet: such a box counts with the text typed into it.
int composedLength(card::TrackSettings settings);

} // namespace adv
