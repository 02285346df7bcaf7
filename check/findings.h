#pragma once
// What a check of a card finds: one finding per problem and place, and the probe that tells a
// track's length.

#include "preview/loudness.h"

#include <QHash>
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

// Findings a report leaves out once one code has many, told as "and N more like this".
struct MoreLikeThis {
    Severity severity = Severity::Error;
    QString code;
    int count = 0;
    QString text() const; // "and 12 more like this"
    friend bool operator==(const MoreLikeThis&, const MoreLikeThis&) = default;
};

// Per code, the first findings in findingLess order, however many arrive: a card whose every line
// is wrong gives a report (and a memory use) of bounded size.
inline constexpr int kMaxFindingsPerCode = 100;
// Per stored string (an entry, a track settings file), the first findings of one kind of check.
inline constexpr int kMaxFindingsPerEntry = 10;

class FindingCollector {
public:
    explicit FindingCollector(int perCode = kMaxFindingsPerCode) : m_perCode(perCode) {}
    void add(Finding finding);
    // The findings of one place: its first kMaxFindingsPerEntry (in findingLess order) are kept,
    // the rest only counted.
    void addForEntry(QList<Finding> findings);
    void clear();
    bool isEmpty() const;
    // Sorted by findingLess; the counts left out, by code in the same order.
    void take(QList<Finding>* findings, QList<MoreLikeThis>* more);

private:
    struct Code {
        QList<Finding> heap; // largest first (std heap order)
        MoreLikeThis more;
    };
    void countLeftOut(const Finding& finding);
    QHash<QString, Code> m_codes;
    int m_perCode;
};

// What a probe of one MP3 file tells. A problem (such as "not MPEG audio", "truncated",
// "unreadable") means the device cannot play the file; lengthMs is then usually unset.
struct TrackInfo {
    std::optional<qint64> lengthMs;
    QString problem;
    bool unreadable = false; // the file cannot be read at all; problem says why ("Permission denied")
    bool truncated = false;  // its end is missing: it plays for lengthMs, then stops
    // Measured by a probe that decodes: integrated loudness (LUFS; unset for silence), the
    // largest sample (dBFS), and the change that levels the track to levelTarget (dB, a multiple of
    // the MP3 gain step).
    std::optional<double> loudness = std::nullopt;
    std::optional<double> peakDb = std::nullopt;
    std::optional<double> levelChangeDb = std::nullopt;
    double levelTarget = 0;
};

// Neighbouring playlist entries this many LU apart or more are a loudness-jump (the playlist's
// marks use the same figure).
inline constexpr double kLoudnessJumpLu = media::LoudnessJumpLu;
// What tracks are levelled to unless told otherwise (LUFS).
inline constexpr double kDefaultLevelTarget = -18.0;
// Called from several threads at once, with the file's full path.
using TrackProbe = std::function<TrackInfo(const QString& path)>;

} // namespace check
