/*
 * Plays a playlist as a discrete-event run: nothing happens between due moments, so the clock
 * jumps from one to the next. advanceTo asks nextDueMs for each moment, moves clock and position
 * there and lets fireDue act on commands, track ends and fade ends; press advances to its time
 * first, then applies the button. Each step appends to m_events, which advanceTo returns and
 * empties, and simulate drives a whole run this way.
 */
#include "rehearsal/rehearsal.h"

#include "card/device_rules.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace rehearsal {

namespace {

constexpr int kDefaultVolume = 7;

int volumeOf(const card::TrackSettings& settings) {
    const QString& v = settings.volume;
    // Only a single digit counts: "5" gives 5, while "05", "10" or an empty volume give
    // kDefaultVolume, 7.
    return v.size() == 1 && v[0] >= u'0' && v[0] <= u'9' ? v[0].unicode() - u'0' : kDefaultVolume;
}

// Indexed by the Button value, so this order must stay that of the enum.
constexpr std::array<QStringView, 5> kButtonNames = {u"pause", u"next", u"previous", u"up", u"down"};

} // namespace

QString buttonName(Button button) {
    return kButtonNames[std::size_t(button)].toString();
}

std::optional<Button> buttonFromName(QStringView name) {
    for (std::size_t i = 0; i < kButtonNames.size(); ++i) {
        if (name == kButtonNames[i])
            return Button(i);
    }
    return std::nullopt;
}

Entry entryFromAdvString(const QString& adv, std::optional<qint64> lengthMs) {
    Entry entry;
    entry.settings = card::readAdvString(adv);
    entry.name = entry.settings.trackName;
    entry.commands = commandsOfString(adv);
    entry.lengthMs = lengthMs;
    return entry;
}

// Logged at time 0 with each entry's 1-based row; a missing entry turns the lamp to Error, an
// empty one is only noted and still plays.
Rehearsal::Rehearsal(Input input, qint64 maxSteps) : m_input(std::move(input)), m_maxSteps(maxSteps) {
    for (int i = 0; i < m_input.entries.size(); ++i) {
        if (m_input.entries[i].missing) {
            m_lamp = Lamp::Error;
            emitEvent(i + 1, Event::Error,
                      u"error missing from the card: %1 (skipped)"_s.arg(m_input.entries[i].name));
        } else if (m_input.entries[i].empty) {
            emitEvent(i + 1, Event::Error,
                      u"error empty file on the card: %1 (0 bytes, it plays for no time)"_s.arg(
                          m_input.entries[i].name));
        }
    }
    // m_current is still -1, so the error and done events carry row 0.
    if (m_input.noPlaylist) {
        m_lamp = Lamp::Error;
        emitEvent(0, Event::Error, u"error no playlist saved under number %1"_s.arg(m_input.number));
        finish();
        return;
    }
    // With no entries, or every entry missing, the run is done at once.
    const int first = playableAfter(-1);
    if (first < 0)
        finish();
    else
        startEntry(first);
}

QList<Event> Rehearsal::advanceTo(qint64 ms) {
    ms = std::max(ms, m_now);
    for (auto due = nextDueMs(); due && *due <= ms; due = nextDueMs()) {
        moveClock(*due);
        fireDue();
        // Counts clock steps; at the limit finish sets Done, nextDueMs returns nullopt and the
        // loop stops.
        if (++m_steps >= m_maxSteps && m_state != State::Done) {
            m_lamp = Lamp::Error;
            emitEvent(Event::Error, u"error the run was stopped after %1 steps"_s.arg(m_steps));
            finish();
        }
    }
    moveClock(ms);
    return std::exchange(m_events, {});
}

QList<Event> Rehearsal::press(Button button, qint64 atMs) {
    // Advancing first puts the track's own events at atMs before the press; a press at a passed
    // time acts at m_now.
    QList<Event> events = advanceTo(atMs);
    if (m_state == State::Done)
        return events;
    emitEvent(Event::Remote, u"remote "_s + buttonName(button));
    apply(button);
    // Fires what the press made due at once, such as commands at 0 of a started entry or the end
    // of a 0-length one.
    events += advanceTo(m_now);
    return events;
}

std::optional<qint64> Rehearsal::nextDueMs() const {
    std::optional<qint64> trackEnd;
    // No end is due before any entry or with an unknown length; remaining time is clamped at 0, so
    // a position past the length makes the end due now.
    if (const auto length = m_current >= 0 ? current().lengthMs : std::nullopt)
        trackEnd = m_now + std::max<qint64>(*length - m_position, 0);
    switch (m_state) {
    case State::Playing: {
        const QList<Command>& commands = current().commands;
        if (m_nextCommand < commands.size()) {
            // Example: m_now 10000, m_position 4000, command at 6000, length 5000: command due at
            // 12000, end at 11000, so 11000 is returned.
            const qint64 at = m_now + std::max<qint64>(commands[m_nextCommand].atMs - m_position, 0);
            return trackEnd ? std::min(at, *trackEnd) : at;
        }
        return trackEnd;
    }
    case State::Fading:
        return trackEnd ? std::min(m_fadeEndsAt, *trackEnd) : m_fadeEndsAt;
    case State::Paused:
    case State::Cued:
    case State::Done:
        break;
    }
    return std::nullopt;
}

void Rehearsal::emitEvent(int row, Event::Kind kind, const QString& text) {
    m_events.append(Event{m_now, row, kind, text});
}

int Rehearsal::playableAfter(int index) const {
    for (int i = index + 1; i < m_input.entries.size(); ++i) {
        if (!m_input.entries[i].missing)
            return i;
    }
    return -1;
}

int Rehearsal::playableBefore(int index) const {
    for (int i = index - 1; i >= 0; --i) {
        if (!m_input.entries[i].missing)
            return i;
    }
    return -1;
}

// Position advances only while a track sounds, so a held or cued entry keeps its place as the
// clock moves.
void Rehearsal::moveClock(qint64 to) {
    if (m_state == State::Playing || m_state == State::Fading)
        m_position += to - m_now;
    m_now = to;
}

void Rehearsal::fireDue() {
    const Entry& entry = current();
    const bool ended = entry.lengthMs && m_position >= *entry.lengthMs;
    // While fading, commands no longer act; the track's end or the fade's end, whichever comes
    // first, ends it, and the choice stored at the press plays or cues the next.
    if (m_state == State::Fading) {
        if (ended || m_now >= m_fadeEndsAt) {
            endTrack();
            leaveTrack(m_fadePlaysNext);
        }
        return;
    }
    // All commands of one moment act together, even after an automatic pause among them.
    // A command at the track's length comes when the track is over: it never acts.
    while (m_nextCommand < entry.commands.size() && entry.commands[m_nextCommand].atMs <= m_position) {
        // The index moves on even when the command does not act, so it is never tried again.
        const Command& command = entry.commands[m_nextCommand++];
        if (card::rules::acts(int(command.atMs / 1000), entry.lengthMs))
            act(command);
    }
    // Only a track still Playing ends here: if a pause command just acted, the track stays held
    // until a press.
    if (m_state == State::Playing && ended) {
        endTrack();
        leaveTrack(entry.settings.autoPlayNext);
    }
}

void Rehearsal::act(const Command& command) {
    switch (command.kind) {
    case Command::Pause:
        if (m_state != State::Playing)
            return;
        m_state = State::Paused;
        break;
    case Command::OutputOn:
    case Command::OutputOff:
        m_outputs[command.output - 1] = command.kind == Command::OutputOn;
        break;
    case Command::AllOn:
    case Command::AllOff:
        m_outputs.fill(command.kind == Command::AllOn);
        break;
    }
    // Indexed by Command::Kind, so its order must follow Pause, OutputOn, OutputOff, AllOn,
    // AllOff.
    static constexpr Event::Kind kinds[] = {Event::Pause, Event::OutputOn, Event::OutputOff, Event::AllOn,
                                            Event::AllOff};
    emitEvent(kinds[command.kind], commandText(command));
}

// Outputs are left as the previous track set them; the volume is the entry's own.
void Rehearsal::startEntry(int index) {
    m_current = index;
    m_position = 0;
    m_nextCommand = 0;
    m_volume = volumeOf(current().settings);
    m_state = State::Playing;
    emitEvent(Event::Play, u"play "_s + current().name);
}

void Rehearsal::cueEntry(int index) {
    m_current = index;
    m_position = 0;
    m_nextCommand = 0;
    m_volume = volumeOf(current().settings);
    m_state = State::Cued;
    emitEvent(Event::Cue, u"cue "_s + current().name);
}

void Rehearsal::endTrack() {
    emitEvent(Event::End, u"end "_s + current().name);
}

void Rehearsal::leaveTrack(bool playNext) {
    const int next = playableAfter(m_current);
    if (next < 0)
        finish();
    else if (playNext)
        startEntry(next);
    else
        cueEntry(next);
}

// The fade's end is fixed now at 2000 ms ahead; fireDue ends it sooner if the track's end comes
// first.
void Rehearsal::startFade(bool playNext) {
    m_state = State::Fading;
    m_fadeEndsAt = m_now + kFadeMs;
    m_fadePlaysNext = playNext;
    emitEvent(Event::Fade, u"fade "_s + current().name);
}

void Rehearsal::finish() {
    m_state = State::Done;
    emitEvent(Event::Done, u"done"_s);
}

void Rehearsal::apply(Button button) {
    if (m_state == State::Fading || m_state == State::Done)
        return; // a fade finishes what it started
    const bool cued = m_state == State::Cued;
    switch (button) {
    case Button::Pause:
        // Cued starts the entry from 0; playing holds it with no event beyond the remote one; held
        // resumes and logs resume.
        if (cued)
            startEntry(m_current);
        else if (m_state == State::Playing)
            m_state = State::Paused;
        else {
            m_state = State::Playing;
            emitEvent(Event::Resume, u"resume"_s);
        }
        break;
    case Button::Next:
        // Cued moves the cue on and stays at the last playable entry. Otherwise a held track ends
        // at once and fade mode 0 cues the next while any other mode plays it; a playing track in
        // mode 2 ends at once and plays the next, and in any other mode it fades and plays the
        // next only in mode 1.
        if (cued) {
            if (const int next = playableAfter(m_current); next >= 0)
                cueEntry(next);
        } else if (m_state == State::Paused) {
            // A held track makes no sound to fade.
            endTrack();
            leaveTrack(current().settings.fadeMode != 0);
        } else if (current().settings.fadeMode == 2) {
            endTrack();
            leaveTrack(true);
        } else {
            startFade(current().settings.fadeMode == 1);
        }
        break;
    case Button::Previous: {
        const int previous = playableBefore(m_current);
        if (cued) {
            if (previous >= 0)
                cueEntry(previous);
        } else {
            endTrack();
            cueEntry(previous >= 0 ? previous : m_current);
        }
        break;
    }
    case Button::VolumeUp:
    case Button::VolumeDown: {
        if (cued)
            break; // the cued entry starts at its own volume anyway
        const int volume = std::clamp(m_volume + (button == Button::VolumeUp ? 1 : -1), 0, 9);
        if (volume != m_volume) {
            m_volume = volume;
            emitEvent(Event::Volume, u"volume %1"_s.arg(volume));
        }
        break;
    }
    }
}

QList<Event> simulate(const Input& input, const QList<Press>& presses, qint64 maxSteps, Lamp* lamp) {
    QList<Press> ordered = presses;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Press& a, const Press& b) { return a.atMs < b.atMs; });
    Rehearsal run(input, maxSteps);
    QList<Event> events = run.advanceTo(0);
    for (const Press& p : ordered)
        events += run.press(p.button, p.atMs);
    // Runs on until the device waits for a press or is done; the step limit in advanceTo bounds
    // each call.
    for (auto due = run.nextDueMs(); due && !run.isDone(); due = run.nextDueMs())
        events += run.advanceTo(*due);
    if (lamp)
        *lamp = run.lamp();
    return events;
}

} // namespace rehearsal
