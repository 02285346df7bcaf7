// Any bytes as a playlist name file: the name holds no control character and survives a rewrite.
#include "card/card_files.h"
#include "card/card_text.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString name = card::parseNameFile(bytes);
    for (QChar c : name) {
        if (c.unicode() < 32)
            std::abort();
    }
    if (card::parseNameFile(card::nameFileBytes(name)) != name)
        std::abort();
    if (card::toAnsi(name).size() > bytes.size())
        std::abort();
    return 0;
}
