#pragma once
// Rules for the names of the card's MP3 files, and the MP3 files the library leaves out.

#include "card/card_folder.h"
#include "card/device_rules.h"
#include "check/findings.h"

#include <QStringList>

namespace check {

// The device's rule for a name and the longest name a line can hold: card/device_rules.h.
inline constexpr int kDeviceNameLength = card::rules::kDeviceSafeStemLength;
inline constexpr int kLongestName = card::rules::kLongestReadableName;

// Findings about one MP3 file's name (file set, no playlist): inner-mp3-name, name-not-ansi,
// name-too-long, and name-device-rule only when none of these errors applies (their messages
// already ask for a name under the device's rule).
QList<Finding> nameFindings(const QString& name);

// Files some computers leave on a card ("._Song.mp3", ".DS_Store", ".Trashes",
// "System Volume Information", ...); empty when the name is not one of them, else the message.
QString metadataMessage(const QString& name, bool isFolder);

// MP3 files (names ending in ".mp3" in any letter case) that the library does not list, grouped by
// reason in a fixed order: extensions not in lower case (one group per spelling), hidden names,
// files in folders.
struct LeftOutGroup {
    enum Reason { ExtensionCase, Hidden, InFolder };
    Reason reason = ExtensionCase;
    QString extension; // for ExtensionCase: the extension as written, e.g. ".MP3"
    QStringList files; // card-relative paths, sorted
    // e.g. "3 files end in \".MP3\": the library lists lower-case \".mp3\" only"
    QString text() const;
};
// An unreadable root gives no group: the library listing reports that failure itself.
QList<LeftOutGroup> leftOutOfLibrary(const QString& root);

// One entry of a folder as a single listing saw it (hidden and system entries too), so that a
// check reads the root once for everything it asks of it.
using RootEntry = card::FolderEntry;
QList<RootEntry> listRoot(const QString& base);
// base: normalized, ending in '/'. Folders that cannot be read are skipped; unreadable (when given)
// gets each one's card-relative path and why: {"Old/Private", "Permission denied"}.
struct UnreadableFolder {
    QString path;
    QString reason;
};
QList<LeftOutGroup> leftOutOfLibrary(const QString& base, const QList<RootEntry>& rootEntries,
                                     QList<UnreadableFolder>* unreadable = nullptr);

// Names in the folder whose bytes are not UTF-8 (written under another character set): no path
// leads back to them, so the library cannot list them. Each is given with the bytes that do not
// decode written as "\xE9": "Caf\xE9.mp3".
QStringList undecodableNames(const QString& base);
QString escapedBytes(QByteArrayView raw);

} // namespace check
