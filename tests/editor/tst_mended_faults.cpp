// Faults of the main window found by reading it against what users are told, each with the case
// that showed it: a card whose listing fails part-way, a playlist full of missing entries, typed
// but unchosen drives, Enter on a question, no card chosen at all, a card that takes no writes.

#include "card/file_calls.h"
#include "editor/frmMain.h"

#include <QPushButton> // before the watcher, which needs the complete button types

#include "tests/support/card_snapshot.h"
#include "tests/support/main_window_driver.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/temp_card.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>

using namespace Qt::StringLiterals;
using card::fileCalls;
using card::FileCalls;
using Window = MainWindowDriver;

namespace {

// Drives the main window against temporary cards in awkward states and checks the box it shows,
// its lists, and that the card's bytes stay as they were. FailingCalls swaps the card core's table
// of file calls, held in fileCalls(), for a copy whose readdir or rename fails with a chosen
// errno, and puts the saved table back when it leaves scope; the tests keep it in a block around
// just the step under test. ModalWatcher and EnterPresser handle the message boxes, and snapshots
// of the card or a working directory are compared before and after. kListingFailed is the box text
// expected whenever a card's listing fails.
const QString kListingFailed = u"Please select the drive with the SD card from the pull down list!\r\n"
                               u"If this problem persists please give us a call!"_s;

// One playlist line: the string padded or cut to 79 characters plus CRLF, so "a.mp3 V7" gets 71
// spaces and every line is 81 bytes.
QByteArray entry(const QByteArray& adv) {
    return adv.leftJustified(79, ' ', true) + "\r\n";
}

// Calls of the card core that fail with errno after letting some through.
int g_letThrough = 0;
int g_errno = EIO;
// The counter drops on every call: starting at 4, the first four calls see 4 down to 1 and read
// for real, the fifth sees 0 and fails, and it keeps falling, so every later call fails too.
dirent* readdirThenFail(DIR* dir) {
    if (g_letThrough-- > 0)
        return ::readdir(dir);
    errno = g_errno;
    return nullptr;
}
int renameFails(const char*, const char*) {
    errno = g_errno;
    return -1;
}

// m_saved is initialised before the constructor body runs, so it holds the table in force before
// this one replaces it. The counter and errno are globals that every instance shares.
class FailingCalls {
public:
    FailingCalls(FileCalls calls, int letThrough, int error) {
        g_letThrough = letThrough;
        g_errno = error;
        fileCalls() = calls;
    }
    ~FailingCalls() { fileCalls() = m_saved; }

private:
    FileCalls m_saved = fileCalls();
};

// Copies the table in force and changes only readdir, so every other call keeps working.
FileCalls withReaddir(dirent* (*readdir)(DIR*)) {
    FileCalls calls = fileCalls();
    calls.readdir = readdir;
    return calls;
}

FileCalls withRename(int (*rename)(const char*, const char*)) {
    FileCalls calls = fileCalls();
    calls.rename = rename;
    return calls;
}

// Presses Enter on every question, as a user hurrying through would; records the boxes.
class EnterPresser : public QObject {
public:
    EnterPresser() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // The timer polls every 10 ms; a property set on each box makes it answered and
            // recorded once, even if it stays up across several ticks.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->property("veltrioSeen").toBool())
                return;
            box->setProperty("veltrioSeen", true);
            // The default button is recorded before Enter, which presses it; a box without a
            // default records NoButton.
            defaults.append(box->defaultButton() ? box->standardButton(box->defaultButton())
                                                 : QMessageBox::NoButton);
            QTest::keyClick(box, Qt::Key_Return);
        });
        m_timer.start(10);
    }
    QList<QMessageBox::StandardButton> defaults;

private:
    QTimer m_timer;
};

} // namespace

class TestMendedFaults : public QObject {
    Q_OBJECT
private slots:
    void partialListingKeepsNamesRead();
    void omittedBoxIsBounded();
    void leavingDriveBoxShowsChosenCard();
    void enterAnswersNo_data();
    void enterAnswersNo();
    void noCardTouchesNoWorkingDirectory();
    void listingDetailInPlainWords_data();
    void listingDetailInPlainWords();
    void saveBoxSaysWhichFilesWereKept();
};

void TestMendedFaults::partialListingKeepsNamesRead() {
    TempCard card;
    for (const char* name : {"e.mp3", "c.mp3", "a.mp3", "d.mp3", "b.mp3"})
        QVERIFY(card.write(QString::fromLatin1(name), "audio"));
    QVERIFY(card.write(u"Programs/RootDir.txt"_s, "old.mp3\r\n"));
    const Snapshot before = snapshot(card.root());
    ModalWatcher watcher;
    Window win;
    {
        // ".", "..", "Programs" and the files come in the file system's order: four entries
        // read, then the failure.
        FailingCalls failing(withReaddir(readdirThenFail), 4, EIO);
        win.typeRoot(card.root());
    }
    // Exactly one box, the listing failure, and the names read before the failure stay listed, in
    // sorted order.
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().text, kListingFailed);
    const QStringList listed = texts(win.list("lstCard"));
    QVERIFY2(!listed.isEmpty() && listed.size() < 5, qPrintable(listed.join(u' ')));
    QStringList sorted = listed;
    sorted.sort();
    QCOMPARE(listed, sorted);
    QCOMPARE(snapshot(card.root()), before); // the library file is not rewritten from a part
}

void TestMendedFaults::omittedBoxIsBounded() {
    TempCard card;
    QVERIFY(card.write(u"here.mp3"_s, "audio"));
    // Only here.mp3 exists on the card, so all 20000 other entries are omitted.
    QByteArray list = entry("here.mp3 V7");
    for (int i = 0; i < 20000; ++i)
        list += entry("gone" + QByteArray::number(i) + ".mp3 V7");
    QVERIFY(card.write(u"Programs/Program1.txt"_s, list + "end\r\n"));
    ModalWatcher watcher;
    Window win;
    win.typeRoot(card.root());
    win.click("cmdLoad");
    QCOMPARE(watcher.count(), 1);
    const QStringList lines = watcher.last().text.split(u"\r\n"_s);
    // A heading, the first 30 missing entries and one summary line: 20000 minus 30 gives the 19970
    // it counts.
    QCOMPARE(lines.size(), 1 + 30 + 1);
    QCOMPARE(lines.first(), u"The following files were ommited since they were not found on your card!"_s);
    QCOMPARE(lines.at(1), u"gone0.mp3 V7"_s);
    QCOMPARE(lines.at(30), u"gone29.mp3 V7"_s);
    QCOMPARE(lines.last(), u"... and 19970 more not found on your card."_s);
    QCOMPARE(texts(win.list("lstList")), QStringList{u"here.mp3"_s});
    QCOMPARE(texts(win.list("lstListAdv")), QStringList{u"here.mp3 V7"_s});
}

void TestMendedFaults::leavingDriveBoxShowsChosenCard() {
    TempCard chosen;
    TempCard typed;
    QVERIFY(chosen.write(u"a.mp3"_s, "audio"));
    QVERIFY(typed.write(u"b.mp3"_s, "audio"));
    ModalWatcher watcher(QMessageBox::Yes);
    Window win;
    win.typeRoot(chosen.root());
    QCOMPARE(texts(win.list("lstCard")), QStringList{u"a.mp3"_s});
    auto* combo = win.get<QComboBox>("drvCard");
    win.w->activateWindow();
    combo->setFocus();
    // Focus arrives through the event loop once the window is active, so the check polls.
    QTRY_VERIFY(combo->lineEdit()->hasFocus());
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), typed.root());
    win.click("cmdSave"); // the click takes the focus: the field is left without Enter
    // The typed path was never chosen, so the box goes back to the card in use, Save writes its
    // playlist there and the typed card gets no Programs folder.
    QCOMPARE(combo->currentText(), chosen.root());
    QCOMPARE(win.w->cardRoot(), chosen.root());
    QVERIFY(chosen.exists(u"Programs/Program1.txt"_s));
    QVERIFY(!typed.exists(u"Programs"_s));
    QCOMPARE(texts(win.list("lstCard")), QStringList{u"a.mp3"_s});
}

void TestMendedFaults::enterAnswersNo_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("Delete") << u"cmdDelete"_s;
    QTest::newRow("Save over a playlist") << u"cmdSave"_s;
}

void TestMendedFaults::enterAnswersNo() {
    QFETCH(QString, button);
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "audio"));
    // Program1.txt already exists, so Save asks before writing over it, and Delete has a playlist
    // to ask about.
    QVERIFY(card.write(u"Programs/Program1.txt"_s, entry("a.mp3 V7") + "end\r\n"));
    QVERIFY(card.write(u"Programs/Program1.adv"_s, "One\n\r\r\n"));
    Window win;
    win.typeRoot(card.root());
    const Snapshot before = snapshot(card.root());
    // Changes the playlist so there is something to save.
    addEntry(*win.w, u"a.mp3"_s, u"a.mp3 V9"_s);
    EnterPresser enter;
    win.click(button.toLatin1().constData());
    // Each button must raise one question whose default is No, so Enter leaves the card's bytes as
    // they were.
    QCOMPARE(enter.defaults, QList<QMessageBox::StandardButton>{QMessageBox::No});
    QCOMPARE(snapshot(card.root()), before);
}

// No card chosen (Refresh empties the drive box and keeps the playlist): nothing may reach the
// program's working directory, even where it holds files of the same names.
void TestMendedFaults::noCardTouchesNoWorkingDirectory() {
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "audio"));
    QTemporaryDir work;
    for (const QString& name :
         {u"a.mp3"_s, u"a.adv"_s, u"Programs/Program1.txt"_s, u"Programs/RootDir.txt"_s}) {
        // Programs is made before any file below it is written; later rounds find it already
        // there.
        QVERIFY(QDir(work.path()).mkpath(u"Programs"_s));
        QFile f(work.path() + u'/' + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name == u"Programs/Program1.txt"_s ? QByteArray(entry("a.mp3 V3") + "end\r\n")
                                                   : QByteArray("bytes"));
    }
    const QString savedCwd = QDir::currentPath();
    // With the working directory moved here, a path resolved without a card root would land among
    // these same-named files.
    QVERIFY(QDir::setCurrent(work.path()));
    const Snapshot workBefore = snapshot(work.path());

    Window win(Window::Boxes::Recorded);
    win.typeRoot(card.root());
    win.click("cmdAddAll");
    win.click("cmdRefresh");
    QCOMPARE(win.w->cardRoot(), QString());
    QCOMPARE(texts(win.list("lstList")), QStringList{u"a.mp3"_s});
    win.select("lstList", 0);

    const QList<SeenBox> preview = win.click(u"Preview"_s, "cmdPreview");
    QCOMPARE(preview.size(), 1);
    // Preview without a card reports the input error and opens nothing.
    QCOMPARE(preview.first().text, u"Error with input file"_s);
    QVERIFY(!win.media.isOpen());
    for (const char* operation : {"cmdSave", "cmdLoad", "cmdDelete", "cmdAdd", "cmdAddAll", "cmdListAdanced"})
        win.click(QString::fromLatin1(operation), operation, QMessageBox::Yes);
    // The advanced window may not open without a card; if it did, its Save is pressed too.
    if (win.adv())
        win.clickAdv(u"Save Settings"_s, "cmdSave");
    QCOMPARE(texts(win.list("lstList")), QStringList{u"a.mp3"_s});
    win.run(u"unload"_s, QMessageBox::Ok, [&] { win.w->close(); });
    QVERIFY(QDir::setCurrent(savedCwd));
    // Compared after the directory is restored; any file written, created or removed under it
    // would differ.
    QCOMPARE(snapshot(work.path()), workBefore);
}

void TestMendedFaults::listingDetailInPlainWords_data() {
    QTest::addColumn<bool>("missing");
    QTest::newRow("folder does not exist") << true;
    QTest::newRow("card is write-protected") << false;
}

void TestMendedFaults::listingDetailInPlainWords() {
    QFETCH(bool, missing);
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "audio"));
    // The missing case points at a folder under the card that was never made.
    const QString root = missing ? card.root() + u"gone/"_s : card.root();
    ModalWatcher watcher;
    Window win;
    {
        // A locked card refuses every write with EROFS.
        FailingCalls failing(withRename(renameFails), 0, EROFS);
        // Both rows fail rename with EROFS, so the informative text must come from what actually
        // failed: the missing folder or the refused write.
        win.typeRoot(root);
    }
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().text, kListingFailed);
    QCOMPARE(watcher.last().informative,
             missing ? u"The folder \"%1\" does not exist."_s.arg(root)
                     : u"The SD card in \"%1\" is write-protected: its lock switch is set, so the list of "
                       u"its MP3 files could not be stored on it. Slide the switch on the card's side away "
                       u"from \"Lock\" and choose the card again."_s.arg(root));
}

void TestMendedFaults::saveBoxSaysWhichFilesWereKept() {
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "audio"));
    ModalWatcher watcher;
    Window win;
    win.typeRoot(card.root());
    addEntry(*win.w, u"a.mp3"_s, u"a.mp3 V7"_s);
    const Snapshot before = snapshot(card.root());
    {
        FailingCalls failing(withRename(renameFails), 0, EIO);
        // Every rename fails with EIO during the save, which is expected to leave both playlist
        // files unchanged and say so.
        win.click("cmdSave");
    }
    QCOMPARE(watcher.count(), 1);
    QVERIFY2(watcher.last().text.endsWith(u"Program1.txt and Program1.adv were left as they were."_s),
             qPrintable(watcher.last().text));
    QCOMPARE(snapshot(card.root()), before);
}

QTEST_MAIN(TestMendedFaults)
#include "tst_mended_faults.moc"
