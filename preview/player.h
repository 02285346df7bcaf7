#pragma once
// The computer's audio as one player: one MP3 file at a time, shared by whoever plays (the
// preview, the rehearsal, the advanced window's timeline). Each of them plays through a Claim:
// taking the player stops and closes what another claim played, and tells that claim; each claim
// has its own volume, so what one claim set never reaches another.
//
// The position is what has been heard, from the output's own clock. It is announced only while
// something plays: nothing runs while the player is idle.

#include "preview/audio_output.h"
#include "preview/media_error.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

namespace media {

class Claim;
class Mp3Decoder;

class Player : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Stopped, Playing };
    Q_ENUM(State)

    // How often the position is announced while playing: above 60 Hz, so a playhead or a lamp
    // follows the sound within a frame.
    static constexpr int kPositionIntervalMs = 15;
    static constexpr int kFullVolume = 1000;

    // Without a factory the computer's audio output is used.
    explicit Player(AudioOutputFactory outputFactory = {}, QObject* parent = nullptr);
    ~Player() override;

    // Takes effect at the next play of a newly opened file.
    void setOutputFactory(AudioOutputFactory outputFactory);

    State state() const;
    bool isOpen() const { return m_decoder != nullptr; }
    // Also at the end of the file, until stopped: the end is a place, not a state.
    bool isPlaying() const { return m_playing; }
    // The open file's path as the file system's bytes; empty with none open.
    QByteArray openPath() const { return m_path; }
    QString openFile() const;
    // Milliseconds, or -1 with nothing open. The position follows the output's clock while
    // playing and stays where the sound stopped.
    qint64 lengthMs() const;
    qint64 positionMs() const;
    // The level the output plays at now: the owning claim's, full with no owner.
    int volume() const;
    // The claim that plays now, or nullptr.
    const Claim* owner() const { return m_owner; }
    // Whether the position is being followed (only while playing).
    bool isFollowingPosition() const { return m_ticks.isActive(); }

signals:
    void stateChanged(media::Player::State state);
    // While playing, at most every kPositionIntervalMs; also where a play starts or a stop leaves it.
    void positionChanged(qint64 ms);

private:
    friend class Claim;
    void take(Claim* claim);
    void release(Claim* claim);
    int open(const QByteArray& path);
    int play(qint64 fromMs);
    int stop();
    int close();
    void applyVolume();
    qint64 heardFrame() const;
    qint64 frameToMs(qint64 frame) const;
    void ensureOutput();
    void announce();
    void stateMayHaveChanged();

    AudioOutputFactory m_outputFactory;
    std::unique_ptr<Mp3Decoder> m_decoder;
    std::unique_ptr<AudioOutput> m_output;
    QByteArray m_path;
    bool m_playing = false;
    // Sample frames: where the output last started, and where the sound stopped.
    qint64 m_startFrame = 0;
    qint64 m_stoppedFrame = 0;
    Claim* m_owner = nullptr;
    State m_state = State::Closed;
    qint64 m_announcedMs = -1;
    QTimer m_ticks; // runs only while playing, and stops at the end of the file
};

// One user's hold on the player. Opening a file takes the player; a claim another one took is
// told (lost) and stays idle until it opens again. Destroying a claim releases it.
class Claim : public QObject {
    Q_OBJECT
public:
    explicit Claim(Player& player, QObject* parent = nullptr);
    ~Claim() override;

    // Null once the player is gone: a claim may outlive it, and then plays nothing.
    Player* player() const { return m_player; }
    bool isOwner() const { return m_player && m_player->m_owner == this; }

    // Becomes the owner: what another claim plays stops and closes, and that claim hears lost().
    void take();
    // Stops and closes this claim's file and gives the player up: the next one plays at full volume.
    void release();

    // Takes the player first. The path as the file system's bytes; 0 or a media::Error code.
    int open(const QByteArray& path);
    int open(const QString& path);
    // The rest act on this claim's own file only: NotOpen when it holds none (another took it).
    // From where the sound stopped (the start after open).
    int play();
    // From ms into the file (the end is a place; beyond it is OutOfRange).
    int playFrom(qint64 ms);
    int stop();
    int close();

    // 0 (silent) .. 1000 (as decoded); this claim's own, kept for its later files.
    void setVolume(int level);
    int volume() const { return m_volume; }

    // What this claim plays: false / -1 while another claim owns the player.
    bool isOpen() const { return isOwner() && m_player->isOpen(); }
    bool isPlaying() const { return isOwner() && m_player->isPlaying(); }
    qint64 lengthMs() const { return isOwner() ? m_player->lengthMs() : -1; }
    qint64 positionMs() const { return isOwner() ? m_player->positionMs() : -1; }

signals:
    // Another claim took the player: this claim's sound has stopped and its file is closed.
    void lost();

private:
    QPointer<Player> m_player;
    int m_volume = Player::kFullVolume;
};

} // namespace media
