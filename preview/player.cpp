/*
 * Shares one MP3 decoder and one audio output among claims. Every request from a claim goes
 * through Player, which stops and closes the previous owner's file before a new owner takes over.
 * Position is counted in sample frames: m_startFrame is where the output last started, and
 * heardFrame adds the output's own clock to it. m_stoppedFrame keeps that value while nothing
 * plays. stateMayHaveChanged derives the state from the decoder and m_playing. It runs the QTimer
 * only while playing, and each timer tick announces the position in milliseconds, repeats left
 * out.
 */
#include "preview/player.h"

#include "preview/mp3_decoder.h"
#include "preview/qt_audio_output.h"

#include <QFile>
#include <QFileInfo>

namespace media {

Player::Player(AudioOutputFactory outputFactory, QObject* parent) : QObject(parent) {
    setOutputFactory(std::move(outputFactory));
    m_ticks.setInterval(kPositionIntervalMs);
    m_ticks.setTimerType(Qt::PreciseTimer);
    // Each tick announces the position. The timer stops itself once the heard frame reaches the
    // decoder's length.
    connect(&m_ticks, &QTimer::timeout, this, [this] {
        announce();
        // At the end nothing moves any more: no need to keep looking.
        if (m_decoder && heardFrame() >= m_decoder->lengthInFrames())
            m_ticks.stop();
    });
}

Player::~Player() {
    m_ticks.stop();
    m_output.reset(); // stops first: the output reads from the decoder
    m_decoder.reset();
    m_owner = nullptr;
}

void Player::setOutputFactory(AudioOutputFactory outputFactory) {
    if (!outputFactory)
        outputFactory = [] { return std::unique_ptr<AudioOutput>(new QtAudioOutput); };
    m_outputFactory = std::move(outputFactory);
}

Player::State Player::state() const {
    return m_state;
}

QString Player::openFile() const {
    return QFile::decodeName(m_path);
}

int Player::volume() const {
    return m_owner ? m_owner->volume() : kFullVolume;
}

void Player::take(Claim* claim) {
    // Taking it again is a no-op, so the owner's file stays open.
    if (m_owner == claim)
        return;
    Claim* previous = m_owner;
    if (previous)
        close();
    m_owner = claim;
    applyVolume();
    stateMayHaveChanged();
    // lost is emitted last, after the new owner and state are in place. A handler that inspects
    // the player then sees the new owner.
    if (previous)
        emit previous->lost();
}

void Player::release(Claim* claim) {
    if (m_owner != claim)
        return;
    close();
    m_owner = nullptr;
    applyVolume();
    stateMayHaveChanged();
}

void Player::applyVolume() {
    if (m_output)
        m_output->setVolume(volume() / double(kFullVolume));
}

void Player::ensureOutput() {
    if (m_output)
        return;
    m_output = m_outputFactory();
    applyVolume();
}

int Player::open(const QByteArray& path) {
    // A file is already open; close comes first.
    if (m_decoder)
        return AliasInUse;
    const QFileInfo file(QFile::decodeName(path));
    if (!file.isFile())
        return FileNotFound;
    if (!file.isReadable())
        return FileUnreadable;
    int error = NoError;
    m_decoder = Mp3Decoder::open(path, &error);
    if (m_decoder) {
        ensureOutput();
        // A non-zero available() is an error code. The decoder and output are dropped, so the
        // player stays closed.
        if (const int noSound = m_output->available()) {
            m_output.reset();
            m_decoder.reset();
            return noSound;
        }
        m_path = path;
    }
    // These reset even when the decoder failed. The state is then still Closed and error is
    // returned.
    m_startFrame = 0;
    m_stoppedFrame = 0;
    stateMayHaveChanged();
    return error;
}

int Player::play(qint64 fromMs) {
    if (!m_decoder)
        return NotOpen;
    // fromMs below 0 means resume from where the sound stopped.
    qint64 from = m_stoppedFrame;
    if (fromMs >= 0) {
        if (fromMs > lengthMs())
            return OutOfRange;
        // Milliseconds to frames, capped at the length. At 44100 Hz, 1500 ms gives 66150. A
        // playing output is stopped first, so the restart below starts from the new place.
        from = qMin(fromMs * m_decoder->sampleRate() / 1000, m_decoder->lengthInFrames());
        if (m_playing) {
            m_stoppedFrame = heardFrame();
            m_output->stop();
            m_playing = false;
        }
    }
    if (m_playing)
        return NoError;
    // From what was heard: the output had read further ahead than that.
    if (!m_decoder->seekToFrame(from)) {
        stateMayHaveChanged();
        return DecoderFailed;
    }
    ensureOutput();
    m_startFrame = from;
    const int result = m_output->start(m_decoder.get());
    m_playing = result == NoError;
    // On failure the position stays at the requested frame.
    if (!m_playing)
        m_stoppedFrame = from;
    stateMayHaveChanged();
    announce();
    return result;
}

int Player::stop() {
    if (!m_decoder)
        return NotOpen;
    if (m_playing)
        m_stoppedFrame = heardFrame();
    if (m_output)
        m_output->stop();
    m_playing = false;
    stateMayHaveChanged();
    announce();
    return NoError;
}

int Player::close() {
    if (!m_decoder)
        return NotOpen;
    m_output.reset(); // stops first: the output reads from the decoder
    m_decoder.reset();
    m_path.clear();
    m_playing = false;
    m_startFrame = 0;
    m_stoppedFrame = 0;
    m_announcedMs = -1;
    stateMayHaveChanged();
    return NoError;
}

qint64 Player::heardFrame() const {
    if (!m_playing || !m_output)
        return m_stoppedFrame;
    // Microseconds heard, converted to frames. For example 2,000,000 µs at 44100 Hz is 88200
    // frames after m_startFrame. The total is capped at the length, because the silent tail keeps
    // the clock running past the end.
    const qint64 played = m_output->playedMicroseconds() * m_decoder->sampleRate() / 1'000'000;
    return qMin(m_startFrame + qMax<qint64>(0, played), m_decoder->lengthInFrames());
}

qint64 Player::frameToMs(qint64 frame) const {
    // Rounds to the nearest millisecond: 66150 frames at 44100 Hz give 1500.
    return (frame * 1000 + m_decoder->sampleRate() / 2) / m_decoder->sampleRate();
}

qint64 Player::lengthMs() const {
    return m_decoder ? frameToMs(m_decoder->lengthInFrames()) : -1;
}

qint64 Player::positionMs() const {
    return m_decoder ? frameToMs(heardFrame()) : -1;
}

void Player::announce() {
    const qint64 ms = positionMs();
    // Nothing open (-1) or an unchanged position emits nothing.
    if (ms < 0 || ms == m_announcedMs)
        return;
    m_announcedMs = ms;
    emit positionChanged(ms);
}

void Player::stateMayHaveChanged() {
    // Runs after every change. The timer must follow Playing even when the state value did not
    // change.
    const State now = !m_decoder ? State::Closed : m_playing ? State::Playing : State::Stopped;
    if (now == State::Playing)
        m_ticks.start();
    else
        m_ticks.stop();
    if (now == m_state)
        return;
    m_state = now;
    emit stateChanged(now);
}

Claim::Claim(Player& player, QObject* parent) : QObject(parent), m_player(&player) {}

Claim::~Claim() {
    release();
}

void Claim::take() {
    if (m_player)
        m_player->take(this);
}

void Claim::release() {
    if (m_player)
        m_player->release(this);
}

int Claim::open(const QByteArray& path) {
    if (!m_player)
        return NoAudioOutput;
    take();
    return m_player->open(path);
}

int Claim::open(const QString& path) {
    return open(QFile::encodeName(path));
}

int Claim::play() {
    return isOwner() ? m_player->play(-1) : int(NotOpen);
}

int Claim::playFrom(qint64 ms) {
    return isOwner() ? m_player->play(ms) : int(NotOpen);
}

int Claim::stop() {
    return isOwner() ? m_player->stop() : int(NotOpen);
}

int Claim::close() {
    return isOwner() ? m_player->close() : int(NotOpen);
}

void Claim::setVolume(int level) {
    // The level is held to 0..1000 and kept even without ownership. The output only hears it while
    // this claim owns the player.
    m_volume = qBound(0, level, Player::kFullVolume);
    if (isOwner())
        m_player->applyVolume();
}

} // namespace media
