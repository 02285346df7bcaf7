#pragma once
// A small text-command interface to the computer's audio: one MP3 file at a time, opened under
// one alias, then played, stopped and closed. Each command answers 0 or a media::Error code;
// errorText() turns a code into a description for the user. A status command also answers a
// text: a number of milliseconds. Only the preview's own flows speak it; everything else plays
// through a media::Player claim.

#include "preview/audio_output.h"
#include "preview/media_error.h"
#include "preview/player.h"

#include <QByteArray>

#include <memory>

namespace media {

// The preview's side of the player: its commands play through one claim of their own, so the
// file under the alias is the preview's, and a level set here is the preview's only. What the
// layer reports (isOpen, the status answers) is what the player plays, whoever plays it.
class CommandLayer {
public:
    // Over a player of its own; without a factory the computer's audio output is used.
    explicit CommandLayer(AudioOutputFactory outputFactory = {});
    // Over player, which must outlive the layer.
    explicit CommandLayer(Player& player);
    ~CommandLayer();
    CommandLayer(const CommandLayer&) = delete;
    CommandLayer& operator=(const CommandLayer&) = delete;

    int send(const QByteArray& command);
    // As above; *answer receives the command's text answer (status), empty for the others.
    int send(const QByteArray& command, QByteArray* answer);

    Player& player() const { return *m_player; }
    // Takes effect at the next play of a newly opened file.
    void setOutputFactory(AudioOutputFactory outputFactory);
    bool isOpen() const { return m_player->isOpen(); }
    bool isPlaying() const { return m_player->isPlaying(); }
    // The path of the open file, as the open command gave it.
    QByteArray openPath() const { return m_player->openPath(); }
    // Milliseconds, or -1 with nothing open. The position is what has been heard: it follows the
    // output's clock while playing, and stays where the sound stopped.
    qint64 lengthMs() const { return m_player->lengthMs(); }
    qint64 positionMs() const { return m_player->positionMs(); }
    // 0..1000, as the last setaudio command set it; it stays for files opened later.
    int volume() const { return m_claim->volume(); }

private:
    std::unique_ptr<Player> m_ownPlayer;
    Player* m_player = nullptr;
    std::unique_ptr<Claim> m_claim;
};

// Installs a layer as the one sendCommand() talks to, for this scope; the layer installed
// before comes back when the scope ends (scopes may end in any order). A main window installs
// its own while none is installed; a test may install one first.
class ScopedCommandLayer {
public:
    explicit ScopedCommandLayer(CommandLayer& layer);
    ~ScopedCommandLayer();
    ScopedCommandLayer(const ScopedCommandLayer&) = delete;
    ScopedCommandLayer& operator=(const ScopedCommandLayer&) = delete;

private:
    CommandLayer* m_layer;
};

// The layer installed now, or nullptr.
CommandLayer* installedCommandLayer();

// Sends one command to the installed layer: 0 or a media::Error code (NoAudioOutput without one).
int sendCommand(const QByteArray& command);
// As above; *answer receives a status command's text answer.
int sendCommand(const QByteArray& command, QByteArray* answer);

} // namespace media
