#pragma once
// The show on paper: per entry what plays, for how long, when it pauses and when each output
// switches, with the run's clock where auto play next chains the entries. Plain data that the
// printed cue sheet draws and tests read.

#include "card/advanced_string.h"
#include "card/card_error.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace card {

// One playlist entry as the caller found it on the card.
struct CueInput {
    QString advString;
    bool missing = false;           // the entry's file is not on the card
    std::optional<qint64> lengthMs; // unknown when the file could not be read
    QList<quint8> envelope;         // peaks 0..255, envelopeRate per second; may be empty
    int envelopeRate = 100;
};

struct CueTime {
    int seconds = 0;
    bool neverActs = false; // below 0, or at or after the track's end (card/device_rules.h)
};

struct CueSwitch {
    int output = 0; // 1..8; 0 for all outputs together
    bool on = true;
    CueTime at;
};

struct CueEntry {
    int row = 0; // from 1
    QString track;
    QString advString;
    TrackSettings settings;
    std::optional<qint64> lengthMs;
    bool missing = false;
    // In the run, from the moment the remote started the chain this entry belongs to. The chain
    // starts at cueRow (the show's first entry, or one that waits for the remote).
    std::optional<qint64> startMs;
    std::optional<qint64> endMs;
    int cueRow = 1;
    bool waitsForRemote = false;
    QList<CueTime> pauses;     // time order
    QList<CueSwitch> switches; // time order; at equal times as the device orders them
    QStringList marks;         // why the check would flag the entry, one sentence each
    QList<quint8> envelope;
    int envelopeRate = 100;
};

struct CueSheet {
    QString number;
    QString name;
    QString card;
    QList<CueEntry> entries;
    qint64 totalMs = 0;     // the entries' known lengths
    int unknownLengths = 0; // entries whose length is not in totalMs
    int pauseCount = 0;     // pauses that act (before their track's end)
    int remoteWaits = 0;    // entries after the first that wait for the remote
};

CueSheet buildCueSheet(const QString& number, const QString& name, const QString& card,
                       const QList<CueInput>& inputs);

// A playlist as the card holds it: its name and every entry's line, in file order.
struct CardPlaylist {
    QString name;
    QStringList advStrings;
};
CardResult<CardPlaylist> readCardPlaylist(const QString& root, const QString& number);

// What a file's scan tells: the length and, where it was decoded, the envelope.
struct CueScan {
    std::optional<qint64> lengthMs;
    QList<quint8> envelope;
    int envelopeRate = 100;
};
using CueScanner = std::function<CueScan(const QString& path)>;
// Each entry looked up on the card (each file scanned once); a null scan leaves lengths unknown.
CardResult<QList<CueInput>> cueInputs(const QString& root, const QStringList& advStrings,
                                      const CueScanner& scan);

// "3:24", "1:02:05" from an hour.
QString cueClock(qint64 ms);
// The remote fade option's caption as the advanced window shows it.
QString fadeModeText(int fadeMode);
// "0:00 – 3:24", "after row 4: 0:00 – 3:24", "waits for the remote", "0:00 – ?".
QString runText(const CueEntry& entry);
// "Output 3 on 0:12", "ALL off 1:00".
QString switchText(const CueSwitch& s);

} // namespace card
