#pragma once
// Track settings as text a user can copy, paste and mail: the advanced string's commands
// without the track name, e.g. "6V5 P10 1A0 3+10 3-20" ("V7 P5" when the mode is the plain one).
// Also the edits that act on all times at once.

#include "card/advanced_string.h"

#include <QString>

#include <optional>

namespace adv {

// The text of these settings, or the refusal when a box does not hold a time Save would take
// (whole seconds, 0 or more).
struct SettingsText {
    QString text;
    QString refusal;
};
SettingsText settingsText(const card::TrackSettings& settings);

// The settings a text names, with trackName as their name; nothing when the text is not
// settings (any word the device would not read as one of its commands, or a time Save refuses).
std::optional<card::TrackSettings> readSettingsText(const QString& text, const QString& trackName);

// A box as users count its slots, 1 to 10: "Output 3, slot 6 (Off)".
QString slotName(const card::SlotRef& ref);

// Every filled time moved by seconds; the refusal names the first box that would not hold a
// time afterwards (below 0, past the largest time, or not a number now).
struct Shifted {
    card::TrackSettings settings;
    QString refusal;
};
Shifted shiftTimes(const card::TrackSettings& settings, int seconds);

// The advanced string of these settings for another track.
card::ComposeResult composeFor(card::TrackSettings settings, const QString& trackName);

} // namespace adv
