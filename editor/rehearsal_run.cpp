/*
 * Runs a rehearsal model and its audio together. The model advances in tick, following the claimed
 * player's position while a track sounds and an elapsed-time clock otherwise. Each batch of model
 * events goes through process and then sync, which opens, pauses, seeks or closes the claimed file
 * to match the model's state and current row, sets the volume, and then schedule picks the timer.
 * The 15 ms poll runs while the model plays or fades, and a single-shot timer waits for the next
 * event otherwise. If another player takes the audio, everything stays still until a press or a
 * restart.
 */
#include "editor/rehearsal_run.h"

#include "card/card_files.h"
#include "preview/player.h"

using namespace Qt::StringLiterals;
using rehearsal::Event;
using rehearsal::State;

RehearsalRun::RehearsalRun(media::Player* player, QObject* parent) : QObject(parent) {
    if (player) {
        // The claim belongs to this object; losing it to another player triggers audioTaken.
        m_claim = new media::Claim(*player, this);
        connect(m_claim, &media::Claim::lost, this, &RehearsalRun::audioTaken);
    }
    m_poll.setInterval(kPollMs);
    m_poll.setTimerType(Qt::PreciseTimer);
    connect(&m_poll, &QTimer::timeout, this, &RehearsalRun::tick);
    // Single-shot: schedule sets it again for each wait.
    m_due.setSingleShot(true);
    m_due.setTimerType(Qt::PreciseTimer);
    connect(&m_due, &QTimer::timeout, this, &RehearsalRun::tick);
}

RehearsalRun::~RehearsalRun() {
    closeAudio();
}

int RehearsalRun::levelOf(int digit) {
    // Rounds to the nearest level: digit 5 gives (5000 + 4) / 9 = 556, and 9 gives 1000; digits
    // outside 0..9 are clamped first.
    return (qBound(0, digit, 9) * 1000 + 4) / 9;
}

void RehearsalRun::start(const QString& root, rehearsal::Input input) {
    stop();
    closeAudio();
    m_root = root;
    m_silentRow = 0;
    m_stoppedByOther = false;
    m_fadeStartMs.reset();
    m_engine = std::make_unique<rehearsal::Rehearsal>(std::move(input));
    restartWallClock();
    // Advancing to 0 handles whatever the model has due at the very start, and sync opens the
    // first track.
    process(m_engine->advanceTo(0));
}

void RehearsalRun::stop() {
    m_poll.stop();
    m_due.stop();
    closeAudio();
}

void RehearsalRun::clear() {
    stop();
    m_engine.reset();
    m_stoppedByOther = false;
    emit changed();
}

void RehearsalRun::restartWallClock() {
    m_wall.start();
    m_lastWallMs = 0;
}

void RehearsalRun::audioTaken() {
    // If none of the run's files is open, losing the claim changes nothing for the run.
    if (!m_holdsFile)
        return;
    m_holdsFile = false;
    m_openRow = 0;
    m_audioRunning = false;
    m_stoppedByOther = true;
    m_poll.stop();
    m_due.stop();
    emit changed();
}

void RehearsalRun::tick() {
    if (!m_engine || m_stoppedByOther)
        return;
    const qint64 wallNow = m_wall.elapsed();
    const qint64 wallDelta = wallNow - m_lastWallMs;
    m_lastWallMs = wallNow;
    qint64 target = m_engine->nowMs() + wallDelta;
    // While audio plays, the model moves by as much audio as was heard: with the model at 10,000
    // ms, the last audio at 4,000 and 4,015 heard, the target is 10,015. The max calls keep the
    // target from going backwards if the player reports an earlier position.
    if (m_audioRunning) {
        const qint64 heard = qMax<qint64>(0, m_claim->positionMs());
        target = m_engine->nowMs() + qMax<qint64>(0, heard - m_lastAudioMs);
        m_lastAudioMs = qMax(m_lastAudioMs, heard);
        // Past the sound's last sample the model may still owe a millisecond or two.
        if (heard >= m_audioLengthMs)
            target += wallDelta;
    }
    process(m_engine->advanceTo(target));
}

void RehearsalRun::press(rehearsal::Button button) {
    if (!m_engine)
        return;
    // Ticking first makes the press land at the current time rather than at the last poll.
    tick();
    if (m_stoppedByOther) {
        // A press takes the audio back; the model's clock stood still meanwhile.
        m_stoppedByOther = false;
        // Restarting the wall clock keeps the time spent stopped out of the next tick's delta.
        restartWallClock();
    }
    process(m_engine->press(button, m_engine->nowMs()));
}

bool RehearsalRun::jumpToNextEvent() {
    if (!m_engine)
        return false;
    tick();
    auto due = m_engine->nextDueMs();
    if (!due)
        return false;
    QList<Event> events;
    // Already within the lead of it: that event happens, and the jump goes on to the one after.
    if (*due - kJumpLeadMs <= m_engine->nowMs()) {
        events = m_engine->advanceTo(*due);
        due = m_engine->nextDueMs();
    }
    if (due)
        events += m_engine->advanceTo(qMax(m_engine->nowMs(), *due - kJumpLeadMs));
    if (!events.isEmpty())
        emit eventsHappened(events);
    // A jump moves the model, so the audio has to seek to the new position.
    sync(true);
    emit changed();
    return true;
}

void RehearsalRun::process(const QList<Event>& events) {
    for (const Event& event : events)
        if (event.kind == Event::Fade)
            m_fadeStartMs = event.atMs;
    if (!events.isEmpty())
        emit eventsHappened(events);
    sync(false);
    emit changed();
}

void RehearsalRun::closeAudio() {
    // Given back: the next player plays at its own level, not at the run's last one.
    if (m_claim)
        m_claim->release();
    m_holdsFile = false;
    m_openRow = 0;
    m_audioRunning = false;
}

void RehearsalRun::sendVolume(int level) {
    if (level == m_sentVolume)
        return;
    m_sentVolume = level;
    if (m_claim)
        m_claim->setVolume(level);
}

void RehearsalRun::sync(bool seek) {
    const State state = m_engine->state();
    // Audio should sound only while the model plays or fades and no other player holds the audio.
    const bool sounding = !m_stoppedByOther && (state == State::Playing || state == State::Fading);
    const int row = m_engine->currentRow();
    if (state != State::Fading)
        m_fadeStartMs.reset();

    if (!sounding || row != m_openRow) {
        // A pause on the same row stops playback but keeps the file open, so resuming only seeks.
        // A new row, Done or Cued closes the file.
        if (m_audioRunning && row == m_openRow && state == State::Paused) {
            m_claim->stop(); // held: the file stays open
            m_audioRunning = false;
        } else if (row != m_openRow || state == State::Done || state == State::Cued) {
            closeAudio();
        }
    }
    // A row already known to be silent is not opened again each time sync runs; it simply runs on
    // without sound.
    if (sounding && row != m_openRow && row != m_silentRow) {
        // Rows are 1-based, which is why 0 means no row.
        const rehearsal::Entry& entry = m_engine->input().entries.at(row - 1);
        const auto path =
            card::isPlainName(entry.name) ? card::resolveFile(m_root, entry.name) : std::nullopt;
        // Whatever else plays (the main window's preview) stops, even when this file cannot sound.
        if (m_claim) {
            m_claim->take();
            m_claim->close();
        }
        if (path && m_claim && m_claim->open(*path) == media::NoError) {
            m_holdsFile = true;
            m_openRow = row;
            m_audioLengthMs = m_claim->lengthMs();
        } else {
            m_silentRow = row;
        }
        // A newly opened file always starts at the model's position.
        seek = true;
    }
    if (sounding && m_holdsFile) {
        // During a fade the level drops linearly from the digit's level to 0 over kFadeMs, so
        // halfway through the fade the level is half.
        const qint64 fade =
            m_fadeStartMs ? qBound<qint64>(0, m_engine->nowMs() - *m_fadeStartMs, rehearsal::kFadeMs) : 0;
        sendVolume(int(levelOf(m_engine->volume()) * (rehearsal::kFadeMs - fade) / rehearsal::kFadeMs));
        if (seek || !m_audioRunning) {
            // A position past the file's end is clamped to its length.
            const qint64 from = qMin(m_engine->positionMs(), m_audioLengthMs);
            m_audioRunning = m_claim->playFrom(from) == media::NoError;
            m_lastAudioMs = from;
            if (!m_audioRunning)
                m_silentRow = row;
        }
    }
    schedule();
}

void RehearsalRun::schedule() {
    const State state = m_engine->state();
    const bool moving = !m_stoppedByOther && (state == State::Playing || state == State::Fading);
    if (moving) {
        m_due.stop();
        if (!m_poll.isActive())
            m_poll.start();
        return;
    }
    m_poll.stop();
    const auto due = m_stoppedByOther ? std::nullopt : m_engine->nextDueMs();
    if (due)
        m_due.start(int(qBound<qint64>(0, *due - m_engine->nowMs(), qint64(24) * 3600 * 1000)));
    else
        m_due.stop();
}
