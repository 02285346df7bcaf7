#pragma once
// Names MP3 files get when they are copied onto a card, and why each differs from its source.
// Pure: the caller supplies the card's listing, its free space and whether each source decodes.

#include "card/device_rules.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace card {

// A card name is at most this long, ".mp3" included; why: card/device_rules.h.
inline constexpr int kMaxCardNameLength = rules::kLongestCopyName;
// The player's own advice for names: card/device_rules.h.
inline constexpr int kDeviceSafeStemLength = rules::kDeviceSafeStemLength;

// What happens when a name is already on the card (in any letter case) or two sources end up
// with the same name.
enum class ClashPolicy {
    Replace,  // the new file takes the place of the card's file, or of the earlier source
    Skip,     // the file already there (or the earlier source) stays; this one is not copied
    KeepBoth, // this one becomes "Name (2).mp3", ... ("Song 2.mp3", ... when the name is device-safe)
};

// One file the user chose to copy.
struct NameSource {
    QString path;        // where it is read from; not used for naming
    QString fileName;    // its name without folder
    qint64 size = 0;     // bytes
    bool decodes = true; // decodes as MPEG layer 3 (the caller checks)
    QString refusal;     // why it does not, user-readable; used when decodes is false
    // A name the user typed or took from the proposal; empty: the name made from fileName.
    QString chosenName;
};

enum class PlanAction {
    Copy,    // a new file on the card
    Replace, // takes the place of a file already on the card (PlannedFile::replaces)
    Skip,    // not copied because of a name clash
    Refuse,  // not copied: not an MP3 file, or the chosen name is not usable
};

struct PlannedFile {
    int source = -1;        // index into the sources
    QString targetName;     // the name on the card; empty when refused for its name
    QString deviceSafeName; // the proposal that follows the player's advice
    QStringList reasons;    // why targetName differs, why it is skipped or refused
    PlanAction action = PlanAction::Copy;
    QString replaces; // the on-card name taken over (its case may differ)
    bool willCopy() const { return action == PlanAction::Copy || action == PlanAction::Replace; }
};

struct NamePlanInput {
    QList<NameSource> sources;
    QStringList cardFiles;   // every file name in the card root, as the card spells them
    qint64 freeBytes = 0;    // free space of the card
    qint64 clusterBytes = 0; // allocation unit of the card; 0 or 1: sizes are not rounded
    ClashPolicy policy = ClashPolicy::KeepBoth;
};

struct NamePlan {
    QList<PlannedFile> files; // one per source, in source order
    qint64 bytesNeeded = 0;   // card space the files to copy take
    qint64 bytesMissing = 0;  // > 0: they do not fit and nothing may be copied
    QString refusal;          // user-readable when bytesMissing > 0
    bool canCopy() const;     // something to copy, and it fits
    // Indexes into files of the files to copy, in the library's order of their target names.
    QList<int> copyOrder() const;
};

// The name a file gets on the card, with the reasons it differs from sourceName.
QString cardName(const QString& sourceName, QStringList* reasons = nullptr);
// The proposal after the player's advice: plain letters, digits and blanks, ".mp3" appended.
QString deviceSafeName(const QString& sourceName);
bool isDeviceSafe(const QString& name);
// What is wrong with a name the user typed; empty when it can be used on the card as it is.
QStringList checkCardName(const QString& name);

NamePlan planNames(const NamePlanInput& input);

} // namespace card
