#pragma once
// Check Card: one report on a card folder and its shows, before the card goes into the device.
// Plain C++ over the card's files; the window and the command line only show the report.

#include "check/findings.h"
#include "check/name_rules.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace check {

// Space on the card's file system; nullopt when it cannot be told (no finding then).
struct FreeSpace {
    qint64 bytesAvailable = 0;
    qint64 bytesTotal = 0;
};
using FreeSpaceSource = std::function<std::optional<FreeSpace>(const QString& root)>;
std::optional<FreeSpace> storageFreeSpace(const QString& root); // QStorageInfo

// low-space below either mark.
inline constexpr qint64 kLowSpaceBytes = 10 * 1000 * 1000;
inline constexpr int kLowSpacePercent = 1;

struct CheckOptions {
    TrackProbe probe;                             // null: nothing is probed (no lengths, no not-mpeg-audio)
    FreeSpaceSource freeSpace = storageFreeSpace; // null: no low-space finding
    // Called on the checking thread with the steps done and the steps in all: one per probed
    // file, one per track settings file, one per playlist number and one for the library file.
    std::function<void(int done, int total)> progress;
    // Read between steps and before each probe starts; a probe already running finishes.
    const std::atomic<bool>* cancel = nullptr;
};

struct Report {
    enum Status {
        Checked,   // findings tell everything (none for a clean card)
        Cancelled, // findings are those found before the cancel
        NotACard,  // the folder could not be read as a card, or went away during the check: failure
    };
    Status status = Checked;
    QString card;             // the folder as given
    QString failure;          // for NotACard: what went wrong, e.g. "/media/CARD: No such file or directory"
    QList<Finding> findings;  // in findingLess order; a code's first kMaxFindingsPerCode at most
    QList<MoreLikeThis> more; // per code, the findings left out, in the order of the codes' first findings
    int count(Severity severity) const; // those left out included
};

// Safe to call from any thread; the probe runs on Qt's global thread pool.
Report checkCard(const QString& folder, const CheckOptions& options = {});

// One library file on its own, for the main window: the findings of its name (nameFindings),
// not-mpeg-audio when the probe says so, and whether it has a track settings file.
struct FileCheck {
    QList<Finding> findings;
    bool hasTrackSettings = false;
};
FileCheck checkLibraryFile(const QString& root, const QString& mp3Name, const TrackProbe& probe = {});
// The finding of a file the probe could not play, for a window that has the probe's answer already.
Finding notMpegAudio(const QString& name, const QString& problem);
// The same for the whole library (no probe) and the MP3 files it leaves out, from one listing of
// the root (plus the folders in it): files holds one per name, in order.
struct LibraryCheck {
    QList<FileCheck> files;
    QList<LeftOutGroup> leftOut;
};
LibraryCheck checkLibraryFiles(const QString& root, const QStringList& mp3Names);
// The same, from the root's entries as a listing already read them.
LibraryCheck checkLibraryFiles(const QString& root, const QStringList& mp3Names,
                               const QList<RootEntry>& rootEntries);

} // namespace check
