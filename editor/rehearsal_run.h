#pragma once
// A rehearsal played aloud: the device model kept in step with the audio it plays through its
// claim on the media player. While a track sounds, the model follows the played-audio clock (what was
// heard, not what was decoded); while it waits, or when a track cannot sound, a monotonic clock.

#include "rehearsal/rehearsal.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace media {
class Claim;
class Player;
} // namespace media

class RehearsalRun : public QObject {
    Q_OBJECT
public:
    // Above 60 Hz, so a lamp follows the sound within one interval.
    static constexpr int kPollMs = 15;
    // Where a jump lands: this long before the next event.
    static constexpr qint64 kJumpLeadMs = 2000;
    // player: where the run sounds; without one it runs silently.
    explicit RehearsalRun(media::Player* player, QObject* parent = nullptr);
    ~RehearsalRun() override; // stops its audio

    // Starts afresh on input, files under root; what runs now stops first.
    void start(const QString& root, rehearsal::Input input);
    // Stops the sound and the clock; the run stays as it is.
    void stop();
    // Stops and forgets the run: nothing is rehearsed.
    void clear();
    void press(rehearsal::Button button);
    // Brings the run to kJumpLeadMs before its next event (the audio too); within that lead already,
    // lets the event happen and goes to the lead of the one after. False with none due.
    bool jumpToNextEvent();

    const rehearsal::Rehearsal* engine() const { return m_engine.get(); }
    // Another player took the audio: the run holds until a press or a restart.
    bool isStoppedByOther() const { return m_stoppedByOther; }
    bool isAudioRunning() const { return m_audioRunning; }
    // The row whose file could not be played (it runs on silently), else 0.
    int silentRow() const { return m_silentRow; }
    // 0..1000 as last given to the claim.
    int sentVolume() const { return m_sentVolume; }
    QTimer* pollTimer() { return &m_poll; }

    // The media layer's level for a volume digit: 0..9 maps linearly to 0..1000.
    static int levelOf(int digit);

    // Brings the model up to the clock now (the poll's work).
    void tick();

signals:
    void eventsHappened(const QList<rehearsal::Event>& events);
    void changed(); // after every step of the clock, and when the audio was taken

private:
    void process(const QList<rehearsal::Event>& events);
    void sync(bool seek);
    void closeAudio();
    void sendVolume(int level);
    void schedule();
    void restartWallClock();
    void audioTaken();

    std::unique_ptr<rehearsal::Rehearsal> m_engine;
    QString m_root;
    media::Claim* m_claim = nullptr;
    bool m_holdsFile = false; // a file of ours is open in the player
    int m_openRow = 0;
    int m_silentRow = 0;
    bool m_audioRunning = false;
    bool m_stoppedByOther = false;
    qint64 m_lastAudioMs = 0;
    qint64 m_audioLengthMs = 0;
    QElapsedTimer m_wall;
    qint64 m_lastWallMs = 0;
    std::optional<qint64> m_fadeStartMs;
    int m_sentVolume = -1;
    QTimer m_poll; // while a track plays
    QTimer m_due;  // while waiting for an event
};
