// Names planned for files copied onto a card. The input is lines: the first names the clash policy
// ("r", "s" or "k"); then "c NAME" a file on the card, "s NAME" a source, "x NAME" a source that
// does not decode, "n NAME/CHOSEN" a source with a name chosen by hand.
// Every name planned for a copy is usable on the card, no two fold alike (nor with a card file
// they do not replace), proposals follow the player's advice, and names that already do stay as
// they are.
#include "card/name_plan.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

using namespace card;

namespace {

QString folded(const QString& name) {
    return name.toCaseFolded();
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(u'\n');
    NamePlanInput input;
    input.policy = lines.front().startsWith(u'r')   ? ClashPolicy::Replace
                   : lines.front().startsWith(u's') ? ClashPolicy::Skip
                                                    : ClashPolicy::KeepBoth;
    input.clusterBytes = 4096;
    input.freeBytes = qint64(1) << 40;
    for (const QString& line : lines.sliced(1)) {
        if (line.size() < 2 || input.sources.size() > 300)
            continue;
        const QString name = line.sliced(2);
        NameSource source;
        source.size = 1000;
        source.fileName = name;
        switch (line.front().unicode()) {
        case 'c':
            input.cardFiles << name;
            continue;
        case 'x':
            source.decodes = false;
            break;
        case 'n':
            source.fileName = name.section(u'/', 0, 0);
            source.chosenName = name.section(u'/', 1);
            break;
        default:
            break;
        }
        input.sources << source;
    }

    const NamePlan plan = planNames(input);
    check(plan.files.size() == input.sources.size());
    QHash<QString, QString> cardByFold;
    for (const QString& f : input.cardFiles)
        cardByFold.insert(folded(f), f);
    QSet<QString> targets;
    QSet<QString> proposals;
    for (qsizetype i = 0; i < plan.files.size(); ++i) {
        const PlannedFile& f = plan.files[i];
        const NameSource& source = input.sources[i];
        check(f.source == i);
        check(isDeviceSafe(f.deviceSafeName));
        check(!proposals.contains(folded(f.deviceSafeName)));
        proposals.insert(folded(f.deviceSafeName));
        if (!source.decodes)
            check(f.action == PlanAction::Refuse);
        if (!f.willCopy())
            continue;
        check(checkCardName(f.targetName).isEmpty());
        check(f.targetName.size() <= kMaxCardNameLength);
        const QString key = folded(f.targetName);
        check(!targets.contains(key));
        targets.insert(key);
        if (f.action == PlanAction::Replace)
            check(cardByFold.contains(key) && folded(f.replaces) == key);
        else
            check(!cardByFold.contains(key) && f.replaces.isEmpty());
        if (source.chosenName.isEmpty() && isDeviceSafe(source.fileName) && f.reasons.isEmpty())
            check(f.targetName == source.fileName);
    }
    check(plan.canCopy() == !targets.isEmpty());

    // Each name alone: the card's name is usable and final, the proposal follows the advice.
    for (const NameSource& source : std::as_const(input.sources)) {
        QStringList reasons;
        const QString name = cardName(source.fileName, &reasons);
        check(checkCardName(name).isEmpty());
        check(cardName(name) == name);
        check(reasons.isEmpty() == (name == source.fileName));
        const QString proposal = deviceSafeName(source.fileName);
        check(isDeviceSafe(proposal));
        check(deviceSafeName(proposal) == proposal);
        check(cardName(proposal) == proposal);
        if (isDeviceSafe(source.fileName))
            check(cardName(source.fileName) == source.fileName);
    }
    return 0;
}
