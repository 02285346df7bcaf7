#pragma once
// Rules for one stored advanced string: does the device read it as stored, do its times fall
// inside the track, does it leave an output switched on.

#include "card/advanced_string.h"
#include "check/findings.h"

namespace check {

// Where a string is stored; copied into every finding about it.
struct Place {
    std::optional<QString> file;
    std::optional<QString> playlist;
    std::optional<int> entry;
    QString stored; // the file that holds the string, for messages: "Song.adv", "Programs/Program3.txt"
};

// bad-string (error): a line over 79 characters, no track name ending in lower-case ".mp3", a track
// name other than expectedTrack (when given), or a field whose action the device loses or changes
// (fields it skips, times that are no time, "P1.5" read as 2 s). time-spelling (information): a
// time the device reads as meant though saving writes it otherwise ("P07"). commands-out-of-order
// (warning): the commands do not stand in time order.
QList<Finding> badStringFindings(const QString& adv, const Place& place, const QString& expectedTrack = {});

// cue-past-end, cue-before-start and output-left-on (one per switch-on left standing, naming every
// output it leaves on), for the string as the device reads it. Without a length only outputs never
// switched off and times below 0 are found.
QList<Finding> timeFindings(const QString& adv, std::optional<qint64> lengthMs, const Place& place);

QString formatLength(qint64 ms);

// A finding's slot text and back: "pause slot 1", "output 3 slot 6", "all outputs slot 10"
// (slots counted from 1, as users count them).
QString slotText(const card::SlotRef& ref);
std::optional<card::SlotRef> slotRefOf(const QString& text); // "3:05" (minutes and whole seconds)

} // namespace check
