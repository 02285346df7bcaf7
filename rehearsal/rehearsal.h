#pragma once
// The Veltrio player run on the computer: one playlist played against a clock, with the remote's
// presses, as a list of timed events. Times are milliseconds of run time from the start.

#include "card/advanced_string.h"
#include "rehearsal/commands.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace rehearsal {

inline constexpr qint64 kFadeMs = 2000;
// A run stops after this many steps of the clock whatever its input: far more than the largest
// playlist file makes (about two million events), so only a fault in the model reaches it.
inline constexpr qint64 kMaxRunSteps = 50'000'000;

enum class Button { Pause, Next, Previous, VolumeUp, VolumeDown };
QString buttonName(Button button); // "pause", "next", "previous", "up", "down"
std::optional<Button> buttonFromName(QStringView name);

struct Entry {
    QString name;                   // the file name as the playlist gives it
    card::TrackSettings settings;   // fade mode, auto play next and volume are taken from here
    QList<Command> commands;        // in acting order (commandsOfString, commandsOf)
    std::optional<qint64> lengthMs; // nullopt: unknown, the track plays until a press leaves it
    bool missing = false;           // not on the card: the lamp shows an error, the run skips it
    bool empty = false;             // a file of 0 bytes: noted at the start, it lasts no time
};
// An entry read from its advanced string the device's way; the name is the string's track name.
Entry entryFromAdvString(const QString& adv, std::optional<qint64> lengthMs);

struct Input {
    QString number;          // the selector's playlist number, for messages
    bool noPlaylist = false; // nothing saved under that number
    QList<Entry> entries;    // playlist order; an entry's row is its 1-based position here
};

struct Event {
    enum Kind {
        Play,
        Pause,
        Resume,
        OutputOn,
        OutputOff,
        AllOn,
        AllOff,
        Fade,
        End,
        Cue,
        Volume,
        Remote,
        Error,
        Done
    };
    qint64 atMs = 0;
    int row = 0; // 1-based row of the entry concerned; 0 when there is none
    Kind kind = Done;
    QString text; // the whole event: "play Song.mp3", "output 1 on", "remote next", ...
    friend bool operator==(const Event&, const Event&) = default;
};

enum class State { Playing, Paused, Cued, Fading, Done };
enum class Lamp { Normal, Error };

// The engine, driven by any clock: the window by the played audio, the command line by a virtual
// one. The run starts at time 0 when it is constructed; the first call returns its opening events.
class Rehearsal {
public:
    // maxSteps: the run stops with an error event and done after that many steps.
    explicit Rehearsal(Input input, qint64 maxSteps = kMaxRunSteps);

    // Runs the device up to ms (never backwards) and returns the events since the last call.
    QList<Event> advanceTo(qint64 ms);
    // A remote press at atMs (a time already passed counts as now): the events up to that time,
    // then the press and what it sets off at once.
    QList<Event> press(Button button, qint64 atMs);
    // When the next event is due without presses; nullopt while waiting for a press or when done.
    std::optional<qint64> nextDueMs() const;

    const Input& input() const { return m_input; }
    qint64 nowMs() const { return m_now; }
    int currentRow() const { return m_current + 1; } // 0 when no entry was reached
    qint64 positionMs() const { return m_position; } // in the current entry
    State state() const { return m_state; }
    int volume() const { return m_volume; }
    const std::array<bool, card::kOutputs>& outputs() const { return m_outputs; }
    Lamp lamp() const { return m_lamp; }
    bool isDone() const { return m_state == State::Done; }

private:
    const Entry& current() const { return m_input.entries.at(m_current); }
    void emitEvent(int row, Event::Kind kind, const QString& text);
    void emitEvent(Event::Kind kind, const QString& text) { emitEvent(m_current + 1, kind, text); }
    int playableAfter(int index) const;
    int playableBefore(int index) const;
    void moveClock(qint64 to);
    void fireDue();
    void act(const Command& command);
    void startEntry(int index);
    void cueEntry(int index);
    void endTrack();
    void leaveTrack(bool playNext); // after the track ended: the next entry played or cued
    void startFade(bool playNext);
    void finish();
    void apply(Button button);

    Input m_input;
    QList<Event> m_events; // not yet returned
    qint64 m_now = 0;
    State m_state = State::Done;
    int m_current = -1;
    qint64 m_position = 0;
    qsizetype m_nextCommand = 0;
    int m_volume = 7;
    std::array<bool, card::kOutputs> m_outputs{};
    Lamp m_lamp = Lamp::Normal;
    qint64 m_steps = 0;
    qint64 m_maxSteps = kMaxRunSteps;
    qint64 m_fadeEndsAt = 0;
    bool m_fadePlaysNext = false;
};

struct Press {
    Button button = Button::Pause;
    qint64 atMs = 0;
};
// A whole run: the presses in time order (equal times in list order), then on until the device
// waits for a press that does not come, or is done. It always ends: at most maxSteps steps.
// lamp (when given) gets the lamp at the run's end.
QList<Event> simulate(const Input& input, const QList<Press>& presses, qint64 maxSteps = kMaxRunSteps,
                      Lamp* lamp = nullptr);

// "How this rehearsal models the device": a heading and short lines, for the help and the window.
QString modellingNotes();

} // namespace rehearsal
