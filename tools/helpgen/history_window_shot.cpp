/*
 * Screenshots the history window on a made-up card. It builds a temporary card with five
 * placeholder tracks and two named playlists, then takes six snapshots spread over four days,
 * changing playlists, names and track settings between them. It then opens the main window on that
 * card and shows the history window. There it selects an earlier snapshot and Playlist 3's file,
 * checks the restore-file option and grabs the window. A failed write, any snapshot count other
 * than six, or a missing window gives a null image.
 */
#include "tools/helpgen/history_window_shot.h"

#include "backup/history.h"
#include "card/card_files.h"
#include "editor/card_keeping.h"
#include "editor/frmHistory.h"
#include "editor/frmMain.h"
#include "session/card_session.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace helpgen {

namespace {

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray playlist(const QStringList& entries) {
    return card::listFileBytes(entries);
}

} // namespace

QImage historyWindowShot() {
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString root = dir.path() + u'/';
    const QStringList tracks{u"Overture.mp3"_s, u"Thunder.mp3"_s, u"Rain.mp3"_s, u"Door Creak.mp3"_s,
                             u"Finale.mp3"_s};
    bool ok = QDir().mkpath(root + u"Programs"_s);
    // write is called before the && so every file is still written after an earlier failure, while
    // ok keeps that failure.
    for (const QString& t : tracks)
        ok = write(root + t, "ID3") && ok;
    // The library file as the program writes it, after every change.
    auto put = [&](const QString& relative, const QByteArray& bytes) {
        ok = write(root + relative, bytes) && ok;
        // The library is listed, sorted and rewritten after each file, so every snapshot holds a
        // library matching the files.
        auto library = card::listLibrary(root);
        card::sortLibrary(library.value);
        // writeLibraryFile reports failure as a truthy value, hence the negation.
        ok = !card::writeLibraryFile(root, library.value) && ok;
    };
    put(card::playlistFile(u"3"_s), playlist({u"Overture.mp3 V7"_s, u"Rain.mp3 V6"_s, u"Finale.mp3 V7"_s}));
    put(card::playlistNameFile(u"3"_s), card::nameFileBytes(u"Evening Show"_s));
    put(card::playlistFile(u"1"_s), playlist({u"Overture.mp3 V7"_s, u"Finale.mp3 V7"_s}));
    put(card::playlistNameFile(u"1"_s), card::nameFileBytes(u"Matinee"_s));
    if (!ok)
        return {};

    // Four days of work on the show, each step kept as the program keeps it.
    backup::History history;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Each snapshot is stamped daysAgo days before now at hour:20 UTC; for example, keep(4, 17) is
    // four days ago at 17:20.
    auto keep = [&](int daysAgo, int hour) {
        QDateTime when = now.addDays(-daysAgo);
        when.setTime(QTime(hour, 20));
        history.takeSnapshot(root, when);
    };
    keep(4, 17);
    put(card::trackSettingsName(u"Thunder.mp3"_s), card::trackSettingsBytes(u"Thunder.mp3 V5 S1"_s));
    keep(4, 18);
    put(card::playlistFile(u"3"_s), playlist({u"Overture.mp3 V7"_s, u"Rain.mp3 V6"_s, u"Thunder.mp3 V5 S1"_s,
                                              u"Door Creak.mp3 V7 1+5 P10"_s, u"Finale.mp3 V7"_s}));
    keep(2, 14);
    put(card::trackSettingsName(u"Thunder.mp3"_s), card::trackSettingsBytes(u"Thunder.mp3 V6 S1 2+12"_s));
    put(card::playlistFile(u"3"_s),
        playlist({u"Overture.mp3 V7"_s, u"Rain.mp3 V6"_s, u"Thunder.mp3 V6 S1 2+12"_s,
                  u"Door Creak.mp3 V7 1+5 P10"_s, u"Finale.mp3 V7"_s}));
    keep(1, 11);
    put(card::playlistNameFile(u"1"_s), card::nameFileBytes(u"Family Matinee"_s));
    keep(0, 9);
    put(card::playlistFile(u"3"_s), playlist({u"Overture.mp3 V7"_s, u"Thunder.mp3 V6 S1 2+12"_s,
                                              u"Door Creak.mp3 V7 1+5 P10"_s, u"Finale.mp3 V7"_s}));
    keep(0, 10);
    // There are six keep calls with a change before each after the first, so any other count
    // abandons the shot.
    if (history.snapshots(root).size() != 6)
        return {};

    // The volume source lists nothing, so only the temporary card appears among the drives.
    frmMain main(nullptr, [] { return QList<VolumeInfo>{}; });
    main.drvCard->addItem(root);
    main.drvCard->setCurrentIndex(main.drvCard->count() - 1);
    main.drvCard->setEditText(root);
    // The path is put in the drive box and chosen in the session, so the window works on this
    // card.
    main.session()->choose(root);
    main.cardKeeping()->showHistory();
    frmHistory* window = main.cardKeeping()->historyWindow();
    if (!window)
        return {};
    // The version before the day's changes, Playlist 3 beside the card now.
    window->lstSnapshots->setCurrentItem(window->lstSnapshots->topLevelItem(2));
    // Keeps the last row whose text starts with Playlist 3's file name.
    for (int i = 0; i < window->lstSnapshotFiles->count(); ++i)
        if (window->lstSnapshotFiles->item(i)->text().startsWith(card::playlistFile(u"3"_s)))
            window->lstSnapshotFiles->setCurrentRow(i);
    window->optRestoreFile->setChecked(true);
    // Lets updates queued by the selections run before the window is grabbed.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    window->close();
    // The main window is only hidden, not unloaded; the card's folder goes when dir leaves scope.
    main.hide();
    return image;
}

} // namespace helpgen
