#pragma once
// A small text-command interface to the computer's audio: one MP3 file at a time, opened under
// one alias, then played, stopped and closed. Each command answers 0 or a media::Error code;
// errorText() turns a code into a description for the user.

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

    // Takes effect at the next play of a newly opened file.
    void setOutputFactory(AudioOutputFactory outputFactory);
    bool isOpen() const { return m_decoder != nullptr; }
    bool isPlaying() const { return m_playing; }
    // The path of the open file, as the open command gave it.
    QByteArray openPath() const { return m_path; }

private:
    int open(const QByteArray& path);
    int play();
    int stop();
    int close();

    AudioOutputFactory m_outputFactory;
    std::unique_ptr<Mp3Decoder> m_decoder;
    std::unique_ptr<AudioOutput> m_output;
    QByteArray m_path;
    bool m_playing = false;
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

} // namespace media
