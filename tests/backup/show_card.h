#pragma once
// A small show on a temporary card: two playlists, settings files, the library file and three tracks.

#include "card/card_formats.h"
#include "tests/support/temp_card.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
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

// Another show already on a card: one track in common, one that differs, playlists of its own;
// with its library file when withLibraryFile.
inline void writeOldShow(const TempCard& card, bool withLibraryFile) {
    using card::listFileBytes;
    card.write(QStringLiteral("Thunder.mp3"), QByteArray(5000, 't'));
    card.write(QStringLiteral("Rain.mp3"), QByteArray(2000, 'R'));
    card.write(QStringLiteral("Extra.mp3"), QByteArray(900, 'x'));
    card.write(QStringLiteral("Extra.adv"), card::trackSettingsBytes(QStringLiteral("Extra.mp3 V2")));
    card.write(QStringLiteral("Programs/Program3.txt"), listFileBytes({QStringLiteral("Extra.mp3 V2")}));
    card.write(QStringLiteral("Programs/Program3.adv"), card::nameFileBytes(QStringLiteral("Old Show")));
    card.write(QStringLiteral("Programs/Program5.txt"), listFileBytes({QStringLiteral("Thunder.mp3 V7")}));
    card.write(QStringLiteral("Programs/Program5.adv"), card::nameFileBytes(QStringLiteral("Matinee")));
    if (withLibraryFile)
        card.write(QStringLiteral("Programs/RootDir.txt"), listFileBytes({QStringLiteral("Extra.mp3 V2")}));
}

// The files under root by relative path, hidden ones too when hidden.
inline QMap<QString, QByteArray> filesUnder(const QString& root, bool hidden) {
    QMap<QString, QByteArray> files;
    const QDir::Filters filter = hidden ? QDir::Files | QDir::Hidden | QDir::System : QDir::Files;
    QDirIterator it(root, filter, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(path.mid(root.size()), f.open(QIODevice::ReadOnly) ? f.readAll() : "<unreadable>");
    }
    return files;
}
