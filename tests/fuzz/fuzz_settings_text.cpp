// Settings text as users paste it: whatever reads as settings gives a text that reads back as the
// same settings, and that text is stable.
#include "advanced/settings_text.h"

#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString name = u"Song.mp3"_s;
    const auto read = adv::readSettingsText(text, name);
    if (!read)
        return 0;
    if (read->trackName != name || read->fadeMode < 0 || read->fadeMode > 2 || read->volume.size() != 1)
        std::abort();
    const adv::SettingsText composed = adv::settingsText(*read);
    // Only whole seconds are read, so there is nothing to refuse.
    if (!composed.refusal.isEmpty() || composed.text.isEmpty())
        std::abort();
    const auto again = adv::readSettingsText(composed.text, name);
    if (!again || *again != *read)
        std::abort();
    if (adv::settingsText(*again).text != composed.text)
        std::abort();
    // The settings give the same string for any track, after its name.
    const card::ComposeResult forTrack = adv::composeFor(*read, name);
    if (forTrack.status != card::ComposeResult::BadSlot && card::readAdvString(forTrack.text) != *read)
        std::abort();
    return 0;
}
