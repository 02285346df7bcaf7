/*
 * Turns a playlist into a rehearsal Input. readCardInput reads the saved file from the card, and
 * playlistInput builds the bytes from strings not yet saved. Both check the number and read the
 * card folder, then share inputOf, which parses the lines, finds each named file on the card and
 * caches each file's size and length. The result is one entry per playlist line, marked missing or
 * empty.
 */
#include "rehearsal/card_input.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

using namespace Qt::StringLiterals;

namespace rehearsal {

bool isSelectorNumber(QStringView number) {
    // Accepts exactly one ASCII digit, so "10" and "" are rejected.
    return number.size() == 1 && number[0] >= u'0' && number[0] <= u'9';
}

namespace {

card::CardResult<Input> inputOf(const QString& root, const card::CardFolder& folder, Input input,
                                const QByteArray& bytes, const LengthLookup& lengthOf) {
    // Each file is looked at once, however many entries play it.
    struct Track {
        // Stays nullopt when the length cannot be known.
        std::optional<qint64> lengthMs;
        bool empty = false;
    };
    QHash<QString, Track> tracks;
    for (const card::PlaylistEntry& line : card::parsePlaylist(bytes)) {
        // A name from the file names a card file only when it cannot point anywhere else.
        const auto onCard = card::isPlainName(line.fileName) ? folder.findFile(line.fileName) : std::nullopt;
        // The defaults (unknown length, not empty) apply to entries whose file is not on the card.
        Track track;
        if (onCard) {
            auto known = tracks.constFind(*onCard);
            if (known == tracks.constEnd()) {
                const QString trackPath = card::cardPath(root, *onCard);
                Track found;
                // A zero-byte file gets length 0 without asking lengthOf; a null lengthOf leaves
                // other lengths unknown.
                found.empty = QFileInfo(trackPath).size() == 0;
                if (found.empty)
                    found.lengthMs = 0;
                else if (lengthOf)
                    found.lengthMs = lengthOf(trackPath);
                // Keyed by the name findFile returned, so lines that reach the same card file
                // share one lookup.
                known = tracks.insert(*onCard, found);
            }
            track = *known;
        }
        Entry entry = entryFromAdvString(line.advString, track.lengthMs);
        // A line without a file name is shown by its advanced string.
        entry.name = line.fileName.isEmpty() ? line.advString : line.fileName;
        entry.missing = !onCard;
        entry.empty = track.empty;
        input.entries.append(std::move(entry));
    }
    return {std::move(input), std::nullopt};
}

} // namespace

card::CardResult<Input> readCardInput(const QString& root, const QString& number,
                                      const LengthLookup& lengthOf) {
    if (!isSelectorNumber(number))
        return {{}, card::CardError{root, u"\"%1\" is not a playlist number (0 to 9)"_s.arg(number)}};
    // Unlike playlistInput, this needs an existing folder.
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return {{}, card::CardError{root, u"no such folder"_s}};
    const auto folder = card::CardFolder::read(card::normalizedRoot(root));
    if (!folder.ok())
        return {{}, folder.error};

    Input input;
    input.number = number;
    const auto path = card::resolveFile(root, card::playlistFile(number));
    // A missing playlist returns an Input that still carries the number and has noPlaylist set.
    if (!path) {
        input.noPlaylist = true;
        return {std::move(input), std::nullopt};
    }
    // Files over the size bound fail with the text the lambda gives.
    const auto read = card::readBounded(*path, card::kMaxPlaylistFileBytes,
                                        [](qint64) { return u"too large for a playlist file"_s; });
    if (!read.ok())
        return {{}, read.error};
    const QByteArray& bytes = read.value;
    return inputOf(root, folder.value, std::move(input), bytes, lengthOf);
}

card::CardResult<Input> playlistInput(const QString& root, const QString& number,
                                      const QStringList& advStrings, const LengthLookup& lengthOf) {
    if (!isSelectorNumber(number))
        return {{}, card::CardError{root, u"\"%1\" is not a playlist number (0 to 9)"_s.arg(number)}};
    // An empty root skips reading the folder.
    const auto folder = root.isEmpty() ? card::CardResult<card::CardFolder>{}
                                       : card::CardFolder::read(card::normalizedRoot(root));
    if (!folder.ok())
        return {{}, folder.error};
    Input input;
    input.number = number;
    // The bytes Save would write, read as the device reads them.
    return inputOf(root, folder.value, std::move(input), card::listFileBytes(advStrings), lengthOf);
}

} // namespace rehearsal
