/*
 * Builds the data of a playlist's printed cue sheet. readCardPlaylist gives the playlist's name
 * and every entry's line, cueInputs looks each line's track up in one listing of the card and
 * scans each found file once for its length and envelope, and buildCueSheet turns those inputs
 * into entries with sorted pauses and output switches, warning marks and the run's clock.
 * cueClock, runText, switchText and fadeModeText format the values that the sheet shows.
 */
#include "card/cue_sheet.h"

#include "card/card_folder.h"
#include "card/card_formats.h"
#include "card/card_ops.h"
#include "card/device_rules.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace card {

namespace {

std::optional<int> secondsOf(const QString& text) {
    return rules::timeOf(text);
}

// True when rules::acts says the time does not act for a track of this length.
bool neverActs(int seconds, std::optional<qint64> lengthMs) {
    return !rules::acts(seconds, lengthMs);
}

} // namespace

// Entries are built in input order, and each one's clock depends on the entry built just before
// it, so the loop cannot be reordered or run out of order.
CueSheet buildCueSheet(const QString& number, const QString& name, const QString& cardName,
                       const QList<CueInput>& inputs) {
    CueSheet sheet{number, name, cardName, {}, 0, 0, 0, 0};
    sheet.entries.reserve(inputs.size());
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const CueInput& in = inputs[i];
        CueEntry e;
        e.row = int(i) + 1;
        e.advString = in.advString;
        e.settings = readAdvString(in.advString);
        e.track = e.settings.trackName;
        e.lengthMs = in.lengthMs;
        e.missing = in.missing;
        e.envelope = in.envelope;
        e.envelopeRate = in.envelopeRate;
        if (e.missing)
            e.marks.append(u"\"%1\" is not on the card."_s.arg(e.track));

        const TrackSettings& s = e.settings;
        // A pause whose text does not parse as a time is left out of the sheet without a mark.
        for (const QString& p : s.pauses)
            if (const auto t = secondsOf(p))
                e.pauses.append({*t, neverActs(*t, e.lengthMs)});
        std::stable_sort(e.pauses.begin(), e.pauses.end(),
                         [](const CueTime& a, const CueTime& b) { return a.seconds < b.seconds; });
        // Within each pair of slots the even slot switches on and the odd one off; output 0 stands
        // for all outputs together.
        for (int slot = 0; slot < kSlots; ++slot)
            if (const auto t = secondsOf(s.allOutputs[slot]))
                e.switches.append({0, slot % 2 == 0, {*t, neverActs(*t, e.lengthMs)}});
        for (int d = 1; d <= kOutputs; ++d)
            for (int slot = 0; slot < kSlots; ++slot)
                if (const auto t = secondsOf(s.outputs[d - 1][slot]))
                    e.switches.append({d, slot % 2 == 0, {*t, neverActs(*t, e.lengthMs)}});
        // Switches were appended all-outputs first, then output 1 to 8, so the stable sort keeps
        // that order among switches at the same second.
        std::stable_sort(e.switches.begin(), e.switches.end(),
                         [](const CueSwitch& a, const CueSwitch& b) { return a.at.seconds < b.at.seconds; });
        QStringList early;
        QStringList late;
        auto never = [&](const CueTime& t, const QString& what) {
            (t.seconds < 0 ? early : late).append(what);
        };
        for (const CueTime& p : e.pauses) {
            if (p.neverActs)
                never(p, u"Pause %1"_s.arg(p.seconds < 0 ? QString::number(p.seconds) + u" s"_s
                                                         : cueClock(qint64(p.seconds) * 1000)));
            else
                ++sheet.pauseCount;
        }
        for (const CueSwitch& w : e.switches)
            if (w.at.neverActs)
                never(w.at, switchText(w));
        if (!late.isEmpty())
            e.marks.append(u"At or after the end of the track (it lasts %1), so never acting: %2."_s.arg(
                cueClock(*e.lengthMs), late.join(u", "_s)));
        if (!early.isEmpty())
            e.marks.append(u"Before the start of the track, so never acting: %1."_s.arg(early.join(u", "_s)));

        // The run's clock: an entry follows the one before it only when that one plays on by itself
        // and its end is known; a pause waits for the remote, so the end after it is not known.
        if (i == 0) {
            e.startMs = 0;
        } else {
            const CueEntry& before = sheet.entries.last();
            // The entry before does not play on by itself, so this entry starts a new chain at its
            // own row with the clock back at 0.
            if (!before.settings.autoPlayNext) {
                e.waitsForRemote = true;
                e.startMs = 0;
                e.cueRow = e.row;
                ++sheet.remoteWaits;
            } else {
                e.cueRow = before.cueRow;
                // When the entry before has no known end this start stays unknown too, and every
                // later entry of the chain stays unknown until an entry that waits for the remote.
                e.startMs = before.endMs;
            }
        }
        const bool pauses =
            std::any_of(e.pauses.cbegin(), e.pauses.cend(), [](const CueTime& p) { return !p.neverActs; });
        // A start of 0 still counts as known. Example: start 0 and length 204000 ms with no acting
        // pause give an end of 204000, shown as "3:24".
        if (e.startMs && e.lengthMs && !pauses)
            e.endMs = *e.startMs + *e.lengthMs;
        // The total adds every known length, whether or not the entry's place in the run is known.
        if (e.lengthMs)
            sheet.totalMs += *e.lengthMs;
        else
            ++sheet.unknownLengths;
        sheet.entries.append(std::move(e));
    }
    return sheet;
}

// The playlist file is read again so that advStrings keeps every entry, found or not, in file
// order; openPlaylist is called first for the name and to fail on a missing or unreadable file.
CardResult<CardPlaylist> readCardPlaylist(const QString& root, const QString& number) {
    const auto opened = openPlaylist(root, number);
    if (!opened.ok())
        return {{}, opened.error};
    const auto path = resolveFile(root, playlistFile(number));
    if (!path)
        return {{}, CardError{root, u"playlist %1 went away while it was read"_s.arg(number)}};
    const auto bytes =
        readBounded(*path, kMaxPlaylistFileBytes, [](qint64) { return u"too large for a playlist file"_s; });
    if (!bytes.ok())
        return {{}, bytes.error};
    CardPlaylist playlist{opened.value.name, {}};
    for (const PlaylistEntry& e : parsePlaylist(bytes.value))
        playlist.advStrings.append(e.advString);
    return {playlist, std::nullopt};
}

CardResult<QList<CueInput>> cueInputs(const QString& root, const QStringList& advStrings,
                                      const CueScanner& scan) {
    // One listing of the root serves every lookup.
    const auto folder = CardFolder::read(normalizedRoot(root));
    if (!folder.ok())
        return {{}, folder.error};
    QHash<QString, CueScan> scanned;
    QList<CueInput> inputs;
    inputs.reserve(advStrings.size());
    for (const QString& adv : advStrings) {
        CueInput in;
        in.advString = adv;
        const QString name = trackNameOf(adv);
        // A name from the card names a card file only when it cannot point anywhere else.
        const auto onCard = isPlainName(name) ? folder.value.findFile(name) : std::nullopt;
        in.missing = !onCard;
        if (onCard && scan) {
            auto known = scanned.constFind(*onCard);
            if (known == scanned.constEnd())
                known = scanned.insert(*onCard, scan(cardPath(root, *onCard)));
            in.lengthMs = known->lengthMs;
            in.envelope = known->envelope;
            in.envelopeRate = known->envelopeRate;
        }
        inputs.append(std::move(in));
    }
    return {inputs, std::nullopt};
}

// Negative times show as 0:00 and milliseconds are dropped, not rounded: 204999 gives "3:24",
// 3723000 gives "1:02:03".
QString cueClock(qint64 ms) {
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    if (s >= 3600)
        return u"%1:%2:%3"_s.arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QChar(u'0'))
            .arg(s % 60, 2, 10, QChar(u'0'));
    return u"%1:%2"_s.arg(s / 60).arg(s % 60, 2, 10, QChar(u'0'));
}

// Any value other than 1 or 2 gets the default caption.
QString fadeModeText(int fadeMode) {
    switch (fadeMode) {
    case 1:
        return u"Fade - Que - Play Next"_s;
    case 2:
        return u"No Fade - Que & Play Next"_s;
    default:
        return u"Fade & Que Next"_s;
    }
}

// An entry that waits for the remote has start 0, so it reaches the clock text only when its end
// is known. Example: row 5 in the chain from row 3, starting at 204000 and ending at 400000, gives
// "3:24 – 6:40 from row 3".
QString runText(const CueEntry& e) {
    if (e.waitsForRemote && !e.endMs)
        return u"waits for the remote"_s;
    if (!e.startMs)
        return u"after row %1 ends"_s.arg(e.row - 1);
    QString text = cueClock(*e.startMs) + u" \u2013 "_s + (e.endMs ? cueClock(*e.endMs) : u"?"_s);
    if (e.waitsForRemote)
        return u"waits for the remote, then "_s + text;
    if (e.cueRow != 1)
        text += u" from row %1"_s.arg(e.cueRow);
    return text;
}

// Example: output 3 switching on at 12 s gives "Output 3 on 0:12"; all outputs off at -5 gives
// "ALL off -5 s".
QString switchText(const CueSwitch& s) {
    const QString who = s.output == 0 ? u"ALL"_s : u"Output %1"_s.arg(s.output);
    const QString at =
        s.at.seconds < 0 ? QString::number(s.at.seconds) + u" s"_s : cueClock(qint64(s.at.seconds) * 1000);
    return u"%1 %2 %3"_s.arg(who, s.on ? u"on"_s : u"off"_s, at);
}

} // namespace card
