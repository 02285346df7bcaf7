#pragma once
// The playlist number box: the device's ten numbers 1..9, 0 and their cyclic order.

#include <QString>

#include <optional>

namespace editor {

// The text's value when it is a whole number (an optional sign and decimal digits);
// nullopt for anything else. Values too large for 64 bits count as out of range.
std::optional<qint64> playlistNumberValue(const QString& text);

// What the box shows after a change to text: "1" when the number is above 9 or below 0,
// otherwise the text unchanged (also when it is not a number at all).
QString numberBoxRule(const QString& text);

// "Up" and "Down": 1 -> 2 ... 9 -> 0 -> 1 and back; a text that is no number starts over at "1".
QString stepUp(const QString& text);
QString stepDown(const QString& text);

// A number that may go into a file name: decimal digits only, value 0..9 ("05" is one).
bool isStorableNumber(const QString& text);

} // namespace editor
