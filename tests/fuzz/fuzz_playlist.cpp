// Any bytes as a playlist file: entries are trimmed, non-empty lines and names are their prefixes.
#include "card/card_files.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const card::PlaylistEntry& entry : card::parsePlaylist(bytes)) {
        const QString& adv = entry.advString;
        if (adv.isEmpty() || adv.contains(u'\r') || adv.startsWith(u' ') || adv.endsWith(u' '))
            std::abort();
        if (adv == u"end" || adv == u"END")
            std::abort();
        if (!adv.startsWith(entry.fileName))
            std::abort();
        if (!entry.fileName.isEmpty() && !entry.fileName.endsWith(u".mp3", Qt::CaseInsensitive))
            std::abort();
        // Writing the entry back and reading it again gives the same entry when it fits a line.
        if (adv.size() <= card::kEntryWidth) {
            const auto again = card::parsePlaylist(card::listFileBytes({adv}));
            if (again.size() != 1 || again.front() != entry)
                std::abort();
        }
    }
    return 0;
}
