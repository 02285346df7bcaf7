/*
 * Supplies fixtures for the card-check tests: a probe functor, two free-space callbacks and two
 * writers that fill a TempCard. FakeProbe answers from file existence and name alone, so no audio
 * is ever decoded, and it counts its calls. The free-space functions return fixed byte counts, one
 * with room to spare and one under the low-space limit. Each writer stops and returns false at the
 * first failed write, so callers wrap it in QVERIFY.
 */
#pragma once
// Cards for the check's tests: one holding every finding once, one with none.

#include "card/card_files.h"
#include "check/card_check.h"
#include "tests/support/temp_card.h"

#include <QFileInfo>

#include <atomic>

namespace check_cards {

using namespace Qt::StringLiterals;

// Length in milliseconds that every good track reports; with one minute, the test rows expect a
// cue at 60 s or later to count as past the end.
inline constexpr qint64 kTrackMs = 60'000;

// Every track lasts a minute, except "Noise.mp3", which is no MP3 audio at all.
struct FakeProbe {
    // Held through a shared_ptr so that every copy of a FakeProbe counts into one atomic, and the
    // const operator() can still bump it.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    check::TrackInfo operator()(const QString& path) const {
        ++*calls;
        if (!QFileInfo(path).isFile())
            return {std::nullopt, u"unreadable"_s};
        if (QFileInfo(path).fileName() == "Noise.mp3"_L1)
            return {std::nullopt, u"not MPEG audio"_s};
        return {kTrackMs, {}};
    }
};

inline std::optional<check::FreeSpace> plentyOfSpace(const QString&) {
    return check::FreeSpace{4'000'000'000, 8'000'000'000};
}
inline std::optional<check::FreeSpace> nearlyFull(const QString&) {
    return check::FreeSpace{1'000'000, 8'000'000'000};
}

// 77 letters plus ".mp3" make 81 characters, beyond the 76 the name rules accept, so the bad card
// draws name-too-long.
inline const QString kLongName = QString(77, u'L') + u".mp3"_s;

inline bool writeBadCard(const TempCard& card) {
    const QStringList tracks = {u"Good Song.mp3"_s, u"a.mp3.mp3"_s, u"日本.mp3"_s, u"My_Song.mp3"_s,
                                kLongName,          u"Noise.mp3"_s, u"LOUD.MP3"_s, u"Music/Extra.mp3"_s};
    for (const QString& track : tracks) {
        if (!card.write(track, "ID3"))
            return false;
    }
    return card.write(u"Good Song.adv"_s, card::trackSettingsBytes(u"Good Song.mp3 V7 P200"_s)) &&
           card.write(u"Gone.adv"_s, card::trackSettingsBytes(u"Gone.mp3 V7"_s)) &&
           card.write(u".DS_Store"_s, "Bud1") &&
           card.write(u"Programs/Program1.txt"_s,
                      card::listFileBytes(
                          {u"Absent.mp3 V7"_s, u"Good Song.mp3 V7 p5"_s, u"Good Song.mp3 V7 3+10"_s})) &&
           card.write(u"Programs/Program1.adv"_s, card::nameFileBytes(u"Show"_s)) &&
           card.write(u"Programs/Program2.txt"_s, card::listFileBytes({})) &&
           card.write(u"Programs/RootDir.txt"_s, card::listFileBytes({u"Old.mp3 V7"_s}));
}

inline bool writeCleanCard(const TempCard& card) {
    return card.write(u"Intro.mp3"_s, "ID3") && card.write(u"Finale.mp3"_s, "ID3") &&
           card.write(u"Intro.adv"_s, card::trackSettingsBytes(u"Intro.mp36V5 1+5 P10 1-20"_s)) &&
           card.write(u"Programs/Program1.txt"_s,
                      card::listFileBytes({u"Intro.mp36V5 1+5 P10 1-20"_s, u"Finale.mp3 V7 1A0 1X50"_s})) &&
           card.write(u"Programs/Program1.adv"_s, card::nameFileBytes(u"Show"_s)) &&
           card.write(u"Programs/RootDir.txt"_s,
                      card::listFileBytes({u"Finale.mp3 V7"_s, u"Intro.mp36V5 1+5 P10 1-20"_s}));
}

} // namespace check_cards
