#pragma once
// A small show on a temporary card: two playlists, settings files, the library file and three tracks.

#include "card/card_formats.h"
#include "tests/support/temp_card.h"

#include <QStringList>

inline void writeShow(const TempCard& card) {
    using card::listFileBytes;
    card.write(QStringLiteral("Rain.mp3"), QByteArray(3000, 'r'));
    card.write(QStringLiteral("Thunder.mp3"), QByteArray(5000, 't'));
    card.write(QStringLiteral("Wind.mp3"), QByteArray(700, 'w'));
    card.write(QStringLiteral("Thunder.adv"), card::trackSettingsBytes(QStringLiteral("Thunder.mp3 V5 S1")));
    card.write(QStringLiteral("Rain.adv"), card::trackSettingsBytes(QStringLiteral("Rain.mp3 V7")));
    card.write(QStringLiteral("Programs/Program3.txt"),
               listFileBytes({QStringLiteral("Rain.mp3 V7"), QStringLiteral("Thunder.mp3 V5 S1")}));
    card.write(QStringLiteral("Programs/Program3.adv"), card::nameFileBytes(QStringLiteral("Evening Show")));
    // Written by hand: no padding, LF only. Its bytes must come back exactly.
    card.write(QStringLiteral("Programs/Program0.txt"), "Wind.mp3 V3\nend\n");
    card.write(QStringLiteral("Programs/Program0.adv"), "Encore\n");
    card.write(QStringLiteral("Programs/RootDir.txt"),
               listFileBytes({QStringLiteral("Rain.mp3 V7"), QStringLiteral("Thunder.mp3 V5 S1"),
                              QStringLiteral("Wind.mp3 V7")}));
}
