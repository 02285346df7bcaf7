#pragma once
// Preview of one card file through the computer's audio, under one device alias. The procedures
// show nothing themselves: the window that runs them shows what they return.

#include <QString>

#include <optional>

namespace media {

class Claim;

// Why a file was not played, as the user is told: a plain note (an OK box without icon) or a
// critical error with the media layer's description.
struct PlayRefusal {
    enum Box { Note, Critical };
    Box box = Note;
    QString text;
    bool operator==(const PlayRefusal&) const = default;
};

// Opens path under claim and plays it from its start; what to tell the user when it cannot.
std::optional<PlayRefusal> playFile(Claim& claim, const QString& path);

} // namespace media

namespace MP3Player {

// Plays the file at path from its start through the installed command layer; when it cannot,
// what its message box is to say.
std::optional<media::PlayRefusal> PlayMP3(const QString& path);
// Stops and closes whatever the preview has open under the alias; silent when nothing is.
void StopMP3();

} // namespace MP3Player
