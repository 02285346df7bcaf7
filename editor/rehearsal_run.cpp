#include "editor/rehearsal_run.h"

#include "card/card_files.h"
#include "preview/command_parser.h"
#include "preview/media_commands.h"

#include <QFile>

using namespace Qt::StringLiterals;
using rehearsal::Event;
using rehearsal::State;

namespace {

QByteArray aliasCommand(const char* verb) {
    return QByteArray(verb) + ' ' + media::DeviceAlias;
}

} // namespace

RehearsalRun::RehearsalRun(QObject* parent) : QObject(parent) {
    m_poll.setInterval(kPollMs);
    m_poll.setTimerType(Qt::PreciseTimer);
    connect(&m_poll, &QTimer::timeout, this, &RehearsalRun::tick);
    m_due.setSingleShot(true);
    m_due.setTimerType(Qt::PreciseTimer);
    connect(&m_due, &QTimer::timeout, this, &RehearsalRun::tick);
    m_watch.setInterval(kWatchMs);
    connect(&m_watch, &QTimer::timeout, this, &RehearsalRun::noticeTakenAudio);
}

RehearsalRun::~RehearsalRun() {
    closeAudio();
}

int RehearsalRun::levelOf(int digit) {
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
    process(m_engine->advanceTo(0));
}

void RehearsalRun::stop() {
    m_poll.stop();
    m_due.stop();
    m_watch.stop();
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

bool RehearsalRun::audioTakenByOther() const {
    const media::CommandLayer* layer = media::installedCommandLayer();
    return !m_openPath.isEmpty() && (!layer || !layer->isOpen() || layer->openPath() != m_openPath);
}

bool RehearsalRun::noticeTakenAudio() {
    if (!audioTakenByOther())
        return false;
    m_openPath.clear();
    m_openRow = 0;
    m_audioRunning = false;
    m_stoppedByOther = true;
    m_poll.stop();
    m_due.stop();
    m_watch.stop();
    emit changed();
    return true;
}

void RehearsalRun::tick() {
    if (!m_engine || m_stoppedByOther || noticeTakenAudio())
        return;
    const qint64 wallNow = m_wall.elapsed();
    const qint64 wallDelta = wallNow - m_lastWallMs;
    m_lastWallMs = wallNow;
    qint64 target = m_engine->nowMs() + wallDelta;
    if (m_audioRunning) {
        QByteArray answer;
        media::sendCommand(aliasCommand("status") + " position", &answer);
        const qint64 heard = answer.toLongLong();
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
    tick();
    if (m_stoppedByOther) {
        // A press takes the audio back; the model's clock stood still meanwhile.
        m_stoppedByOther = false;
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
    if (!m_openPath.isEmpty() && !audioTakenByOther()) {
        media::sendCommand(aliasCommand("stop"));
        media::sendCommand(aliasCommand("close"));
    }
    m_openPath.clear();
    m_openRow = 0;
    m_audioRunning = false;
}

void RehearsalRun::sendVolume(int level) {
    if (level == m_sentVolume)
        return;
    m_sentVolume = level;
    media::sendCommand(aliasCommand("setaudio") + " volume to " + QByteArray::number(level));
}

void RehearsalRun::sync(bool seek) {
    const State state = m_engine->state();
    const bool sounding = !m_stoppedByOther && (state == State::Playing || state == State::Fading);
    const int row = m_engine->currentRow();
    if (state != State::Fading)
        m_fadeStartMs.reset();

    if (!sounding || row != m_openRow) {
        if (m_audioRunning && row == m_openRow && state == State::Paused) {
            media::sendCommand(aliasCommand("stop")); // held: the file stays open
            m_audioRunning = false;
        } else if (row != m_openRow || state == State::Done || state == State::Cued) {
            closeAudio();
        }
    }
    if (sounding && row != m_openRow && row != m_silentRow) {
        const rehearsal::Entry& entry = m_engine->input().entries.at(row - 1);
        const auto path =
            card::isPlainName(entry.name) ? card::resolveFile(m_root, entry.name) : std::nullopt;
        // Whatever else plays (the main window's preview) stops: the layer plays one file.
        media::sendCommand(aliasCommand("stop"));
        media::sendCommand(aliasCommand("close"));
        const QByteArray bytes = path ? QFile::encodeName(*path) : QByteArray();
        const QByteArray open = "open \"" + bytes + "\" type MPEGVideo Alias " + media::DeviceAlias;
        if (path && !bytes.contains('"') && media::sendCommand(open) == media::NoError) {
            m_openPath = bytes;
            m_openRow = row;
            QByteArray answer;
            media::sendCommand(aliasCommand("status") + " length", &answer);
            m_audioLengthMs = answer.toLongLong();
        } else {
            m_silentRow = row;
        }
        seek = true;
    }
    if (sounding && !m_openPath.isEmpty()) {
        const qint64 fade =
            m_fadeStartMs ? qBound<qint64>(0, m_engine->nowMs() - *m_fadeStartMs, rehearsal::kFadeMs) : 0;
        sendVolume(int(levelOf(m_engine->volume()) * (rehearsal::kFadeMs - fade) / rehearsal::kFadeMs));
        if (seek || !m_audioRunning) {
            const qint64 from = qMin(m_engine->positionMs(), m_audioLengthMs);
            m_audioRunning = media::sendCommand(aliasCommand("play") + " from " + QByteArray::number(from)) ==
                             media::NoError;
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
        m_watch.stop();
        if (!m_poll.isActive())
            m_poll.start();
        return;
    }
    m_poll.stop();
    // A held file may still be taken by another player; a cheap look, not a position poll.
    if (!m_openPath.isEmpty())
        m_watch.start();
    else
        m_watch.stop();
    const auto due = m_stoppedByOther ? std::nullopt : m_engine->nextDueMs();
    if (due)
        m_due.start(int(qBound<qint64>(0, *due - m_engine->nowMs(), qint64(24) * 3600 * 1000)));
    else
        m_due.stop();
}
