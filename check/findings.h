#pragma once
// What a check of a card finds: one finding per problem and place, and the probe that tells a
// track's length.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace check {

enum class Severity { Error, Warning, Information };

QString severityName(Severity severity); // "error", "warning", "information"

struct Finding {
    Severity severity = Severity::Error;
    QString code;                    // e.g. "missing-entry"
    std::optional<QString> file;     // the card file's name as it stands on the card
    std::optional<QString> playlist; // "1".."9", "0"
    std::optional<int> entry;        // 1-based row of the playlist
    std::optional<QString> slot;     // 1 to 10: "pause slot 2", "output 3 slot 6", "all outputs slot 1"
    QString message;                 // what is wrong and what to do
    friend bool operator==(const Finding&, const Finding&) = default;
};

// Severity first, then place: card-wide findings, then files by name, then playlists in the
// selector's order 1..9, 0 and their entries; slots by number.
bool findingLess(const Finding& a, const Finding& b);
void sortFindings(QList<Finding>& findings);

// What a probe of one MP3 file tells. A problem (such as "not MPEG audio", "truncated",
// "unreadable") means the device cannot play the file; lengthMs is then usually unset.
struct TrackInfo {
    std::optional<qint64> lengthMs;
    QString problem;
};
// Called from several threads at once, with the file's full path.
using TrackProbe = std::function<TrackInfo(const QString& path)>;

} // namespace check
