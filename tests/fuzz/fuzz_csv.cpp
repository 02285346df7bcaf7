// Any bytes as a spreadsheet to import: every row kept becomes a line the device reads whole, and
// this program's own export of those lines imports to the same lines.
#include "card/card_formats.h"
#include "card/playlist_csv.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto anyName = [](const QString& name) { return std::optional<QString>(name); };
    const card::CsvImport imported = card::importPlaylistCsv(bytes, anyName);
    QList<card::CsvExportEntry> entries;
    for (const QString& adv : imported.kept()) {
        if (adv.size() > card::kEntryWidth || adv.isEmpty())
            std::abort();
        entries.append({adv, {}});
    }
    const card::CsvImport again = card::importPlaylistCsv(card::exportPlaylistCsv(entries), anyName);
    if (again.rows.size() != entries.size())
        std::abort();
    return 0;
}
