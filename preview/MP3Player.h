#pragma once
// Preview of one card file through the computer's audio, under one device alias.

#include <QString>

class QWidget;

namespace MP3Player {

// Plays the file at path from its start; reports its own failures in message boxes owned by owner.
void PlayMP3(const QString& path, QWidget* owner);
// Stops and closes whatever is open under the alias; silent when nothing is.
void StopMP3();

} // namespace MP3Player
