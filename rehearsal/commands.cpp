#include "rehearsal/commands.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace rehearsal {

namespace {

constexpr QLatin1StringView kMp3(".mp3");

std::optional<Command> commandOfSlot(Command::Kind kind, int output, const QString& text) {
    std::int16_t seconds = 0;
    if (!card::parseTime(text.trimmed(), &seconds) || seconds < 0)
        return std::nullopt;
    return Command{kind, output, qint64(seconds) * 1000};
}

void sortByTime(QList<Command>& commands) {
    std::stable_sort(commands.begin(), commands.end(),
                     [](const Command& a, const Command& b) { return a.atMs < b.atMs; });
}

// The slot a field filled, found by comparing the settings before and after it was applied.
std::optional<Command> filledSlot(const card::TrackSettings& before, const card::TrackSettings& after) {
    for (int i = 0; i < card::kSlots; ++i) {
        if (before.pauses[i].isEmpty() && !after.pauses[i].isEmpty())
            return commandOfSlot(Command::Pause, 0, after.pauses[i]);
        if (before.allOutputs[i].isEmpty() && !after.allOutputs[i].isEmpty())
            return commandOfSlot(i % 2 == 0 ? Command::AllOn : Command::AllOff, 0, after.allOutputs[i]);
    }
    for (int d = 0; d < card::kOutputs; ++d) {
        for (int i = 0; i < card::kSlots; ++i) {
            if (before.outputs[d][i].isEmpty() && !after.outputs[d][i].isEmpty())
                return commandOfSlot(i % 2 == 0 ? Command::OutputOn : Command::OutputOff, d + 1,
                                     after.outputs[d][i]);
        }
    }
    return std::nullopt;
}

} // namespace

QList<Command> commandsOfString(const QString& adv) {
    // The fields are cut as the device's reading cuts them; each goes through the card's own
    // DisplaySetting, so what it keeps and drops stays the card's rule, now in string order.
    QList<Command> commands;
    const qsizetype at = adv.indexOf(kMp3);
    if (at < 0)
        return commands;
    const qsizetype nameEnd = at + kMp3.size();
    if (adv.size() - nameEnd < 2)
        return commands;
    card::TrackSettings settings;
    qsizetype pos = nameEnd + 1;
    for (;;) {
        const qsizetype space = adv.indexOf(u' ', pos);
        const qsizetype end = space < 0 ? adv.size() : space;
        const QString field = adv.sliced(pos, end - pos);
        const card::TrackSettings before = settings;
        card::DisplaySetting(settings, field);
        if (const auto command = filledSlot(before, settings))
            commands.append(*command);
        if (space < 0 || field.isEmpty())
            break;
        pos = space + 1;
    }
    sortByTime(commands);
    return commands;
}

QList<Command> commandsOf(const card::TrackSettings& settings) {
    QList<Command> commands;
    const auto add = [&commands](Command::Kind kind, int output, const QString& text) {
        if (text.isEmpty())
            return;
        if (const auto command = commandOfSlot(kind, output, text))
            commands.append(*command);
    };
    for (int i = 0; i < card::kSlots; ++i) {
        add(Command::Pause, 0, settings.pauses[i]);
        add(i % 2 == 0 ? Command::AllOn : Command::AllOff, 0, settings.allOutputs[i]);
    }
    for (int d = 0; d < card::kOutputs; ++d) {
        for (int i = 0; i < card::kSlots; ++i)
            add(i % 2 == 0 ? Command::OutputOn : Command::OutputOff, d + 1, settings.outputs[d][i]);
    }
    sortByTime(commands);
    return commands;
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
    return {};
}

} // namespace rehearsal
