// Keeping the show safe from the windows: the history the program's own writes keep, the history
// window (versions, then and now, restoring), backing up and restoring a card. The user's data
// folder is a temporary one (XDG_DATA_HOME) for each test.

#include "backup/backup_file.h"
#include "backup/history.h"
#include "card/name_plan.h"
#include "editor/card_keeping.h"
#include "editor/frmBackup.h"
#include "editor/frmHistory.h"
#include "editor/frmRestore.h"
#include "tests/backup/show_card.h"
#include "tests/support/card_snapshot.h"
#include "tests/support/main_window_driver.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace {

// Makes a fresh History for each call and counts the snapshots recorded for root.
int snapshotCount(const QString& root) {
    return int(backup::History().snapshots(root).size());
}

// The last snapshot is taken as the newest; with none recorded, an empty string is returned.
QString newestChange(const QString& root) {
    const auto list = backup::History().snapshots(root);
    return list.isEmpty() ? QString() : list.constLast().change;
}

QStringList topTexts(const QTreeWidget* tree) {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

// Saves the window's playlist under number, answering the overwrite question with Yes.
void save(MainWindowDriver& d, const QString& number) {
    d.edit("txtList")->setText(number);
    // The watcher must exist before the click so that the overwrite question raised during it is
    // answered Yes; it is destroyed when save returns.
    ModalWatcher yes(QMessageBox::Yes);
    d.click("cmdSave");
}

// Loads without a watcher, so any question box raised here is left unanswered.
void open(MainWindowDriver& d, const QString& number) {
    d.edit("txtList")->setText(number);
    d.click("cmdLoad");
}

// Picks the row of the history window's file list that shows path.
bool chooseFile(frmHistory* h, const QString& path) {
    for (int i = 0; i < h->lstSnapshotFiles->count(); ++i)
        if (h->lstSnapshotFiles->item(i)->text().startsWith(path + u' ')) {
            h->lstSnapshotFiles->setCurrentRow(i);
            return true;
        }
    return false;
}

} // namespace

class TstCardKeeping : public QObject {
    Q_OBJECT
private slots:
    void init();
    void menuEntries();
    void saveKeepsOneVersionOnlyWhenChanged();
    void unwritableDataFolderIsSaidOnce();
    void historyWindowComparesAndRestores();
    void restoreAsksAboutUnsavedEdits_data();
    void restoreAsksAboutUnsavedEdits();
    void backupWindowWritesACheckedFile();
    void backupCancelledLeavesNoFile();
    void restoreWindowShowsThePlanAndRestores();
    void damagedBackupRefused_data();
    void damagedBackupRefused();

private:
    // Replaced in init before each test; the previous temporary folder is removed with it, taking
    // its files along.
    std::unique_ptr<QTemporaryDir> m_data;
};

// The environment must be set before any window is made so that the standard data and documents
// folders resolve inside the temporary folder.
void TstCardKeeping::init() {
    m_data = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(m_data->path()));
}

void TstCardKeeping::menuEntries() {
    MainWindowDriver d;
    QMenu* file = d.w->mnuFile->menu();
    QStringList texts;
    for (const char* name : {"mnuCardHistory", "mnuBackupCard", "mnuRestoreCard"}) {
        auto* a = d.w->findChild<QAction*>(QLatin1String(name));
        // QVERIFY2 returns on failure, so a->text() is never reached with a null action.
        QVERIFY2(a && file->actions().contains(a), name);
        texts << a->text();
    }
    QCOMPARE(texts, (QStringList{u"Card History…"_s, u"Back Up Card…"_s, u"Restore Card…"_s}));
}

void TstCardKeeping::saveKeepsOneVersionOnlyWhenChanged() {
    TempCard card;
    writeShow(card);
    MainWindowDriver d;
    putRoot(*d.w, card.root());
    // Counted after the card is opened, so only the snapshots added by the saves below are
    // compared.
    const int listed = snapshotCount(card.root());

    addEntries(*d.w, {u"Rain.mp3"_s, u"Wind.mp3"_s}, {u"Rain.mp3 V7"_s, u"Wind.mp3 V7"_s});
    d.edit("txtName")->setText(u"Matinee"_s);
    save(d, u"5"_s);
    QVERIFY(card.exists(u"Programs/Program5.txt"_s));
    QCOMPARE(snapshotCount(card.root()), listed + 1);
    QCOMPARE(newestChange(card.root()), u"Playlist 5 \"Matinee\" added (2 entries)"_s);

    save(d, u"5"_s); // nothing changed
    QCOMPARE(snapshotCount(card.root()), listed + 1);
    // The history sits under the test executable's name inside the data folder.
    QVERIFY(QDir(m_data->path()).exists(u"tst_card_keeping/history"_s)); // kept in the data folder
}

void TstCardKeeping::unwritableDataFolderIsSaidOnce() {
    TempCard card;
    writeShow(card);
    // A plain file stands where the data folder should be, so no history folder can be made
    // beneath it.
    const QString blocked = m_data->filePath(u"not-a-folder"_s);
    QFile f(blocked);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // Overrides the value set by init, before the window is created.
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocked));
    MainWindowDriver d;
    putRoot(*d.w, card.root());
    QStatusBar* status = d.w->statusBar();

    addEntry(*d.w, u"Rain.mp3"_s, u"Rain.mp3 V7"_s);
    save(d, u"6"_s);
    QVERIFY(card.exists(u"Programs/Program6.txt"_s));
    // Polled until the message appears; it must share one status line with the save result, and
    // say the failure once.
    QTRY_VERIFY2(status->currentMessage().contains(u"history could not be kept"_s),
                 qPrintable(status->currentMessage()));
    QVERIFY(status->currentMessage().contains(u"saved to the card: 1 entries"_s)); // the note rides along
    QCOMPARE(status->currentMessage().count(u"history could not be kept"_s), 1);

    // The second save must not repeat the note, yet still reach the card with 2 entries.
    addEntry(*d.w, u"Wind.mp3"_s, u"Wind.mp3 V7"_s);
    save(d, u"6"_s);
    QVERIFY(status->currentMessage().contains(u"saved to the card: 2 entries"_s));
    QVERIFY2(!status->currentMessage().contains(u"history"_s), qPrintable(status->currentMessage()));
    QCOMPARE(card::parsePlaylist(card.read(u"Programs/Program6.txt"_s)).size(), 2);
}

void TstCardKeeping::historyWindowComparesAndRestores() {
    TempCard card;
    writeShow(card);
    // The card's bytes before the edit, compared after the restore.
    const QByteArray original = card.read(u"Programs/Program3.txt"_s);
    MainWindowDriver d;
    putRoot(*d.w, card.root());
    open(d, u"3"_s);
    addEntries(*d.w, {u"Wind.mp3"_s, u"Wind.mp3"_s}, {u"Wind.mp3 V7"_s, u"Wind.mp3 V2"_s});
    save(d, u"3"_s);

    d.w->cardKeeping()->mnuCardHistory->trigger();
    frmHistory* h = d.w->cardKeeping()->historyWindow();
    QVERIFY(h && h->isVisible());
    QVERIFY(h->lstSnapshots->topLevelItemCount() >= 2);
    // Item 0 is the newest version, the save just made.
    QCOMPARE(h->lstSnapshots->topLevelItem(0)->text(1), u"Playlist 3 \"Evening Show\": 2 entries added"_s);

    // The version before the save, beside the card now.
    h->lstSnapshots->setCurrentItem(h->lstSnapshots->topLevelItem(1));
    QVERIFY(chooseFile(h, u"Programs/Program3.txt"_s));
    QVERIFY(h->lstSnapshotFiles->currentItem()->text().endsWith(u"(changed since)"_s));
    QStringList added;
    // Rows with an empty left cell are lines present only on the card now (right column).
    for (int r = 0; r < h->tblCompare->rowCount(); ++r)
        if (h->tblCompare->item(r, 0)->text().isEmpty())
            added << h->tblCompare->item(r, 1)->text();
    QCOMPARE(added.size(), 2);
    QVERIFY(added[0].startsWith(u"Wind.mp3 V7"_s));
    // Row 0 is the unchanged first line, shown unmarked; row 2 holds the first added line and is
    // coloured.
    QVERIFY(h->tblCompare->item(0, 0)->text().startsWith(u"Rain.mp3 V7"_s));
    QVERIFY(h->tblCompare->item(0, 0)->background() == QBrush()); // the same line is not marked
    QVERIFY(h->tblCompare->item(2, 1)->background() != QBrush());

    const int before = snapshotCount(card.root());
    // optRestoreFile restores only the chosen file rather than the whole version.
    h->optRestoreFile->setChecked(true);
    QTest::mouseClick(h->cmdRestoreVersion, Qt::LeftButton);
    QCOMPARE(card.read(u"Programs/Program3.txt"_s), original);
    QCOMPARE(snapshotCount(card.root()), before + 1); // the restore is in the history too
    // The main window shows the restored playlist, saved.
    QCOMPARE(texts(d.list("lstList")), (QStringList{u"Rain.mp3"_s, u"Thunder.mp3"_s}));
    QVERIFY(d.w->playlist()->isSaved());
    QVERIFY(h->lblHistoryState->text().contains(u"restored"_s));
}

void TstCardKeeping::restoreAsksAboutUnsavedEdits_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("no: nothing is written") << false;
    QTest::newRow("yes: restored, undo brings the edits back") << true;
}

void TstCardKeeping::restoreAsksAboutUnsavedEdits() {
    QFETCH(bool, yes);
    TempCard card;
    writeShow(card);
    MainWindowDriver d;
    putRoot(*d.w, card.root());
    open(d, u"3"_s);
    d.edit("txtName")->setText(u"Late Show"_s);
    save(d, u"3"_s);
    // The card state after the rename save, which a No answer must leave untouched.
    const Snapshot saved = snapshot(card.root());
    addEntry(*d.w, u"Wind.mp3"_s, u"Wind.mp3 V7"_s); // not saved

    d.w->cardKeeping()->showHistory();
    frmHistory* h = d.w->cardKeeping()->historyWindow();
    h->lstSnapshots->setCurrentItem(h->lstSnapshots->topLevelItem(1));
    // optRestoreSnapshot restores the whole version from before the rename.
    h->optRestoreSnapshot->setChecked(true);
    ModalWatcher answer(yes ? QMessageBox::Yes : QMessageBox::No);
    QTest::mouseClick(h->cmdRestoreVersion, Qt::LeftButton);
    QCOMPARE(answer.count(), 1);
    QVERIFY(answer.last().text.contains(u"unsaved changes"_s));
    if (!yes) {
        QCOMPARE(snapshot(card.root()), saved);
        // 3 rows: the 2 saved entries plus the unsaved Wind.
        QCOMPARE(rows(d.list("lstList")), 3);
        return;
    }
    QCOMPARE(card::parseNameFile(card.read(u"Programs/Program3.adv"_s)), u"Evening Show"_s);
    QCOMPARE(d.edit("txtName")->text(), u"Evening Show"_s);
    QCOMPARE(rows(d.list("lstList")), 2);
    // One undo brings back both the unsaved entry and the name "Late Show".
    d.w->mnuUndo->trigger();
    QCOMPARE(rows(d.list("lstList")), 3);
    QCOMPARE(d.edit("txtName")->text(), u"Late Show"_s);
}

void TstCardKeeping::backupWindowWritesACheckedFile() {
    TempCard card;
    writeShow(card);
    MainWindowDriver d;
    putRoot(*d.w, card.root());
    d.w->cardKeeping()->mnuBackupCard->trigger();
    frmBackup* b = d.w->cardKeeping()->backupWindow();
    QVERIFY(b && b->isVisible());
    // Polled until the checkbox label carries the music size, sizeText(8700).
    QTRY_VERIFY2(b->chkIncludeMusic->text().contains(card::sizeText(8700)),
                 qPrintable(b->chkIncludeMusic->text()));
    QVERIFY(b->txtBackupFile->text().endsWith(u".zip"_s));

    const QString file = m_data->filePath(u"show"_s); // ".zip" is added
    b->txtBackupFile->setText(file);
    b->chkIncludeMusic->setChecked(true);
    QTest::mouseClick(b->cmdStartBackup, Qt::LeftButton);
    // The backup runs in the background; the test waits for it to finish before reading the file.
    QTRY_VERIFY(!b->isWorking());
    QVERIFY2(b->lastResult().contains(u"backed up"_s), qPrintable(b->lastResult()));
    QCOMPARE(b->prgBackup->value(), b->prgBackup->maximum());
    const backup::ReadOutcome read = backup::readBackup(file + u".zip"_s);
    QVERIFY2(read.ok(), qPrintable(read.reason));
    int music = 0;
    // Counts the manifest entries marked as music; with music included, three are expected.
    for (const backup::ManifestFile& f : read.contents.manifest.files)
        music += f.music ? 1 : 0;
    QCOMPARE(music, 3);
}

void TstCardKeeping::backupCancelledLeavesNoFile() {
    TempCard card;
    writeShow(card);
    QFile big(card.path(u"Long.mp3"_s));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(400) << 20)); // sparse: cheap to make
    big.close();
    MainWindowDriver d;
    putRoot(*d.w, card.root());
    d.w->cardKeeping()->showBackup();
    frmBackup* b = d.w->cardKeeping()->backupWindow();
    QTemporaryDir out;
    b->txtBackupFile->setText(out.filePath(u"show.zip"_s));
    b->chkIncludeMusic->setChecked(true);
    QTest::mouseClick(b->cmdStartBackup, Qt::LeftButton);
    // The 400 MiB file keeps the backup busy, so it is still working right after the click and
    // Start is disabled.
    QVERIFY(b->isWorking());
    QVERIFY(!b->cmdStartBackup->isEnabled());
    QTest::mouseClick(b->cmdCancelBackup, Qt::LeftButton);
    QTRY_VERIFY(!b->isWorking());
    QVERIFY2(b->lastResult().contains(u"cancelled"_s), qPrintable(b->lastResult()));
    // Hidden files are listed too, so no partial file may be left behind.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(b->isVisible()); // Cancel stopped the work; a second Cancel closes
    QTest::mouseClick(b->cmdCancelBackup, Qt::LeftButton);
    QVERIFY(!b->isVisible());
}

void TstCardKeeping::restoreWindowShowsThePlanAndRestores() {
    TempCard card;
    writeShow(card);
    const Snapshot original = snapshot(card.root());
    QTemporaryDir out;
    const QString file = out.filePath(u"show.zip"_s);
    QVERIFY(backup::writeBackup(card.root(), file, {true}).ok());

    // Four kinds of change: a playlist rewritten, Wind removed, Rain resized and Extra added; the
    // plan groups below list one of each.
    card.write(u"Programs/Program3.txt"_s, card::listFileBytes({u"Rain.mp3 V1"_s}));
    QVERIFY(QFile::remove(card.path(u"Wind.mp3"_s)));
    card.write(u"Rain.mp3"_s, QByteArray(3000, 'x'));
    card.write(u"Extra.mp3"_s, QByteArray(100, 'e'));
    MainWindowDriver d;
    putRoot(*d.w, card.root());
    QVERIFY(!texts(d.list("lstCard")).contains(u"Wind.mp3"_s));

    d.w->cardKeeping()->mnuRestoreCard->trigger();
    QFileDialog* dialog = d.w->cardKeeping()->restoreFileDialog();
    QVERIFY(dialog);
    dialog->selectFile(file);
    // Accepts the dialog through the meta-object, as pressing OK would.
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
    frmRestore* r = d.w->cardKeeping()->restoreWindow();
    QVERIFY(r && r->isVisible());
    QTRY_VERIFY(!r->isWorking() && r->cmdRestore->isEnabled());
    const QStringList plan{u"Playlists changed (1)"_s, u"Settings and library file changed (1)"_s,
                           u"Music missing on the card, copied from the backup (1)"_s,
                           u"Music different on the card (by SHA-256), replaced from the backup (1)"_s};
    // Without chkIdentical, Extra.mp3, which is not in the backup, is left alone.
    QCOMPARE(topTexts(r->treeRestore), plan + QStringList{u"Music not in the backup, left alone (1)"_s});
    QCOMPARE(r->treeRestore->topLevelItem(0)->child(0)->text(0), u"Playlist 3 \"Evening Show\""_s);

    // Asking for an identical card turns Extra into a removal, and the plan is rebuilt.
    r->chkIdentical->setChecked(true);
    QTRY_COMPARE(topTexts(r->treeRestore), plan + QStringList{u"Music not in the backup, removed (1)"_s});
    QTRY_VERIFY(r->cmdRestore->isEnabled());
    QTest::mouseClick(r->cmdRestore, Qt::LeftButton);
    QTRY_VERIFY(!r->isWorking() && r->lastResult().contains(u"already holds"_s));
    QVERIFY2(r->lastResult().contains(u"is restored"_s), qPrintable(r->lastResult()));
    // After the restore the card matches the state taken before the changes.
    QCOMPARE(snapshot(card.root()), original);
    QVERIFY(texts(d.list("lstCard")).contains(u"Wind.mp3"_s)); // the library was listed afresh
    // Restore is disabled once the card already holds the backup.
    QVERIFY(!r->cmdRestore->isEnabled());
}

void TstCardKeeping::damagedBackupRefused_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cut short") << u"truncate"_s << u"cannot be used"_s;
    QTest::newRow("a byte changed") << u"flip"_s << u"cannot be used"_s;
    QTest::newRow("not a zip") << u"text"_s << u"not a zip file"_s;
}

void TstCardKeeping::damagedBackupRefused() {
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    TempCard card;
    writeShow(card);
    QTemporaryDir out;
    const QString file = out.filePath(u"show.zip"_s);
    QVERIFY(backup::writeBackup(card.root(), file, {true}).ok());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // The whole file is read, changed in memory, then written back after resize(0).
    QByteArray bytes = f.readAll();
    if (damage == u"truncate"_s)
        bytes.truncate(bytes.size() / 2);
    else if (damage == u"flip"_s)
        bytes[bytes.indexOf("rrrrrrrr") + 4] = 'R'; // inside Rain.mp3, stored as it is
    else
        bytes = "not a backup\n";
    f.resize(0);
    f.write(bytes);
    f.close();
    // The card is changed so that a restore would have something to write.
    card.write(u"Programs/Program3.txt"_s, card::listFileBytes({u"Rain.mp3 V1"_s}));
    const Snapshot before = snapshot(card.root());

    MainWindowDriver d;
    putRoot(*d.w, card.root());
    // Taken after the window opens the card, to show the refused restore writes nothing.
    const Snapshot listed = snapshot(card.root());
    ModalWatcher boxes;
    d.w->cardKeeping()->showRestore(file);
    frmRestore* r = d.w->cardKeeping()->restoreWindow();
    QTRY_VERIFY(r->refused());
    QVERIFY2(r->lastResult().contains(reason) && r->lastResult().contains(u"Nothing was written"_s),
             qPrintable(r->lastResult()));
    // A refused backup raises exactly one critical box, leaves an empty plan and disables both
    // Restore and chkIdentical.
    QTRY_COMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().icon, QMessageBox::Critical);
    QVERIFY(!r->cmdRestore->isEnabled());
    QVERIFY(!r->chkIdentical->isEnabled());
    QCOMPARE(r->treeRestore->topLevelItemCount(), 0);
    QCOMPARE(snapshot(card.root()), listed);
    Q_UNUSED(before);
}

// Uses QTEST_MAIN, because the windows under test need a full GUI application.
QTEST_MAIN(TstCardKeeping)
#include "tst_card_keeping.moc"
