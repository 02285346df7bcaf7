#pragma once
// A rehearsal's input read from a card: the playlist under one selector number.

#include "card/card_files.h"
#include "rehearsal/rehearsal.h"

#include <functional>
#include <optional>

namespace rehearsal {

// A track's length in milliseconds from its file's path; nullopt when it cannot be told.
using LengthLookup = std::function<std::optional<qint64>(const QString& path)>;

// True for the selector's numbers, one digit "0" to "9".
bool isSelectorNumber(QStringView number);

// Reads the playlist file under number with the card's own reader. A missing playlist is not an
// error here but the input's noPlaylist (the player shows it on its lamp); entries whose file is
// not on the card are marked missing. Errors: a bad number, a card folder or playlist file that
// cannot be read. A null lengthOf leaves every length unknown.
card::CardResult<Input> readCardInput(const QString& root, const QString& number,
                                      const LengthLookup& lengthOf);

// The same for entries not saved yet (advanced strings, as a playlist file would hold them).
card::CardResult<Input> playlistInput(const QString& root, const QString& number,
                                      const QStringList& advStrings, const LengthLookup& lengthOf);

} // namespace rehearsal
