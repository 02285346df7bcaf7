#include "preview/MP3Player.h"

namespace MP3Player {
void PlayMP3(const QString& path, QWidget* owner) {
    Q_UNUSED(path);
    Q_UNUSED(owner);
}
void StopMP3() {}
} // namespace MP3Player
