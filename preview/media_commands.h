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

// The program's one layer, closed when the application object goes away.
CommandLayer& commandLayer();

// Sends one command to the program's layer: 0 or a media::Error code.
int sendCommand(const QByteArray& command);

} // namespace media
