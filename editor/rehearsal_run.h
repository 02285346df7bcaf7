#pragma once
// A rehearsal played aloud: the device model kept in step with the audio it plays through the
// media command layer. While a track sounds, the model follows the played-audio clock (what was
// heard, not what was decoded); while it waits, or when a track cannot sound, a monotonic clock.

#include "rehearsal/rehearsal.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class RehearsalRun : public QObject {
    Q_OBJECT
public:
    // Above 60 Hz, so a lamp follows the sound within one interval.
    static constexpr int kPollMs = 15;
    // Where a jump lands: this long before the next event.
    static constexpr qint64 kJumpLeadMs = 2000;
    // How often a held file is looked after while nothing plays.
    static constexpr int kWatchMs = 200;

    explicit RehearsalRun(QObject* parent = nullptr);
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
    // 0..1000 as last sent to the layer.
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
    bool audioTakenByOther() const;
    void sendVolume(int level);
    void schedule();
    void restartWallClock();
    bool noticeTakenAudio();

    std::unique_ptr<rehearsal::Rehearsal> m_engine;
    QString m_root;
    QByteArray m_openPath; // our file in the layer, as the open command gave it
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
    QTimer m_poll;  // while a track plays
    QTimer m_due;   // while waiting for an event
    QTimer m_watch; // while a held file is open
};
