#pragma once
// The advanced string: one track's playing instructions as the device reads them.

#include "card/mp3_names.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace card {

inline constexpr int kMaxAdvLength = 79;
inline constexpr int kSlots = 10;
inline constexpr int kOutputs = 8;

struct TrackSettings {
    QString trackName; // file-name part, up to and including the first ".mp3"
    int fadeMode = 0;  // 0, 1 or 2
    bool autoPlayNext = false;
    QString volume = QStringLiteral("7"); // one character, normally a digit
    std::array<QString, kSlots> pauses;
    std::array<std::array<QString, kSlots>, kOutputs> outputs; // outputs[d - 1][slot]
    std::array<QString, kSlots> allOutputs;

    friend bool operator==(const TrackSettings&, const TrackSettings&) = default;
};

// Names a time box: kind, output (1..8 for Output, else 0) and slot (0..9).
struct SlotRef {
    enum Kind { Pause, Output, AllOutputs };
    Kind kind = Pause;
    int output = 0;
    int slot = 0;
    // As users count the boxes, from 1: "Output 3, slot 6 (Off)", "Auto pause, slot 1", "ALL, slot 1 (On)"
    QString describe() const;
};

// What one field of a string did when it was read: filled a slot, set the volume, or nothing
// (unknown, a full row, a time the reading cannot convert).
struct FieldEffect {
    enum Kind { None, Volume, Slot };
    Kind kind = None;
    SlotRef slot; // when Slot
};
struct ReadField {
    qsizetype at = 0; // where the field starts in the string
    QString text;
    FieldEffect effect;
};

// Reading (the device's own rules; never fails).
// trackNameOf: card/mp3_names.h
TrackSettings readAdvString(const QString& adv);
// The same, telling each field it read, in string order (the empty field that stops it included).
TrackSettings readAdvString(const QString& adv, QList<ReadField>* fields);
// The same reading with every text a view into adv (which must outlive it), for readers that only
// pass the texts on. A pause keeps its number, as the reading turns it into one.
struct TrackSettingsView {
    QStringView trackName;
    int fadeMode = 0;
    bool autoPlayNext = false;
    QStringView volume = u"7";
    std::array<std::int16_t, kSlots> pauses{};
    int pauseCount = 0; // pauses fill from the first slot on
    std::array<std::array<QStringView, kSlots>, kOutputs> outputs;
    std::array<QStringView, kSlots> allOutputs;
};
TrackSettingsView readAdvStringView(const QString& adv);
void DisplaySetting(TrackSettings& settings, const QString& mySetting);
void AddPause(TrackSettings& settings, std::int16_t nTime);
void AddOutput(TrackSettings& settings, std::int16_t nChanell, const QString& nCommand);

// Composing.
// A time text as a 16-bit number: optional sign, digits, optional fraction (rounded half to even).
// False for anything else or out of range.
bool parseTime(const QString& text, std::int16_t* value);
std::int16_t GetCommandTime(const QString& sCommand); // 0 when the time cannot be parsed
void InsertCommand(QStringList& commands, const QString& sCommand);

// A slot text the device can read back: digits with an optional minus sign, -32768..32767.
bool isWholeSeconds(const QString& text);

struct ComposeResult {
    enum Status { Ok, TooLong, BadSlot };
    Status status = Ok;
    QString text;            // the composed string (also when TooLong, for the message)
    int length = 0;          // text.size()
    SlotRef badSlot;         // when BadSlot
    QString badText;         // the offending slot text
    bool outOfRange = false; // badText is a whole number outside the rule's range
    bool ok() const { return status == Ok; }
};
// AsRead: the times a stored string may hold (-32768..32767); Typed: a time box's, 0..32767.
enum class TimeRule { AsRead, Typed };
ComposeResult composeAdvString(const TrackSettings& settings, TimeRule rule = TimeRule::AsRead);

// "Too many times!" CR LF n " charachters out of 79!" CR LF string.
QString tooManyTimesMessage(const ComposeResult& result);
// "<slot>: "<text>" is not a number of seconds." or "... is out of range (0 to 32767)."
QString badSlotMessage(const ComposeResult& result);

} // namespace card
