#pragma once
// A small text-command interface to the computer's audio: one MP3 file at a time, opened under
// one alias, then played, stopped and closed. Each command answers 0 or a media::Error code;
// errorText() turns a code into a description for the user. A status command also answers a
// text: a number of milliseconds.

#include "preview/audio_output.h"
#include "preview/media_error.h"

#include <QByteArray>

#include <memory>

namespace media {

class Mp3Decoder;

class CommandLayer {
public:
    // Without a factory the computer's audio output is used.
    explicit CommandLayer(AudioOutputFactory outputFactory = {});
    ~CommandLayer();
    CommandLayer(const CommandLayer&) = delete;
    CommandLayer& operator=(const CommandLayer&) = delete;

    int send(const QByteArray& command);
    // As above; *answer receives the command's text answer (status), empty for the others.
    int send(const QByteArray& command, QByteArray* answer);

    // Takes effect at the next play of a newly opened file.
    void setOutputFactory(AudioOutputFactory outputFactory);
    bool isOpen() const { return m_decoder != nullptr; }
    bool isPlaying() const { return m_playing; }
    // The path of the open file, as the open command gave it.
    QByteArray openPath() const { return m_path; }
    // Milliseconds, or -1 with nothing open. The position is what has been heard: it follows the
    // output's clock while playing, and stays where the sound stopped.
    qint64 lengthMs() const;
    qint64 positionMs() const;
    // 0..1000, as the last setaudio command set it; it stays for files opened later.
    int volume() const { return m_volume; }

private:
    int open(const QByteArray& path);
    int play(qint64 fromMs);
    int stop();
    qint64 heardFrame() const;
    qint64 frameToMs(qint64 frame) const;
    int close();

    AudioOutputFactory m_outputFactory;
    std::unique_ptr<Mp3Decoder> m_decoder;
    std::unique_ptr<AudioOutput> m_output;
    QByteArray m_path;
    bool m_playing = false;
    // Sample frames: where the output last started, and where the sound stopped.
    qint64 m_startFrame = 0;
    qint64 m_stoppedFrame = 0;
    int m_volume = 1000;
};

// Installs a layer as the one sendCommand() talks to, for this scope; the layer installed
// before comes back when the scope ends. main() installs the program's one, each test its own.
class ScopedCommandLayer {
public:
    explicit ScopedCommandLayer(CommandLayer& layer);
    ~ScopedCommandLayer();
    ScopedCommandLayer(const ScopedCommandLayer&) = delete;
    ScopedCommandLayer& operator=(const ScopedCommandLayer&) = delete;

private:
    CommandLayer* m_previous;
};

// The layer installed now, or nullptr.
CommandLayer* installedCommandLayer();

// Sends one command to the installed layer: 0 or a media::Error code (NoAudioOutput without one).
int sendCommand(const QByteArray& command);
// As above; *answer receives a status command's text answer.
int sendCommand(const QByteArray& command, QByteArray* answer);

} // namespace media
