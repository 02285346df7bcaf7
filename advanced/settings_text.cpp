#include "advanced/settings_text.h"

#include "card/device_rules.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace adv {

namespace {
// A name the reader ends at, so that the text after it reads as it would on the card.
const QString kProbeName = u"x.mp3"_s;
} // namespace

SettingsText settingsText(const card::TrackSettings& settings) {
    card::TrackSettings nameless = settings;
    nameless.trackName.clear();
    // Save's rule: what Save refuses (a time below 0) is not copied or applied either.
    const card::ComposeResult composed = card::composeAdvString(nameless, card::TimeRule::Typed);
    if (composed.status == card::ComposeResult::BadSlot)
        return {{}, card::badSlotMessage(composed)};
    // The plain mode is a space before "V": left out, so a mail or a trimmed paste keeps the text whole.
    return {composed.text.trimmed(), {}};
}

std::optional<card::TrackSettings> readSettingsText(const QString& text, const QString& trackName) {
    static const QRegularExpression head(u"^[125-7]?V\\S$"_s);
    static const QRegularExpression command(u"^(P|[1-8][+-]|1[AX])-?\\d{1,5}$"_s);
    const QStringList words = text.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty() || !head.match(words.first()).hasMatch())
        return std::nullopt;
    int times = 0;
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (!command.match(words[i]).hasMatch())
            return std::nullopt;
        const QString time = words[i].mid(words[i].startsWith(u'P') ? 1 : 2);
        if (!card::rules::boxTimeOf(time)) // as Save: a time below 0 never acts
            return std::nullopt;
        ++times;
    }
    const QString mode = words.first().startsWith(u'V') ? u" "_s : QString();
    card::TrackSettings read = card::readAdvString(kProbeName + mode + words.join(u' '));
    // The boxes as saving leaves them: composing puts the commands in time order and the device
    // fills the boxes in the order it reads them, so "5-36 5-33" would come back swapped.
    read = card::readAdvString(card::composeAdvString(read).text);
    // More times than the boxes hold would be dropped silently: refused instead.
    int kept = 0;
    for (int i = 0; i < card::kSlots; ++i) {
        kept += !read.pauses[i].isEmpty() + !read.allOutputs[i].isEmpty();
        for (const auto& row : read.outputs)
            kept += !row[i].isEmpty();
    }
    if (kept != times)
        return std::nullopt;
    read.trackName = trackName;
    return read;
}

QString slotName(const card::SlotRef& ref) {
    const QString onOff = ref.slot % 2 == 0 ? u"On"_s : u"Off"_s;
    switch (ref.kind) {
    case card::SlotRef::Pause:
        return u"Auto pause, slot %1"_s.arg(ref.slot + 1);
    case card::SlotRef::Output:
        return u"Output %1, slot %2 (%3)"_s.arg(ref.output).arg(ref.slot + 1).arg(onOff);
    case card::SlotRef::AllOutputs:
        return u"ALL, slot %1 (%2)"_s.arg(ref.slot + 1).arg(onOff);
    }
    return {};
}

Shifted shiftTimes(const card::TrackSettings& settings, int seconds) {
    Shifted out{settings, {}};
    auto shift = [&](QString& slot, const card::SlotRef& ref) {
        if (slot.trimmed().isEmpty() || !out.refusal.isEmpty())
            return;
        const QString text = slot.trimmed();
        if (!card::rules::timeOf(text)) {
            out.refusal = u"%1: \"%2\" is not a number of seconds."_s.arg(slotName(ref), slot);
            return;
        }
        const int moved = text.toInt() + seconds;
        if (moved < 0)
            out.refusal =
                u"%1: %2 seconds would become %3, before the track starts."_s.arg(slotName(ref), text)
                    .arg(moved);
        else if (moved > 32767)
            out.refusal =
                u"%1: %2 seconds would become %3, more than 32767."_s.arg(slotName(ref), text).arg(moved);
        else
            slot = QString::number(moved);
    };
    for (int i = 0; i < card::kSlots; ++i)
        shift(out.settings.pauses[i], {card::SlotRef::Pause, 0, i});
    for (int d = 1; d <= card::kOutputs; ++d)
        for (int i = 0; i < card::kSlots; ++i)
            shift(out.settings.outputs[d - 1][i], {card::SlotRef::Output, d, i});
    for (int i = 0; i < card::kSlots; ++i)
        shift(out.settings.allOutputs[i], {card::SlotRef::AllOutputs, 0, i});
    if (!out.refusal.isEmpty())
        out.settings = settings;
    return out;
}

card::ComposeResult composeFor(card::TrackSettings settings, const QString& trackName) {
    settings.trackName = trackName;
    return card::composeAdvString(settings);
}

} // namespace adv
