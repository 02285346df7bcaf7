#include "advanced/adv_rules.h"
#include "card/settings_slots.h"

using namespace Qt::StringLiterals;

namespace adv {

namespace {
int volumeValue(const QString& volume) {
    bool ok = false;
    const int v = volume.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

QString volumeUp(const QString& volume) {
    const int v = volumeValue(volume);
    return QString::number(v < 9 ? v + 1 : 0);
}

QString volumeDown(const QString& volume) {
    const int v = volumeValue(volume);
    return QString::number(v > 0 ? v - 1 : 9);
}

int composedLength(card::TrackSettings settings) {
    // Composing refuses the first box that is not a number; its length does not depend on the
    // order of the commands, so a run of zeros as long as the typed time stands in for it.
    for (int guard = 0; guard <= card::kSlots * (card::kOutputs + 2); ++guard) {
        const card::ComposeResult composed = card::composeAdvString(settings, card::TimeRule::Typed);
        if (composed.status != card::ComposeResult::BadSlot)
            return composed.length;
        QString* slot = card::slotText(settings, composed.badSlot);
        if (!slot)
            return composed.length;
        const qsizetype typed = slot->trimmed().size();
        *slot = typed > 0 ? QString(typed, u'0') : QString();
    }
    return 0;
}

} // namespace adv
