/*
 * Turns source file names into names for the card's root, with the reasons each differs. cardName
 * repairs a name, checkCardName only reports what a typed name breaks, and deviceSafeName builds
 * the stricter proposal. planNames runs every source through them in source order and settles
 * clashes of case-folded names, first with earlier sources and then with the card's listing, under
 * the chosen policy. Finally it weighs cluster-rounded sizes against the free space.
 */
#include "card/name_plan.h"

#include "card/card_files.h"
#include "card/card_text.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace card {

namespace {

const QString kExt = u".mp3"_s;

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

bool isForbidden(char32_t c) {
    // Controls plus the nine ASCII punctuation characters listed, which cardName turns into "_".
    return isControl(c) || (c < 0x80 && QByteArrayView("\\/:*?\"<>|").contains(char(c)));
}

// A character counts as held unless toAnsi turns it into "?", which "?" itself is excepted from;
// anything beyond U+FFFF is refused before the lookup.
bool inCodePage(char32_t c) {
    if (c >= 0x10000)
        return false;
    const char16_t ch = char16_t(c);
    return toAnsi(QStringView(&ch, 1)) != "?"_ba || ch == u'?';
}

QString fromCodePoint(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

// Letters that carry their mark inside and so survive NFKD unchanged.
QString plainLetters(char32_t c, bool asciiOnly) {
    static const QHash<char32_t, QString> always = {
        {U'ł', u"l"_s}, {U'Ł', u"L"_s}, {U'đ', u"d"_s}, {U'Đ', u"D"_s}, {U'ħ', u"h"_s},
        {U'Ħ', u"H"_s}, {U'ı', u"i"_s}, {U'ŧ', u"t"_s}, {U'Ŧ', u"T"_s}, {U'ŀ', u"l"_s},
        {U'Ŀ', u"L"_s}, {U'ƒ', u"f"_s}, {U'ĸ', u"k"_s}, {U'ŉ', u"n"_s}};
    // Letters Windows-1252 holds but the player's advice (plain letters) does not.
    static const QHash<char32_t, QString> ascii = {
        {U'ß', u"ss"_s}, {U'æ', u"ae"_s}, {U'Æ', u"AE"_s}, {U'œ', u"oe"_s}, {U'Œ', u"OE"_s}, {U'ø', u"o"_s},
        {U'Ø', u"O"_s},  {U'þ', u"th"_s}, {U'Þ', u"Th"_s}, {U'ð', u"d"_s},  {U'Ð', u"D"_s}};
    if (auto it = always.constFind(c); it != always.constEnd())
        return *it;
    if (asciiOnly)
        if (auto it = ascii.constFind(c); it != ascii.constEnd())
            return *it;
    QString out;
    for (QChar part : fromCodePoint(c).normalized(QString::NormalizationForm_KD)) {
        if (!part.isMark())
            out += part;
    }
    return out;
}

// The closest plain text the card's code page holds; empty when there is none.
QString transliterated(char32_t c) {
    const QString plain = plainLetters(c, false);
    for (char32_t p : plain.toUcs4())
        if (!inCodePage(p) || isForbidden(p))
            return {};
    return plain;
}

bool hasMp3Extension(const QString& name) {
    return name.endsWith(kExt, Qt::CaseInsensitive);
}

QString stemOf(const QString& name) {
    return hasMp3Extension(name) ? name.chopped(kExt.size()) : name;
}

QString quotedList(const QStringList& parts) {
    QStringList quoted;
    for (const QString& p : parts)
        quoted << u"\u201C"_s + p + u"\u201D"_s;
    return quoted.join(u' ');
}

// Every clash test compares these, so "Song.mp3" and "SONG.MP3" count as the same name.
QString folded(const QString& name) {
    return name.toCaseFolded();
}

// "Name (2).mp3", shortened so the whole name still fits.
QString numberedName(const QString& name, int n) {
    return rules::keepBothName(name, n);
}

// C locale and SI units (powers of 1000) with one decimal, so the message reads the same under
// every user locale.
QString formattedBytes(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// Space a file takes, rounded up to whole clusters: 5000 bytes with 4096-byte clusters give (5000
// + 4095) / 4096 = 2 clusters, 8192 bytes; 0 stays 0.
qint64 onCard(qint64 size, qint64 cluster) {
    if (cluster <= 1)
        return size;
    return (size + cluster - 1) / cluster * cluster;
}

struct Problems {
    QStringList forbidden;
    bool controls = false;
    QStringList foreign; // not in the code page
};

} // namespace

// The order of steps matters: blanks go before the dot test, so " .x" becomes "_x"; the "Track"
// fallback comes after both; the cut to room comes last, so it only removes characters.
QString cardName(const QString& sourceName, QStringList* reasons) {
    QStringList why;
    // NFC first, so a decomposed "é" is one character, checked once instead of as "e" and a
    // separate mark.
    const QString name = sourceName.normalized(QString::NormalizationForm_C);
    QString stem = stemOf(name);
    if (!hasMp3Extension(name))
        why << u"The name got the extension .mp3."_s;
    else if (!name.endsWith(kExt))
        why << u"The extension became lower-case .mp3 so the library lists the file."_s;

    Problems found;
    QString clean;
    // Forbidden characters become "_", code-page characters stay, anything else is replaced by its
    // transliteration or "_"; each offender is listed once for the reasons.
    for (char32_t c : stem.toUcs4()) {
        if (isForbidden(c)) {
            if (isControl(c))
                found.controls = true;
            else if (!found.forbidden.contains(fromCodePoint(c)))
                found.forbidden << fromCodePoint(c);
            clean += u'_';
        } else if (inCodePage(c)) {
            clean += fromCodePoint(c);
        } else {
            if (!found.foreign.contains(fromCodePoint(c)))
                found.foreign << fromCodePoint(c);
            const QString plain = transliterated(c);
            clean += plain.isEmpty() ? u"_"_s : plain;
        }
    }
    if (!found.forbidden.isEmpty() || found.controls) {
        QStringList what = found.forbidden;
        QString text = u"A card file name cannot hold "_s + quotedList(what);
        if (found.controls)
            text += what.isEmpty() ? u"control characters"_s : u" or control characters"_s;
        why << text + u": replaced by _."_s;
    }
    if (!found.foreign.isEmpty())
        why << u"The player cannot show "_s + quotedList(found.foreign) +
                   u": replaced by the closest plain letters or _."_s;

    bool inner = false;
    // Searching again from at + 1 finds each occurrence in any case; only its dot is replaced, so
    // "a.MP3 live" becomes "a_MP3 live".
    for (qsizetype at = clean.indexOf(kExt, 0, Qt::CaseInsensitive); at >= 0;
         at = clean.indexOf(kExt, at + 1, Qt::CaseInsensitive)) {
        clean[at] = u'_';
        inner = true;
    }
    if (inner)
        why << u"\".mp3\" inside the name became \"_mp3\": it may only stand at the end."_s;

    qsizetype blanks = 0;
    while (blanks < clean.size() && clean.at(blanks) == u' ')
        ++blanks;
    if (blanks > 0) {
        clean.remove(0, blanks);
        why << u"Blanks at the start were removed: the track's settings line drops them."_s;
    }
    if (clean.startsWith(u'.')) {
        clean[0] = u'_';
        why << u"A name starting with a dot is hidden on the card: the dot became _."_s;
    }
    if (clean.isEmpty()) {
        clean = u"Track"_s;
        why << u"A name is needed before .mp3."_s;
    }
    // kMaxCardNameLength counts ".mp3", so the stem keeps 4 characters less: 56 - 4 = 52.
    const qsizetype room = kMaxCardNameLength - kExt.size();
    if (clean.size() > room) {
        clean.truncate(room);
        why << u"The name was shortened to %1 characters so the track's settings still fit on its line."_s
                   .arg(kMaxCardNameLength);
    }
    if (reasons)
        *reasons << why;
    return clean + kExt;
}

// ASCII passes as is and other characters go through plainLetters with the ASCII table. Each
// character that is not an ASCII letter or digit becomes a blank, and simplified() collapses runs:
// "Café - Live!.mp3" gives "Cafe   Live " and then "Cafe Live.mp3". trimmed() follows the cut
// because a cut may end on a blank.
QString deviceSafeName(const QString& sourceName) {
    QString stem;
    for (char32_t c : stemOf(sourceName.normalized(QString::NormalizationForm_C)).toUcs4()) {
        const QString plain = (c < 0x80) ? fromCodePoint(c) : plainLetters(c, true);
        for (QChar p : plain)
            stem += (p.unicode() < 0x80 && p.isLetterOrNumber()) ? p : QChar(u' ');
        if (plain.isEmpty())
            stem += u' ';
    }
    stem = stem.simplified();
    stem.truncate(kDeviceSafeStemLength);
    stem = stem.trimmed();
    if (stem.isEmpty())
        stem = u"Track"_s;
    return stem + kExt;
}

bool isDeviceSafe(const QString& name) {
    return rules::isDeviceSafeName(name);
}

// Reports problems without repairing anything; an empty name stops at one problem. The length test
// counts the whole name with ".mp3" against kMaxCardNameLength.
QStringList checkCardName(const QString& name) {
    QStringList problems;
    if (name.isEmpty())
        return {u"The name is empty."_s};
    if (!name.endsWith(kExt))
        problems << u"The name must end in .mp3 (lower case) for the library to list the file."_s;
    const QString stem = stemOf(name);
    if (stem.isEmpty())
        problems << u"A name is needed before .mp3."_s;
    Problems found;
    for (char32_t c : stem.toUcs4()) {
        if (isControl(c))
            found.controls = true;
        else if (isForbidden(c) && !found.forbidden.contains(fromCodePoint(c)))
            found.forbidden << fromCodePoint(c);
        else if (!isForbidden(c) && !inCodePage(c) && !found.foreign.contains(fromCodePoint(c)))
            found.foreign << fromCodePoint(c);
    }
    if (!found.forbidden.isEmpty())
        problems << u"A card file name cannot hold "_s + quotedList(found.forbidden) + u"."_s;
    if (found.controls)
        problems << u"A card file name cannot hold control characters."_s;
    if (!found.foreign.isEmpty())
        problems << u"The player cannot show "_s + quotedList(found.foreign) + u"."_s;
    if (stem.contains(kExt, Qt::CaseInsensitive))
        problems << u"\".mp3\" may only stand at the end of the name."_s;
    if (stem.startsWith(u' '))
        problems << u"The name must not start with a blank."_s;
    if (stem.startsWith(u'.'))
        problems << u"A name starting with a dot is hidden on the card."_s;
    if (name.size() > kMaxCardNameLength)
        problems << u"The name has %1 characters; at most %2 fit beside the track's settings."_s
                        .arg(name.size())
                        .arg(kMaxCardNameLength);
    return problems;
}

bool NamePlan::canCopy() const {
    if (bytesMissing > 0)
        return false;
    for (const PlannedFile& f : files)
        if (f.willCopy())
            return true;
    return false;
}

// Only files to copy take part; planNames leaves their target names distinct even after case
// folding, so byName maps each sorted name back to one index.
QList<int> NamePlan::copyOrder() const {
    QStringList names;
    QHash<QString, int> byName;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (!files[i].willCopy())
            continue;
        names << files[i].targetName;
        byName.insert(files[i].targetName, int(i));
    }
    sortLibrary(names);
    QList<int> order;
    for (const QString& n : names)
        order << byName.value(n);
    return order;
}

NamePlan planNames(const NamePlanInput& input) {
    NamePlan plan;
    QHash<QString, QString> onCardByFold;
    for (const QString& f : input.cardFiles)
        onCardByFold.insert(folded(f), f);
    QHash<QString, int> plannedByFold; // names the plan already gives, to their file
    QHash<QString, int> proposals;     // device-safe proposals handed out so far
    // The number to try next per clashing name: many equal names then cost one try each, not a
    // count from 2 every time.
    QHash<QString, int> nextNumber;
    QHash<QString, int> nextProposal;

    // A name is taken when the card holds it or the plan already gives it, either in any letter
    // case.
    const auto isTaken = [&](const QString& name) {
        const QString key = folded(name);
        return onCardByFold.contains(key) || plannedByFold.contains(key);
    };
    // The stored number moves past each one tried, so for "A&B.mp3" the first call returns "A&B
    // (2).mp3" and leaves 3 to try next.
    const auto numberedFree = [&](const QString& name) {
        int& n = nextNumber[folded(name)];
        QString numbered;
        for (n = std::max(n, 2); numbered.isEmpty() || isTaken(numbered); ++n)
            numbered = numberedName(name, n);
        return numbered;
    };

    for (qsizetype i = 0; i < input.sources.size(); ++i) {
        const NameSource& src = input.sources[i];
        PlannedFile f;
        f.source = int(i);

        // Proposals are made unique among the sources only, not against the card: "Café.mp3" and
        // "Cafe.mp3" both give "Cafe.mp3", and the second gets "Cafe 2.mp3".
        const QString safe = deviceSafeName(src.fileName);
        QString proposal = safe;
        if (proposals.contains(folded(proposal))) {
            int& n = nextProposal[folded(safe)];
            for (n = std::max(n, 2); proposals.contains(folded(proposal)); ++n)
                proposal = rules::keepBothName(safe, n);
        }
        proposals.insert(folded(proposal), int(i));
        f.deviceSafeName = proposal;

        // A refused file still gets a card name to show, without cardName's reasons, and stays out
        // of plannedByFold, so it blocks no other name.
        if (!src.decodes) {
            f.action = PlanAction::Refuse;
            f.targetName = cardName(src.fileName);
            f.reasons << (src.refusal.isEmpty() ? u"This file is not an MP3 file."_s : src.refusal);
            plan.files << f;
            continue;
        }
        // A chosen name is used verbatim when checkCardName finds nothing; when it does, the file
        // is refused with that name kept as its target.
        if (!src.chosenName.isEmpty()) {
            f.targetName = src.chosenName;
            const QStringList problems = checkCardName(src.chosenName);
            if (!problems.isEmpty()) {
                f.action = PlanAction::Refuse;
                f.reasons << problems;
                plan.files << f;
                continue;
            }
            if (src.chosenName != src.fileName)
                f.reasons << u"Renamed by hand."_s;
        } else {
            f.targetName = cardName(src.fileName, &f.reasons);
        }

        // Earlier sources are checked before the card: once a source has taken a name, a later one
        // clashes with that source, not with the card's file.
        const QString key = folded(f.targetName);
        if (auto earlier = plannedByFold.constFind(key); earlier != plannedByFold.constEnd()) {
            PlannedFile& other = plan.files[*earlier];
            const QString otherSource = input.sources[other.source].fileName;
            switch (input.policy) {
            // The later source inherits the earlier one's action and replaced name, so a card file
            // being replaced stays replaced, now by this source; the earlier one is skipped and
            // the map points here.
            case ClashPolicy::Replace:
                f.action = other.action;
                f.replaces = other.replaces;
                if (f.action == PlanAction::Replace)
                    f.reasons << u"Replaces %1 on the card."_s.arg(f.replaces);
                other.action = PlanAction::Skip;
                other.replaces.clear();
                other.reasons << u"%1 is copied under the same name instead."_s.arg(src.fileName);
                plannedByFold[key] = int(i);
                break;
            case ClashPolicy::Skip:
                f.action = PlanAction::Skip;
                f.reasons << u"%1 is copied under the same name."_s.arg(otherSource);
                break;
            case ClashPolicy::KeepBoth: {
                // The reason quotes the clashing name, so it is added before targetName takes the
                // numbered one.
                const QString numbered = numberedFree(f.targetName);
                f.reasons << u"%1 is copied under the name %2 already: renamed."_s.arg(otherSource,
                                                                                       f.targetName);
                f.targetName = numbered;
                plannedByFold.insert(folded(numbered), int(i));
                break;
            }
            }
        } else if (auto there = onCardByFold.constFind(key); there != onCardByFold.constEnd()) {
            switch (input.policy) {
            case ClashPolicy::Replace:
                f.action = PlanAction::Replace;
                f.replaces = *there;
                f.reasons << u"Replaces %1 on the card."_s.arg(*there);
                // Entered so later sources with the same name clash with this one rather than with
                // the card's file.
                plannedByFold.insert(key, int(i));
                break;
            // Not entered in plannedByFold: a later source with this name meets the card's file
            // again and is skipped too.
            case ClashPolicy::Skip:
                f.action = PlanAction::Skip;
                f.reasons << u"%1 is already on the card."_s.arg(*there);
                break;
            case ClashPolicy::KeepBoth: {
                const QString numbered = numberedFree(f.targetName);
                f.reasons << u"%1 is already on the card: renamed."_s.arg(*there);
                f.targetName = numbered;
                plannedByFold.insert(folded(numbered), int(i));
                break;
            }
            }
        } else {
            plannedByFold.insert(key, int(i));
        }
        plan.files << f;
    }

    // Sizes are summed only after every clash is settled, because Replace can turn an earlier file
    // into Skip.
    for (const PlannedFile& f : plan.files)
        if (f.willCopy())
            plan.bytesNeeded += onCard(input.sources[f.source].size, input.clusterBytes);
    if (plan.bytesNeeded > input.freeBytes) {
        plan.bytesMissing = plan.bytesNeeded - input.freeBytes;
        plan.refusal =
            u"These files need %1 (%2 bytes) more than the card has free: nothing can be copied."_s.arg(
                formattedBytes(plan.bytesMissing), QString::number(plan.bytesMissing));
    }
    return plan;
}

} // namespace card
