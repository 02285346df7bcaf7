// Any track settings file as the advanced string it holds: reading never fails, fills only what it
// may, and composing the result either refuses cleanly or gives a string that reads back the same.
#include "card/advanced_string.h"
#include "card/card_formats.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto line =
        card::parseTrackSettings(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!line)
        return 0;
    const QString& adv = *line;
    const card::TrackSettings settings = card::readAdvString(adv);
    if (!adv.startsWith(settings.trackName) || settings.trackName != card::trackNameOf(adv))
        std::abort();
    if (settings.fadeMode < 0 || settings.fadeMode > 2 || settings.volume.size() != 1)
        std::abort();
    for (const QString& pause : settings.pauses) {
        std::int16_t t = 0;
        if (!pause.isEmpty() && (!card::parseTime(pause, &t) || QString::number(t) != pause))
            std::abort();
    }

    const card::ComposeResult composed = card::composeAdvString(settings);
    if (composed.status == card::ComposeResult::BadSlot) {
        if (composed.badText.isEmpty() || !composed.text.isEmpty())
            std::abort();
        return 0;
    }
    if (composed.length != composed.text.size() || composed.ok() != (composed.length <= card::kMaxAdvLength))
        std::abort();
    const card::TrackSettings again = card::readAdvString(composed.text);
    if (again.fadeMode != settings.fadeMode || again.autoPlayNext != settings.autoPlayNext)
        std::abort();
    // Name, mode character, then "V" and the volume and the commands, one space before each.
    QStringView name = settings.trackName;
    while (name.startsWith(u' '))
        name = name.sliced(1);
    while (name.endsWith(u' '))
        name.chop(1);
    if (!composed.text.startsWith(name))
        std::abort();
    const QStringList fields = composed.text.sliced(name.size() + 1).split(u' ');
    if (fields.front() != u'V' + settings.volume)
        std::abort();
    for (const QString& field : fields.sliced(1)) {
        std::int16_t t = 0;
        if (field.size() > 2 && !card::parseTime(field.sliced(field.front() == u'P' ? 1 : 2), &t))
            std::abort();
    }
    return 0;
}
