/*
 * Reads a track's commands with the device's rules, sorts them by time and keeps only those with a
 * time whose timing the rules judge to act. Each one is turned into a rehearsal Command with
 * milliseconds and a kind; commandText names a kind for display.
 */
#include "rehearsal/commands.h"

#include "card/device_rules.h"

using namespace Qt::StringLiterals;

namespace rehearsal {

namespace {

// The commands that can act, as the device's rules read them, in the order they act.
QList<Command> acting(QList<card::rules::Command> read) {
    // Sorting first puts the result in acting order.
    card::rules::sortByTime(read);
    QList<Command> commands;
    for (const card::rules::Command& c : std::as_const(read)) {
        // Commands without seconds, or whose timing is anything but Acts, are dropped.
        if (!c.seconds || card::rules::timingOf(*c.seconds, std::nullopt) != card::rules::Timing::Acts)
            continue;
        // Seconds become milliseconds (5 gives 5000). Slot kinds other than Output or AllOutputs
        // keep the Pause kind.
        Command command{Command::Pause, 0, qint64(*c.seconds) * 1000};
        if (c.slot.kind == card::SlotRef::Output) {
            command.kind = c.isOn() ? Command::OutputOn : Command::OutputOff;
            command.output = c.slot.output;
        } else if (c.slot.kind == card::SlotRef::AllOutputs) {
            command.kind = c.isOn() ? Command::AllOn : Command::AllOff;
        }
        commands.append(command);
    }
    return commands;
}

} // namespace

QList<Command> commandsOfString(const QString& adv) {
    return acting(card::rules::commandsOfLine(adv));
}

QList<Command> commandsOf(const card::TrackSettings& settings) {
    return acting(card::rules::commandsOfSettings(settings));
}

QString commandText(const Command& command) {
    switch (command.kind) {
    case Command::Pause:
        return u"pause"_s;
    case Command::OutputOn:
        return u"output %1 on"_s.arg(command.output);
    case Command::OutputOff:
        return u"output %1 off"_s.arg(command.output);
    case Command::AllOn:
        return u"all on"_s;
    case Command::AllOff:
        return u"all off"_s;
    }
    // Reached only for a kind value outside the enumerators.
    return {};
}

} // namespace rehearsal
