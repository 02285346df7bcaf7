#pragma once
// What a track does by itself while it plays: its commands as times in the track.

#include "card/advanced_string.h"

#include <QList>
#include <QString>

namespace rehearsal {

struct Command {
    enum Kind { Pause, OutputOn, OutputOff, AllOn, AllOff };
    Kind kind = Pause;
    int output = 0;  // 1..8 for OutputOn and OutputOff, else 0
    qint64 atMs = 0; // position in the track
    friend bool operator==(const Command&, const Command&) = default;
};

// The commands of an advanced string in the order they act: by time, equal times in the string's
// order. What the device's reading drops (full slots, unknown fields, fields after two spaces)
// gives no command, nor does a time that is not a time (card/device_rules.h) or lies below 0.
QList<Command> commandsOfString(const QString& adv);

// The same for track settings; equal times act in the order composing writes them.
QList<Command> commandsOf(const card::TrackSettings& settings);

// "pause", "output 3 on", "all off".
QString commandText(const Command& command);

} // namespace rehearsal
