// The main window driven through its control names on cards in temporary folders.

#include "advanced/frmAdv.h"
#include "editor/frmMain.h"
#include "ui/program.h"
#include "ui/widget_kit.h"

#include <QPushButton> // before the watcher, which needs the complete button types

#include "session/library_model.h"
#include "tests/support/card_snapshot.h"
#include "tests/support/main_window_driver.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/no_volumes.h"
#include "tests/support/temp_card.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using ui::programTitle;
using ui::selectedRow;

namespace {

// Pads an entry with spaces to 79 characters, cutting longer ones (truncate is true), then adds
// CRLF, so each line is 81 bytes. For example, "a.mp3 V7" (8 characters) gets 71 spaces.
QByteArray entry(const QByteArray& adv) {
    return adv.leftJustified(79, ' ', true) + "\r\n";
}

// Builds a playlist or library file as the program writes it: one padded line per entry, then
// "end\r\n". An empty list gives just "end\r\n".
QByteArray listFile(const QList<QByteArray>& advs) {
    QByteArray bytes;
    for (const QByteArray& adv : advs)
        bytes += entry(adv);
    return bytes + "end\r\n";
}

using Window = MainWindowDriver;

// Double-click on a list row; Qt 6.4 needs the press and release before the double-click.
void doubleClickRow(QListView* list, int row) {
    // Takes the centre of the row's rectangle, in viewport coordinates; the events go to the
    // viewport because that widget receives the list's mouse input.
    const QPoint at = list->visualRect(indexAt(list, row)).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The text that every listing failure shows, as two lines joined by CRLF.
const QString kListingFailed = u"Please select the drive with the SD card from the pull down list!\r\n"
                               u"If this problem persists please give us a call!"_s;

} // namespace

class TestFrmMain : public QObject {
    Q_OBJECT
private slots:
    void controlsAndCaptions_data();
    void controlsAndCaptions();
    void windowAndMenus();
    void startsWithNoDriveAndNoMessage();

    void listingSortedAndLibraryFile_data();
    void listingSortedAndLibraryFile();
    void listingWithoutMp3KeepsLibraryFile();
    void listingFailures_data();
    void listingFailures();
    void typingAloneListsNothing();
    void refreshForgetsTheChoice();

    void addRemoveMoveKeepListsInStep();
    void addNeedsSelectionAndAddAllAppends();
    void moveEdgesAndRemoveWithoutSelection();
    void doubleClicks();
    void keyboard_data();
    void keyboard();
    void addFailureAddsNothing_data();
    void addFailureAddsNothing();

    void numberBoxRule_data();
    void numberBoxRule();
    void upDownCycleOpens_data();
    void upDownCycleOpens();
    void saveWritesBothFiles();
    void saveOverwriteQuestion_data();
    void saveOverwriteQuestion();
    void openReportsMissingEntries();
    void openMissingPlaylist();
    void deleteKeepsNameFile();
    void storageErrors_data();
    void storageErrors();

    void advancedButtons();
    void helpMenuAndUnloadClosesWindows();
    void unloadWritesLibrary();
    void unloadReportsFailedWrite();
};

// ---- Window ------------------------------------------------------------------------------------

void TestFrmMain::controlsAndCaptions_data() {
    // One row per control: its object name and the text it must show at start.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    const QList<std::pair<const char*, const char*>> rows = {{"cmdRefresh", "Refresh SD Card"},
                                                             {"cmdCardAdvanced", "Advanced"},
                                                             {"cmdAdd", ">"},
                                                             {"cmdAddAll", ">>>"},
                                                             {"cmdListAdanced", "Advanced"},
                                                             {"cmdPreview", "Preview Selected MP3"},
                                                             {"cmdStop", "Stop Music"},
                                                             {"cmdUp", "Up"},
                                                             {"cmdDown", "Down"},
                                                             {"cmdLoad", "Open"},
                                                             {"cmdSave", "Save"},
                                                             {"cmdDelete", "Delete"},
                                                             {"cmdMoveUp", "Move Up"},
                                                             {"cmdMoveDown", "Move Down"},
                                                             {"cmdRemove", "Remove from List"},
                                                             {"cmdClear", "Clear List"},
                                                             {"cmdPrint", "Print Playlist"},
                                                             {"Label1", "SD Card "},
                                                             {"Label3", "Playlist"},
                                                             {"txtList", "1"},
                                                             {"txtName", ""}};
    for (const auto& [name, caption] : rows)
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption);
}

// Each control must exist under its object name and be visible. The text is read from a button,
// label or line edit; any other widget type yields an empty string, so it could only match an
// empty caption.
void TestFrmMain::controlsAndCaptions() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    Window win;
    QWidget* control = win.w->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    QVERIFY(control->isVisible());
    QString shown;
    if (auto* b = qobject_cast<QPushButton*>(control))
        shown = b->text();
    else if (auto* l = qobject_cast<QLabel*>(control))
        shown = l->text();
    else if (auto* e = qobject_cast<QLineEdit*>(control))
        shown = e->text();
    QCOMPARE(shown, caption);
}

void TestFrmMain::windowAndMenus() {
    Window win;
    QCOMPARE(win.w->windowTitle(), u"Veltrio Playlist Setup"_s);
    QCOMPARE(win.w->objectName(), u"frmMain"_s);
    QCOMPARE(programTitle(), u"Veltrio Setup"_s);

    auto* logo = win.get<QLabel>("Picture1");
    QCOMPARE(logo->size(), QSize(400, 82));
    QCOMPARE(logo->pixmap().size(), QSize(400, 82));
    QVERIFY(!win.get<QLabel>("Label2")->text().isEmpty());
    QVERIFY(win.get<QWidget>("Frame1")->isVisible());
    QVERIFY(win.list("lstCard")->isVisible());
    QVERIFY(win.list("lstList")->isVisible());
    // lstListAdv is kept in step with lstList but stays hidden, and so does drvDrive.
    QVERIFY(!win.list("lstListAdv")->isVisible());
    QVERIFY(!win.get<QWidget>("drvDrive")->isVisible());
    QVERIFY(win.get<QComboBox>("drvCard")->isEditable());
    // With NoInsert, text typed into the editable drive box never becomes a new item.
    QCOMPARE(win.get<QComboBox>("drvCard")->insertPolicy(), QComboBox::NoInsert);

    const QList<std::pair<const char*, const char*>> actions = {{"mnuFile", "File"},
                                                                {"mnuPrintRoot", "Print Library"},
                                                                {"mnuHelp", "Help"},
                                                                {"mnuPlaylist", "Playlist Setup"},
                                                                {"mnuPlayer", "Player Operation"},
                                                                {"mnuAdvanced", "Advanced Options"},
                                                                {"mnuRehearse", "Rehearse Playlist\u2026"},
                                                                {"mnuRehearseHelp", "Rehearsal"}};
    for (const auto& [name, caption] : actions) {
        auto* a = win.w->findChild<QAction*>(QLatin1String(name));
        QVERIFY2(a, name);
        // '&' mnemonic markers are removed before captions are compared.
        QCOMPARE(a->text().remove(u'&'), QString::fromUtf8(caption));
    }
    const QList<QAction*> bar = win.w->menuBar()->actions();
    // The menu bar holds exactly three menus, in the order File, Edit, Help.
    QCOMPARE(bar.size(), 3);
    QCOMPARE(bar[0]->objectName(), u"mnuFile"_s);
    QCOMPARE(bar[1]->objectName(), u"mnuEdit"_s);
    QCOMPARE(bar[2]->objectName(), u"mnuHelp"_s);
    // Alt opens each menu.
    for (const auto& [menu, key] : {std::pair{0, Qt::Key_F}, {1, Qt::Key_E}, {2, Qt::Key_H}})
        QCOMPARE(QKeySequence::mnemonic(bar[menu]->text()), QKeySequence(Qt::ALT | key));
    QStringList helpItems;
    for (QAction* a : bar[2]->menu()->actions())
        helpItems << a->objectName();
    QCOMPARE(helpItems,
             (QStringList{u"mnuPlaylist"_s, u"mnuPlayer"_s, u"mnuAdvanced"_s, u"mnuRehearseHelp"_s}));
    QCOMPARE(win.w->findChild<QAction*>(u"mnuPlaylist"_s)->shortcut(), QKeySequence(Qt::Key_F1));
}

void TestFrmMain::startsWithNoDriveAndNoMessage() {
    ModalWatcher watcher;
    Window win;
    // Lets queued startup work run, so a message raised by it would be counted.
    QCoreApplication::processEvents();
    auto* combo = win.get<QComboBox>("drvCard");
    QCOMPARE(combo->currentText(), QString());
    QCOMPARE(combo->currentIndex(), -1);
    // Any drive that is offered ends with '/'.
    for (int i = 0; i < combo->count(); ++i)
        QVERIFY(combo->itemText(i).endsWith(u'/'));
    QCOMPARE(rows(win.list("lstCard")), 0);
    QCOMPARE(watcher.count(), 0);
}

// ---- Library listing ---------------------------------------------------------------------------

void TestFrmMain::listingSortedAndLibraryFile_data() {
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("slash"); // the root typed with its trailing '/'
    QTest::newRow("typed + Enter") << true << true;
    QTest::newRow("typed without trailing slash") << true << false;
    QTest::newRow("chosen from list") << false << true;
}

void TestFrmMain::listingSortedAndLibraryFile() {
    QFETCH(bool, typed);
    QFETCH(bool, slash);
    TempCard card;
    for (const char* name : {"c.mp3", "a.mp3", "B.mp3", "SONG2.MP3", "notes.txt", "x.mp3.bak"})
        QVERIFY(card.write(QString::fromLatin1(name), "audio"));
    QVERIFY(card.mkdir(u"folder.mp3"_s));
    QVERIFY(card.write(u".hidden.mp3"_s, "audio"));
    QVERIFY(card.write(u"a.adv"_s, "a.mp36V5 P10\r\nsecond line\r\n"));
    ModalWatcher watcher;
    Window win;
    auto* library = win.list("lstCard");
    // A stale library name is set before the listing, which must replace it.
    win.w->session()->library()->setNames({u"stale.mp3"_s});
    // Without the slash the root is one character shorter, and cardRoot keeps the text exactly as
    // given.
    const QString root = slash ? card.root() : card.root().chopped(1);
    if (typed)
        win.typeRoot(root);
    else
        QVERIFY(win.pickRoot(root));
    QCOMPARE(win.w->cardRoot(), root);
    // Lists only files ending in lower-case ".mp3", sorted without regard to case. SONG2.MP3,
    // notes.txt, the .bak file, the folder and the hidden file are all left out.
    QCOMPARE(texts(library), (QStringList{u"a.mp3"_s, u"B.mp3"_s, u"c.mp3"_s}));
    // The library file gets one entry per listed name. It is the first line of the name's .adv
    // file when there is one (a.adv's second line is dropped), otherwise the name followed by "
    // V7".
    QCOMPARE(card.read(u"Programs/RootDir.txt"_s), listFile({"a.mp36V5 P10", "B.mp3 V7", "c.mp3 V7"}));
    QCOMPARE(watcher.count(), 0);
    QVERIFY(rows(win.list("lstList")) == 0);
}

// SONG.MP3 is not listed, so the listing is empty. The old library file is then left alone, both
// after the listing and on close.
void TestFrmMain::listingWithoutMp3KeepsLibraryFile() {
    TempCard card;
    QVERIFY(card.write(u"Programs/RootDir.txt"_s, "old library"));
    QVERIFY(card.write(u"SONG.MP3"_s, "audio"));
    ModalWatcher watcher;
    Window win;
    win.typeRoot(card.root());
    QCOMPARE(rows(win.list("lstCard")), 0);
    QCOMPARE(card.read(u"Programs/RootDir.txt"_s), "old library"_ba);
    win.w->close();
    QCOMPARE(card.read(u"Programs/RootDir.txt"_s), "old library"_ba);
    QCOMPARE(watcher.count(), 0);
}

void TestFrmMain::listingFailures_data() {
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QStringList>("listed");
    // A missing folder lists nothing. A file named PROGRAMS or a 2 MiB .adv file still lists both
    // mp3s, but the listing's message appears.
    QTest::newRow("no such folder") << u"missing"_s << QStringList();
    QTest::newRow("Programs is a file") << u"programs-file"_s << QStringList{u"a.mp3"_s, u"b.mp3"_s};
    QTest::newRow("unreadable settings") << u"huge-adv"_s << QStringList{u"a.mp3"_s, u"b.mp3"_s};
}

void TestFrmMain::listingFailures() {
    QFETCH(QString, problem);
    QFETCH(QStringList, listed);
    TempCard card;
    QVERIFY(card.write(u"b.mp3"_s, "audio"));
    QVERIFY(card.write(u"a.mp3"_s, "audio"));
    QString root = card.root();
    if (problem == "missing"_L1)
        root += u"gone/"_s;
    else if (problem == "programs-file"_L1)
        QVERIFY(card.write(u"PROGRAMS"_s, "a file"));
    else
        QVERIFY(card.write(u"b.adv"_s, QByteArray(2 * 1024 * 1024, 'x')));
    // Nothing on the card may change, not even a library file written, when the listing fails.
    const Snapshot before = snapshot(card.root());
    ModalWatcher watcher;
    Window win;
    win.typeRoot(root);
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().title, u"Veltrio Setup"_s);
    QCOMPARE(watcher.last().text, kListingFailed);
    QCOMPARE(watcher.last().icon, QMessageBox::Information);
    QCOMPARE(watcher.last().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(texts(win.list("lstCard")), listed);
    QCOMPARE(snapshot(card.root()), before);
}

void TestFrmMain::typingAloneListsNothing() {
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "audio"));
    ModalWatcher watcher;
    Window win;
    auto* combo = win.get<QComboBox>("drvCard");
    // Typing the exact text of an item is still no choice until Enter. When focus leaves the box,
    // it shows the card last chosen, which here is none.
    combo->addItem(card.root()); // even the exact text of an item is no choice until Enter
    combo->setCurrentIndex(-1);
    win.w->activateWindow();
    combo->setFocus();
    QTRY_VERIFY(combo->lineEdit()->hasFocus());
    QTest::keyClicks(combo->lineEdit(), card.root());
    win.list("lstList")->setFocus(); // focus leaves the edit field
    QTRY_VERIFY(!combo->lineEdit()->hasFocus());
    QCOMPARE(combo->currentText(), QString()); // the card last chosen: none
    QCOMPARE(rows(win.list("lstCard")), 0);
    // No Programs folder exists, so no listing ran.
    QVERIFY(!card.exists(u"Programs"_s));
    QCOMPARE(watcher.count(), 0);
}

// Refresh forgets the chosen card and empties the library, but keeps the playlist.
void TestFrmMain::refreshForgetsTheChoice() {
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "audio"));
    Window win;
    win.typeRoot(card.root());
    QCOMPARE(rows(win.list("lstCard")), 1);
    addEntry(*win.w, u"kept.mp3"_s, u"kept.mp3 V7"_s);
    win.click("cmdRefresh");
    QCOMPARE(win.w->cardRoot(), QString());
    QCOMPARE(rows(win.list("lstCard")), 0);
    QCOMPARE(rows(win.list("lstList")), 1);
    QCOMPARE(win.get<QComboBox>("drvCard")->currentIndex(), -1);
}

// ---- Playlist editing --------------------------------------------------------------------------

void TestFrmMain::addRemoveMoveKeepListsInStep() {
    TempCard card;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
        QVERIFY(card.write(QString::fromLatin1(name), "audio"));
    QVERIFY(card.write(u"b.adv"_s, "b.mp31V3 P5 2+7\r\n"));
    ModalWatcher watcher;
    Window win;
    win.typeRoot(card.root());
    auto* lib = win.list("lstCard");
    auto* list = win.list("lstList");
    auto* adv = win.list("lstListAdv");

    win.click("cmdAddAll"); // a b c d
    win.select("lstCard", 1);
    win.click("cmdAdd"); // a b c d b
    // After an add, the library selection stays on the row that was added.
    QCOMPARE(lib->currentIndex().row(), 1);
    win.select("lstList", 3);
    win.click("cmdMoveUp"); // a b d c b
    // The selection moves with the moved row.
    QCOMPARE(list->currentIndex().row(), 2);
    win.click("cmdMoveUp"); // a d b c b
    win.select("lstList", 0);
    win.click("cmdMoveDown"); // d a b c b
    QCOMPARE(list->currentIndex().row(), 1);
    QVERIFY(isSelected(list, 1));
    win.select("lstList", 3);
    win.click("cmdRemove"); // d a b b
    // After a remove nothing is selected, so the second remove leaves the list as it is.
    QCOMPARE(selectedRow(list), -1);
    win.click("cmdRemove"); // nothing selected: unchanged

    QCOMPARE(texts(list), (QStringList{u"d.mp3"_s, u"a.mp3"_s, u"b.mp3"_s, u"b.mp3"_s}));
    QCOMPARE(texts(adv),
             (QStringList{u"d.mp3 V7"_s, u"a.mp3 V7"_s, u"b.mp31V3 P5 2+7"_s, u"b.mp31V3 P5 2+7"_s}));

    // An edited entry keeps its string when moved: change one and move it.
    QVERIFY(win.w->playlist()->setAdvStrings({3}, {u"b.mp3 V1 P9"_s}, u"Advanced Settings"_s));
    win.select("lstList", 3);
    win.click("cmdMoveUp");
    QCOMPARE(textAt(adv, 2), u"b.mp3 V1 P9"_s);
    QCOMPARE(textAt(adv, 3), u"b.mp31V3 P5 2+7"_s);

    win.edit("txtName")->setText(u"Show"_s);
    win.click("cmdSave");
    // Saving uses the default number 1. The .adv file holds the name followed by "\n\r\r\n".
    QCOMPARE(card.read(u"Programs/Program1.txt"_s),
             listFile({"d.mp3 V7", "a.mp3 V7", "b.mp3 V1 P9", "b.mp31V3 P5 2+7"}));
    QCOMPARE(card.read(u"Programs/Program1.adv"_s), "Show\n\r\r\n"_ba);
    QCOMPARE(watcher.count(), 0);

    win.click("cmdClear");
    QCOMPARE(rows(list), 0);
    QCOMPARE(rows(adv), 0);
}

void TestFrmMain::addNeedsSelectionAndAddAllAppends() {
    TempCard card;
    QVERIFY(card.write(u"x.mp3"_s, "audio"));
    QVERIFY(card.write(u"y.mp3"_s, "audio"));
    Window win;
    auto* list = win.list("lstList");
    // Add All with an empty library adds nothing, and Add with nothing selected adds nothing.
    win.click("cmdAddAll"); // empty library
    QCOMPARE(rows(list), 0);
    win.typeRoot(card.root());
    win.click("cmdAdd"); // nothing selected
    QCOMPARE(rows(list), 0);
    win.select("lstCard", 0);
    win.click("cmdAdd");
    win.click("cmdAdd");
    win.select("lstList", 0);
    // Add All appends at the end whatever row is selected, and the selection stays on row 0.
    win.click("cmdAddAll");
    QCOMPARE(texts(list), (QStringList{u"x.mp3"_s, u"x.mp3"_s, u"x.mp3"_s, u"y.mp3"_s}));
    QCOMPARE(texts(win.list("lstListAdv")),
             (QStringList{u"x.mp3 V7"_s, u"x.mp3 V7"_s, u"x.mp3 V7"_s, u"y.mp3 V7"_s}));
    QCOMPARE(selectedRow(list), 0);
}

void TestFrmMain::moveEdgesAndRemoveWithoutSelection() {
    Window win;
    auto* list = win.list("lstList");
    auto* adv = win.list("lstListAdv");
    for (const char* op : {"cmdMoveUp", "cmdMoveDown", "cmdRemove", "cmdClear"})
        win.click(op); // empty playlist: nothing happens
    QCOMPARE(rows(list), 0);
    addEntries(*win.w, {u"1.mp3"_s, u"2.mp3"_s, u"3.mp3"_s}, {u"1.mp3 V1"_s, u"2.mp3 V2"_s, u"3.mp3 V3"_s});
    const QStringList shown = texts(list);
    const QStringList strings = texts(adv);
    // With no selection, or at the first or last row, moving changes nothing. The selection stays
    // on row 2.
    win.click("cmdMoveUp"); // nothing selected
    win.click("cmdMoveDown");
    win.select("lstList", 0);
    win.click("cmdMoveUp"); // first
    win.select("lstList", 2);
    win.click("cmdMoveDown"); // last
    QCOMPARE(texts(list), shown);
    QCOMPARE(texts(adv), strings);
    QCOMPARE(selectedRow(list), 2);
    win.select("lstList", 1);
    win.click("cmdMoveUp");
    QCOMPARE(texts(list), (QStringList{u"2.mp3"_s, u"1.mp3"_s, u"3.mp3"_s}));
    QCOMPARE(texts(adv), (QStringList{u"2.mp3 V2"_s, u"1.mp3 V1"_s, u"3.mp3 V3"_s}));
    // The selection follows the entry to row 0, and moving up again at the top keeps the order.
    QCOMPARE(selectedRow(list), 0);
    win.click("cmdMoveUp");
    QCOMPARE(texts(list).first(), u"2.mp3"_s);
}

void TestFrmMain::doubleClicks() {
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "audio"));
    QVERIFY(card.write(u"b.mp3"_s, "audio"));
    ModalWatcher watcher;
    Window win;
    win.typeRoot(card.root());
    // A double-click in the library adds the row, the same as Add.
    doubleClickRow(win.list("lstCard"), 1);
    QCOMPARE(texts(win.list("lstList")), QStringList{u"b.mp3"_s});
    QCOMPARE(texts(win.list("lstListAdv")), QStringList{u"b.mp3 V7"_s});
    QCOMPARE(watcher.count(), 0);

    // A double-click in the playlist previews the entry: its file is gone, so the player says so.
    QVERIFY(QFile::remove(card.path(u"b.mp3"_s)));
    doubleClickRow(win.list("lstList"), 0);
    // QTRY, because the player's error may arrive after the double-click returns.
    QTRY_COMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().text, u"Error with input file"_s);
}

void TestFrmMain::keyboard_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QStringList>("playlist"); // after the key, with c.mp3 selected in both lists
    const QStringList start{u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s};
    QTest::newRow("Enter in the library adds")
        << u"lstCard"_s << QKeySequence(Qt::Key_Return) << (start + QStringList{u"c.mp3"_s});
    QTest::newRow("Delete in the playlist removes")
        << u"lstList"_s << QKeySequence(Qt::Key_Delete) << QStringList{u"a.mp3"_s, u"b.mp3"_s};
    QTest::newRow("Delete in the library does nothing")
        << u"lstCard"_s << QKeySequence(Qt::Key_Delete) << start;
    QTest::newRow("Ctrl+Up moves up") << u"lstList"_s << QKeySequence(Qt::CTRL | Qt::Key_Up)
                                      << QStringList{u"a.mp3"_s, u"c.mp3"_s, u"b.mp3"_s};
    QTest::newRow("Ctrl+Right adds") << u"lstList"_s << QKeySequence(Qt::CTRL | Qt::Key_Right)
                                     << (start + QStringList{u"c.mp3"_s});
    // Focus sits in the drive box's line edit, and the shortcut adds the whole library after the
    // three entries already there.
    QTest::newRow("Ctrl+Shift+Right in the drive box adds all")
        << u"drvCard"_s << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right) << (start + start);
}

void TestFrmMain::keyboard() {
    QFETCH(QString, focus);
    QFETCH(QKeySequence, key);
    QFETCH(QStringList, playlist);
    TempCard card;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        QVERIFY(card.write(QString::fromLatin1(name), "audio"));
    ModalWatcher watcher;
    Window win;
    win.typeRoot(card.root());
    win.click("cmdAddAll");
    win.select("lstCard", 2);
    win.select("lstList", 2);
    win.w->activateWindow();
    // The window must be active for key events and shortcuts to reach the focused widget.
    QVERIFY(QTest::qWaitForWindowActive(win.w.get()));
    // For the drive box, focus goes to its line edit; otherwise to the named list.
    QWidget* target = focus == u"drvCard"_s ? static_cast<QWidget*>(win.get<QComboBox>("drvCard")->lineEdit())
                                            : win.list(focus.toLatin1().constData());
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    QTest::keySequence(target, key);
    // A button's shortcut clicks it with a short animation, after the key.
    QTRY_COMPARE(texts(win.list("lstList")), playlist);
    QCOMPARE(rows(win.list("lstListAdv")), playlist.size());
    QCOMPARE(watcher.count(), 0);
}

void TestFrmMain::addFailureAddsNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow(">") << u"cmdAdd"_s;
    QTest::newRow(">>>") << u"cmdAddAll"_s;
}

void TestFrmMain::addFailureAddsNothing() {
    QFETCH(QString, button);
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "audio"));
    QVERIFY(card.write(u"b.mp3"_s, "audio"));
    ModalWatcher watcher;
    Window win;
    win.typeRoot(card.root());
    // Both files are listed while b.adv is still readable.
    QCOMPARE(rows(win.list("lstCard")), 2);
    // The track settings file of b.mp3 turns unreadable after the listing.
    QVERIFY(card.write(u"b.adv"_s, QByteArray(2 * 1024 * 1024, 'x')));
    addEntry(*win.w, u"old.mp3"_s, u"old.mp3 V7"_s);
    win.select("lstCard", 1);
    // The add fails with one Critical message naming b.adv, and the playlist keeps only its
    // earlier entry. For >>> this means a.mp3 is not added either.
    win.click(button.toLatin1().constData());
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().icon, QMessageBox::Critical);
    QCOMPARE(watcher.last().title, u"Veltrio Setup"_s);
    QVERIFY2(watcher.last().text.contains(card.path(u"b.adv"_s)), qPrintable(watcher.last().text));
    QCOMPARE(texts(win.list("lstList")), QStringList{u"old.mp3"_s});
    QCOMPARE(texts(win.list("lstListAdv")), QStringList{u"old.mp3 V7"_s});
}

// ---- Playlist number, save, open, delete -------------------------------------------------------

void TestFrmMain::numberBoxRule_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // A number outside 0 to 9, such as 12, -3 or one too large to parse, is replaced by "1". Text
    // that is not a number, a lone minus, "05" and empty text stay as typed.
    QTest::newRow("digit after 1") << u"12"_s << u"1"_s;
    QTest::newRow("negative") << u"-3"_s << u"1"_s;
    QTest::newRow("zero") << u"0"_s << u"0"_s;
    QTest::newRow("nine") << u"9"_s << u"9"_s;
    QTest::newRow("leading zero") << u"05"_s << u"05"_s;
    QTest::newRow("huge") << u"99999999999999999999999"_s << u"1"_s;
    QTest::newRow("letters") << u"ab"_s << u"ab"_s;
    QTest::newRow("minus alone") << u"-"_s << u"-"_s;
    QTest::newRow("empty") << QString() << QString();
}

// The box is emptied, then filled one key at a time, then set directly; both ways must give the
// same text.
void TestFrmMain::numberBoxRule() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Window win;
    QLineEdit* box = win.edit("txtList");
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, typed);
    QCOMPARE(box->text(), shown);
    box->setText(typed); // set by the program: the same rule
    QCOMPARE(box->text(), shown);
}

void TestFrmMain::upDownCycleOpens_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected");
    // Up and Down wrap around 0 to 9. "05" counts as 5, and text that is not a number, or empty
    // text, gives "1" either way. Each step opens that playlist.
    QTest::newRow("up 9 -> 0") << u"9"_s << u"cmdUp"_s << u"0"_s;
    QTest::newRow("up 0 -> 1") << u"0"_s << u"cmdUp"_s << u"1"_s;
    QTest::newRow("up 4 -> 5") << u"4"_s << u"cmdUp"_s << u"5"_s;
    QTest::newRow("up 05 -> 6") << u"05"_s << u"cmdUp"_s << u"6"_s;
    QTest::newRow("down 1 -> 0") << u"1"_s << u"cmdDown"_s << u"0"_s;
    QTest::newRow("down 0 -> 9") << u"0"_s << u"cmdDown"_s << u"9"_s;
    QTest::newRow("up from letters") << u"x"_s << u"cmdUp"_s << u"1"_s;
    QTest::newRow("down from empty") << QString() << u"cmdDown"_s << u"1"_s;
}

void TestFrmMain::upDownCycleOpens() {
    QFETCH(QString, start);
    QFETCH(QString, button);
    QFETCH(QString, expected);
    TempCard card;
    // Ten playlists, 0 to 9, each with one song and a name file, so any step can be checked.
    for (int n = 0; n <= 9; ++n) {
        const QByteArray song = "song" + QByteArray::number(n) + ".mp3";
        QVERIFY(card.write(QString::fromLatin1(song), "audio"));
        QVERIFY(
            card.write(u"Programs/Program%1.txt"_s.arg(n), listFile({song + " V" + QByteArray::number(n)})));
        QVERIFY(card.write(u"Programs/Program%1.adv"_s.arg(n), "List " + QByteArray::number(n) + "\n\r\r\n"));
    }
    ModalWatcher watcher;
    Window win;
    win.typeRoot(card.root());
    win.edit("txtList")->setText(start);
    win.click(button.toLatin1().constData());
    QCOMPARE(win.edit("txtList")->text(), expected);
    QCOMPARE(texts(win.list("lstList")), QStringList{u"song%1.mp3"_s.arg(expected)});
    QCOMPARE(texts(win.list("lstListAdv")), QStringList{u"song%1.mp3 V%1"_s.arg(expected)});
    // The name is the .adv text before its "\n\r\r\n" ending.
    QCOMPARE(win.edit("txtName")->text(), u"List "_s + expected);
    QCOMPARE(watcher.count(), 0);
}

void TestFrmMain::saveWritesBothFiles() {
    TempCard card;
    ModalWatcher watcher;
    Window win;
    win.typeRoot(card.root());
    win.edit("txtList")->setText(u"05"_s);
    // An empty playlist and name still write both files. The number "05" is used as typed in the
    // file names.
    win.click("cmdSave"); // empty playlist, empty name
    QCOMPARE(card.read(u"Programs/Program05.txt"_s), "end\r\n"_ba);
    QCOMPARE(card.read(u"Programs/Program05.adv"_s), "\n\r\r\n"_ba);
    QCOMPARE(watcher.count(), 0);
    // An existing folder in other letter case is used as it is.
    TempCard other;
    QVERIFY(other.mkdir(u"PROGRAMS"_s));
    win.typeRoot(other.root());
    win.edit("txtList")->setText(u"3"_s);
    win.edit("txtName")->setText(u"Show"_s);
    win.click("cmdSave");
    // The existing PROGRAMS folder is reused, and no second Programs folder appears.
    QCOMPARE(snapshot(other.root()), (Snapshot{{u"PROGRAMS/Program3.txt"_s, "end\r\n"_ba},
                                               {u"PROGRAMS/Program3.adv"_s, "Show\n\r\r\n"_ba}}));
}

void TestFrmMain::saveOverwriteQuestion_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No keeps both files") << false;
    QTest::newRow("Yes overwrites") << true;
}

void TestFrmMain::saveOverwriteQuestion() {
    QFETCH(bool, yes);
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "audio"));
    QVERIFY(card.write(u"Programs/Program2.txt"_s, "old list"));
    QVERIFY(card.write(u"Programs/Program2.adv"_s, "old name"));
    // The watcher answers the overwrite question with Yes or No, per row.
    ModalWatcher watcher(yes ? QMessageBox::Yes : QMessageBox::No);
    Window win;
    win.typeRoot(card.root());
    win.select("lstCard", 0);
    win.click("cmdAdd");
    win.edit("txtList")->setText(u"2"_s);
    win.edit("txtName")->setText(u"New"_s);
    win.click("cmdSave");
    QCOMPARE(watcher.count(), 1);
    // The question appears because Program2.txt exists. No leaves both files as they were, and the
    // playlist on screen is unchanged either way.
    QCOMPARE(watcher.last().text, u"This Playlist already exists! Overwrite?"_s);
    QCOMPARE(watcher.last().icon, QMessageBox::NoIcon);
    QCOMPARE(watcher.last().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(watcher.last().title, u"Veltrio Setup"_s);
    QCOMPARE(card.read(u"Programs/Program2.txt"_s), yes ? listFile({"a.mp3 V7"}) : "old list"_ba);
    QCOMPARE(card.read(u"Programs/Program2.adv"_s), yes ? "New\n\r\r\n"_ba : "old name"_ba);
    QCOMPARE(texts(win.list("lstList")), QStringList{u"a.mp3"_s});
}

void TestFrmMain::openReportsMissingEntries() {
    TempCard card;
    QVERIFY(card.write(u"One.mp3"_s, "audio"));
    QVERIFY(card.write(u"three.mp3"_s, "audio"));
    QVERIFY(card.write(u"One.adv"_s, "One.mp3 V1 P99\r\n")); // the playlist's own string wins
    // Blank and whitespace-only lines are neither loaded nor reported. A name matches a card file
    // regardless of letter case, so one.MP3 finds One.mp3.
    QVERIFY(card.write(u"Programs/Program3.txt"_s,
                       entry("one.MP3 V2 P5") + entry("gone.mp3 V7") + "\r\n   \r\n" + entry("END") +
                           entry("three.mp3 V3") + "no extension\r\n../three.mp3 V7\r\nend\r\n" + "End\r\n"));
    ModalWatcher watcher;
    Window win;
    win.typeRoot(card.root());
    win.edit("txtList")->setText(u"3"_s);
    win.edit("txtName")->setText(u"typed"_s);
    win.click("cmdLoad");
    QCOMPARE(texts(win.list("lstList")), (QStringList{u"one.MP3"_s, u"three.mp3"_s}));
    QCOMPARE(texts(win.list("lstListAdv")), (QStringList{u"one.MP3 V2 P5"_s, u"three.mp3 V3"_s}));
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().text, u"The following files were ommited since they were not found on your card!"
                                  u"\r\ngone.mp3 V7\r\nno extension\r\n../three.mp3 V7\r\nEnd"_s);
    QCOMPARE(watcher.last().icon, QMessageBox::Critical);
    QCOMPARE(watcher.last().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Program3.adv does not exist, so the typed name is replaced by "Program #3".
    QCOMPARE(win.edit("txtName")->text(), u"Program #3"_s); // no name file
}

void TestFrmMain::openMissingPlaylist() {
    TempCard card;
    QVERIFY(card.write(u"Programs/Program4.adv"_s, "Name only\n\r\r\n"));
    ModalWatcher watcher;
    Window win;
    win.typeRoot(card.root());
    addEntry(*win.w, u"a.mp3"_s, u"a.mp3 V7"_s);
    win.edit("txtName")->setText(u"Previous"_s);
    win.edit("txtList")->setText(u"3"_s);
    // Up moves to 4 and tries to open it. Program4.txt is missing, so the error appears and the
    // lists are emptied, even though Program4.adv exists, while the name text stays.
    win.click("cmdUp");
    QCOMPARE(win.edit("txtList")->text(), u"4"_s);
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().text, u"That Playlist does not exist!"_s);
    QCOMPARE(watcher.last().icon, QMessageBox::Critical);
    QCOMPARE(rows(win.list("lstList")), 0);
    QCOMPARE(rows(win.list("lstListAdv")), 0);
    QCOMPARE(win.edit("txtName")->text(), u"Previous"_s);
}

void TestFrmMain::deleteKeepsNameFile() {
    TempCard card;
    QVERIFY(card.write(u"Programs/Program7.txt"_s, "end\r\n"));
    QVERIFY(card.write(u"Programs/Program7.adv"_s, "Seven\n\r\r\n"));
    ModalWatcher watcher(QMessageBox::No);
    Window win;
    win.typeRoot(card.root());
    addEntry(*win.w, u"a.mp3"_s, u"a.mp3 V7"_s);
    win.edit("txtName")->setText(u"Name"_s);
    win.edit("txtList")->setText(u"7"_s);
    // Answered No: nothing is deleted.
    win.click("cmdDelete");
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().text, u"Are you sure you want to delete Playlist Number 7?"_s);
    QCOMPARE(watcher.last().icon, QMessageBox::NoIcon);
    QCOMPARE(watcher.last().buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(card.exists(u"Programs/Program7.txt"_s));

    watcher.setAnswer(QMessageBox::Yes);
    win.click("cmdDelete");
    QCOMPARE(watcher.count(), 2);
    // Yes removes only the .txt file and keeps the .adv file. The screen, the name and the number
    // stay as they were.
    QVERIFY(!card.exists(u"Programs/Program7.txt"_s));
    QCOMPARE(card.read(u"Programs/Program7.adv"_s), "Seven\n\r\r\n"_ba);
    QCOMPARE(texts(win.list("lstList")), QStringList{u"a.mp3"_s});
    QCOMPARE(win.edit("txtName")->text(), u"Name"_s);
    QCOMPARE(win.edit("txtList")->text(), u"7"_s);

    // Deleting or opening a playlist that is already gone gives the does-not-exist error.
    win.click("cmdDelete");
    QCOMPARE(watcher.count(), 3);
    QCOMPARE(watcher.last().text, u"That Playlist does not exist!"_s);
    QCOMPARE(watcher.last().icon, QMessageBox::Critical);
    win.click("cmdLoad");
    QCOMPARE(watcher.last().text, u"That Playlist does not exist!"_s);
}

void TestFrmMain::storageErrors_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("mentions"); // in the message text
    // Save, Open and Delete each meet three problems. The message must contain the given text,
    // such as the quoted "ab".
    for (const char* b : {"cmdSave", "cmdLoad", "cmdDelete"}) {
        const QString button = QString::fromLatin1(b);
        QTest::addRow("%s no drive", b) << button << u"no-root"_s << u"Programs/Program1.txt"_s;
        QTest::addRow("%s missing folder", b) << button << u"missing"_s << u"gone/Programs/Program1.txt"_s;
        QTest::addRow("%s not a number", b) << button << u"letters"_s << u"\"ab\""_s;
    }
    QTest::addRow("cmdSave Programs is a file") << u"cmdSave"_s << u"programs-file"_s << u"/programs"_s;
    QTest::addRow("cmdLoad unreadable playlist")
        << u"cmdLoad"_s << u"huge-playlist"_s << u"Programs/Program1.txt"_s;
}

void TestFrmMain::storageErrors() {
    QFETCH(QString, button);
    QFETCH(QString, problem);
    QFETCH(QString, mentions);
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "audio"));
    Window win;
    win.typeRoot(card.root()); // library file written here, before the snapshot
    addEntry(*win.w, u"a.mp3"_s, u"a.mp3 V7"_s);
    // The card is chosen, not only typed: leaving the drive box puts back the card last chosen.
    if (problem == "no-root"_L1) {
        // Refresh forgets the card, so no root is chosen.
        win.click("cmdRefresh");
    } else if (problem == "missing"_L1) {
        // This scoped watcher takes the listing's message for the missing folder before the test's
        // own watcher starts counting.
        ModalWatcher listing; // the listing's message for a folder that is not there
        enterRoot(*win.w, card.root() + u"gone/"_s);
    } else if (problem == "letters"_L1)
        win.edit("txtList")->setText(u"ab"_s);
    else if (problem == "huge-playlist"_L1)
        QVERIFY(card.write(u"Programs/Program1.txt"_s, QByteArray(9 * 1024 * 1024, ' ')));
    else {
        // The Programs folder is replaced by a file named "programs", which the save message
        // names.
        QVERIFY(QDir(card.path(u"Programs"_s)).removeRecursively());
        QVERIFY(card.write(u"programs"_s, "a file"));
    }
    const Snapshot before = snapshot(card.root());
    // Answering Yes means any question would go ahead, yet exactly one Critical box must appear
    // and nothing may change.
    ModalWatcher watcher(QMessageBox::Yes);
    win.click(button.toLatin1().constData());
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().icon, QMessageBox::Critical);
    QCOMPARE(watcher.last().title, u"Veltrio Setup"_s);
    QCOMPARE(watcher.last().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY2(watcher.last().text.contains(mentions), qPrintable(watcher.last().text));
    QCOMPARE(snapshot(card.root()), before);
    QCOMPARE(texts(win.list("lstList")), QStringList{u"a.mp3"_s}); // nothing changes on screen
    QCOMPARE(texts(win.list("lstListAdv")), QStringList{u"a.mp3 V7"_s});
}

// ---- Advanced buttons, unload ------------------------------------------------------------------

void TestFrmMain::advancedButtons() {
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "audio"));
    QVERIFY(card.write(u"a.adv"_s, "a.mp35V4 P3\r\n"));
    ModalWatcher watcher;
    Window win;
    win.typeRoot(card.root());
    win.click("cmdCardAdvanced");
    // With nothing selected, neither Advanced button opens a window.
    win.click("cmdListAdanced");
    QVERIFY(!win.w->advWindow()); // nothing selected: nothing opens

    win.select("lstCard", 0);
    win.click("cmdCardAdvanced");
    QVERIFY(win.w->advWindow());
    QCOMPARE(win.w->advWindow()->findChild<QLabel*>(u"lblName"_s)->text(), u"a.mp3"_s);
    // QTRY, because the window may disappear only after events have been processed.
    win.w->closeAdvanced();
    QTRY_VERIFY(!win.w->advWindow());

    addEntry(*win.w, u"a.mp3"_s, u"a.mp31V2"_s);
    win.select("lstList", 0);
    win.click("cmdListAdanced");
    QVERIFY(win.w->advWindow());
    QCOMPARE(watcher.count(), 0);
}

void TestFrmMain::helpMenuAndUnloadClosesWindows() {
    // Counts the visible top-level widgets that have the given object name.
    auto openWindows = [](const QString& name) {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->objectName() == name && w->isVisible();
        return n;
    };
    Window win;
    // mnuPlayer is triggered twice, yet only one hlpPlayer window may be open.
    for (const char* item : {"mnuPlaylist", "mnuPlayer", "mnuAdvanced", "mnuPlayer"})
        win.w->findChild<QAction*>(QLatin1String(item))->trigger();
    QTRY_COMPARE(openWindows(u"hlpPlaylist"_s), 1);
    QCOMPARE(openWindows(u"hlpPlayer"_s), 1);
    QCOMPARE(openWindows(u"hlpAdv"_s), 1);
    QVERIFY(win.w->close());
    QTRY_COMPARE(openWindows(u"hlpPlaylist"_s) + openWindows(u"hlpPlayer"_s) + openWindows(u"hlpAdv"_s), 0);
}

void TestFrmMain::unloadWritesLibrary() {
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "audio"));
    ModalWatcher watcher;
    Window win;
    win.typeRoot(card.root());
    // a.adv changes after the listing. On close, the library file is written from the current .adv
    // contents, giving "a.mp3 V3".
    QVERIFY(card.write(u"a.adv"_s, "a.mp3 V3\r\n")); // changed since the listing
    win.select("lstCard", 0);
    win.click("cmdCardAdvanced");
    QVERIFY(win.w->advWindow());
    QVERIFY(win.w->close());
    QCOMPARE(card.read(u"Programs/RootDir.txt"_s), listFile({"a.mp3 V3"}));
    QTRY_VERIFY(!win.w->advWindow());
    QCOMPARE(watcher.count(), 0);
}

void TestFrmMain::unloadReportsFailedWrite() {
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "audio"));
    ModalWatcher watcher;
    Window win;
    win.typeRoot(card.root());
    // Programs becomes a file after the listing. Closing still succeeds with one Critical message
    // naming that path, and the file is left untouched.
    QVERIFY(QDir(card.path(u"Programs"_s)).removeRecursively());
    QVERIFY(card.write(u"Programs"_s, "a file"));
    QVERIFY(win.w->close());
    QVERIFY(!win.w->isVisible());
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().icon, QMessageBox::Critical);
    QVERIFY2(watcher.last().text.contains(card.path(u"Programs"_s)), qPrintable(watcher.last().text));
    QCOMPARE(card.read(u"Programs"_s), "a file"_ba);
}

QTEST_MAIN(TestFrmMain)
#include "tst_frmMain.moc"
