#include "editor/preview_sound.h"

#include "preview/media_commands.h"
#include "ui/message_box.h"

namespace editor {

PreviewSound::PreviewSound(QObject* owner) : QObject(owner) {
    media::CommandLayer* layer = media::installedCommandLayer();
    if (!layer) {
        m_ownLayer = std::make_unique<media::CommandLayer>();
        m_installed = std::make_unique<media::ScopedCommandLayer>(*m_ownLayer);
        layer = m_ownLayer.get();
    }
    m_player = &layer->player();
}

PreviewSound::~PreviewSound() {
    m_installed.reset();
    m_ownLayer.reset();
}

void showPlayRefusal(QWidget* owner, const media::PlayRefusal& refusal) {
    if (refusal.box == media::PlayRefusal::Note)
        ui::note(owner, refusal.text);
    else
        ui::critical(owner, refusal.text, {.maxLength = ui::kShortTextLength});
}

void PlayMP3(const QString& path, QWidget* owner) {
    if (const auto refusal = MP3Player::PlayMP3(path))
        showPlayRefusal(owner, *refusal);
}

} // namespace editor
