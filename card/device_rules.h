#pragma once
// The device's rules in one place: what a time is, when a command acts, the order commands act
// in, what a name may hold and how long it may be. Every reader of times and names asks here,
// so that the window, the check, the rehearsal and the copy plan cannot disagree.

#include "card/advanced_string.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace card::rules {

// ---- Times --------------------------------------------------------------------------------------

inline constexpr int kEarliestTime = -32768;
inline constexpr int kLatestTime = 32767;

// A time is whole seconds in decimal digits after an optional minus sign, -32768 to 32767; leading
// zeros are allowed ("07" is 7). Nothing else is a time: no "+", no fraction, no blank inside.
std::optional<std::int16_t> timeOf(QStringView text);
// A time a box may be saved with: a time of 0 or more (a time below 0 never acts).
std::optional<std::int16_t> boxTimeOf(QStringView text);

// ---- When a command acts ------------------------------------------------------------------------

// A command acts at its second while the track still plays: at 0 or later, and before the end. A
// time equal to the track's length (or later) comes when the track is over, one below 0 never.
enum class Timing { Acts, BeforeStart, AtOrAfterEnd };
// lengthMs: the track's length; nullopt or negative while unknown (then only the start is known).
Timing timingOf(int seconds, std::optional<qint64> lengthMs);
inline bool acts(int seconds, std::optional<qint64> lengthMs) {
    return timingOf(seconds, lengthMs) == Timing::Acts;
}

// ---- Commands -----------------------------------------------------------------------------------

// One command as the device reads it: the slot the reading puts it in and the slot's text.
struct Command {
    SlotRef slot;
    QString text;                        // as the slot holds it ("07", "1.5")
    std::optional<std::int16_t> seconds; // the text as a time; nullopt: never acts
    QString field;                       // the stored field ("3+07"); empty for settings
    bool isOn() const { return slot.kind != SlotRef::Pause && slot.slot % 2 == 0; }
};

// The commands of a stored line in the order they stand. Fields the reading drops (unknown,
// a full row, after two blanks in a row) give none; `fields` gets every field as read.
QList<Command> commandsOfLine(const QString& adv, QList<ReadField>* fields = nullptr);
// The commands of settings (boxes as typed, surrounding blanks ignored), in the order composing
// writes them: slot by slot pause then ALL, then outputs 1 to 8 slot by slot.
QList<Command> commandsOfSettings(const TrackSettings& settings);
// The order the device acts in: by time; equal times keep their order. Commands without a time
// (they never act) go to the end.
void sortByTime(QList<Command>& commands);
// The first command that stands after one with a later time (the line is out of time order), or -1.
qsizetype firstOutOfOrder(const QList<Command>& commands);

// ---- Names --------------------------------------------------------------------------------------

// The player's advice for names: up to 20 letters, digits and blanks before ".mp3" (the first
// not a blank: the settings line drops blanks at its start).
inline constexpr int kDeviceSafeStemLength = 20;
bool isDeviceSafeCharacter(QChar c); // A-Z, a-z, 0-9 and the blank
bool isDeviceSafeName(const QString& name);
// The n-th name (n >= 2) for a name that is taken: "Song 1.mp3" gives "Song 1 2.mp3", still device-
// safe (the stem cut to make room); any other name "Name (2).mp3", cut to kLongestCopyName.
QString keepBothName(const QString& name, int n);

// ---- Lengths ------------------------------------------------------------------------------------

// A track's line holds 79 characters: name, mode character, volume field, commands.
inline constexpr int kLineLength = kMaxAdvLength;
// A card file without settings is named in its line as "Name.mp3 V7". A longer name than this
// does not fit its line, so the device reads a cut name: the check's limit for names on a card.
inline constexpr int kLongestReadableName = kLineLength - 3;
// Room kept for settings when the copy plan names a file: mode character and volume (3), then four
// commands such as " P600" (5 each). Longer names are cut when copied, so every copied file can
// still get a few times.
inline constexpr int kSettingsRoom = 3 + 4 * 5;
inline constexpr int kLongestCopyName = kLineLength - kSettingsRoom;
static_assert(kLongestCopyName == 56 && kLongestReadableName == 76);

} // namespace card::rules
