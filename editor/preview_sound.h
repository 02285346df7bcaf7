#pragma once
// The windows' side of the preview: the player a main window plays through, and the message
// boxes for what PlayMP3 could not play.

#include "preview/MP3Player.h"

#include <QObject>

#include <memory>

class QWidget;
namespace media {
class CommandLayer;
class Player;
class ScopedCommandLayer;
} // namespace media

namespace editor {

// The installed command layer's player; when none is installed, a player and layer of the
// owner's own, installed while it lives. So a main window made without arguments sounds.
class PreviewSound : public QObject {
    Q_OBJECT
public:
    explicit PreviewSound(QObject* owner);
    ~PreviewSound() override;

    media::Player* player() const { return m_player; }

private:
    std::unique_ptr<media::CommandLayer> m_ownLayer;
    std::unique_ptr<media::ScopedCommandLayer> m_installed;
    media::Player* m_player = nullptr;
};

// The preview's boxes, owned by owner: the plain note, or the critical error.
void showPlayRefusal(QWidget* owner, const media::PlayRefusal& refusal);
// PlayMP3 as the windows run it: a refusal is shown at once.
void PlayMP3(const QString& path, QWidget* owner);

} // namespace editor
