// The help windows: their pictures, layout, single instances, modelessness, and closing with
// the main window.
#include "editor/frmMain.h"
#include "editor/frmRehearse.h"
#include "help/help_windows.h"

#include <QPushButton> // before the watcher, which uses buttons without including them

#include "session/card_session.h"
#include "tests/support/list_views.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/no_volumes.h"
#include "tests/support/temp_card.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every visible top-level widget with exactly this title; the tests count the result to prove a
// window is shown once, and hidden windows do not count.
QList<QWidget*> visibleWindowsTitled(const QString& caption) {
    QList<QWidget*> found;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->isVisible() && w->windowTitle() == caption)
            found << w;
    }
    return found;
}

// The first visible top-level widget with this object name, or nullptr when none is shown.
QWidget* helpWindow(const QString& objectName) {
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w->objectName() == objectName && w->isVisible())
            return w;
    }
    return nullptr;
}

// Delivers pending DeferredDelete events so windows that delete themselves on close are really
// destroyed before the next check; a QPointer to one then reads null.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Finds a menu action of the main window by object name; it is null when absent, which callers
// check with QVERIFY before use.
QAction* menuItem(frmMain& main, const char* name) {
    return main.findChild<QAction*>(QLatin1String(name));
}

// Records the order in which windows receive their close event.
class CloseRecorder : public QObject {
public:
    // Object names in the order their Close events arrived.
    QStringList order;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close)
            order << watched->objectName();
        // Returning false lets each close go ahead; the recorder only watches.
        return false;
    }
};

} // namespace

class TestHelpWindows : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function: closing all help windows and flushing their deletion means
    // each test starts with none shown, which the check confirms for all three.
    void cleanup() {
        help::closeAll();
        flushDeletes();
        QVERIFY(!helpWindow(u"hlpPlaylist"_s) && !helpWindow(u"hlpPlayer"_s) && !helpWindow(u"hlpAdv"_s));
    }

    void pictureSizes_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        // Each picture path with the pixel size it must decode to; the same sizes appear in the
        // generator test.
        QTest::newRow("playlist setup") << QString::fromUtf16(help::kPlaylistPicture) << QSize(864, 615);
        QTest::newRow("player operation") << QString::fromUtf16(help::kPlayerPicture) << QSize(1008, 720);
        QTest::newRow("advanced options") << QString::fromUtf16(help::kAdvPicture) << QSize(864, 615);
        QTest::newRow("rehearsal") << QString::fromUtf16(help::kRehearsePicture) << QSize(720, 560);
    }
    void pictureSizes() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        help::showPlaylistHelp(); // registers the pictures
        QImageReader reader(path);
        // The format is read from the content, so this shows the data is JPEG whatever the path
        // looks like.
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        // A failed read reports the reader's own error text.
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), size);
    }

    void layout_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QRect>("picture");
        // which picks the show function below, client is the window size and picture the geometry
        // of the Picture1 label inside it.
        QTest::newRow("hlpPlaylist") << 0 << u"hlpPlaylist"_s << u"Playlist Setup"_s << QSize(874, 624)
                                     << QRect(8, 8, 868, 619);
        QTest::newRow("hlpPlayer") << 1 << u"hlpPlayer"_s << u"Player Operation"_s << QSize(1014, 652)
                                   << QRect(0, 0, 1012, 724);
        QTest::newRow("hlpAdv") << 2 << u"hlpAdv"_s << u"Advanced Help"_s << QSize(865, 618)
                                << QRect(0, 0, 868, 619);
    }
    void layout() {
        QFETCH(int, which);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QSize, client);
        QFETCH(QRect, picture);
        // Indexed by the which column, so this order must match the rows' 0, 1 and 2.
        const std::array<void (*)(), 3> show = {help::showPlaylistHelp, help::showPlayerHelp,
                                                help::showAdvHelp};
        show[which]();
        QWidget* w = helpWindow(name);
        QVERIFY(w);
        // Each window's class name equals its object name, so every help window is its own class.
        QCOMPARE(QString::fromLatin1(w->metaObject()->className()), name);
        QCOMPARE(w->windowTitle(), caption);
        QVERIFY(w->isWindow());
        QVERIFY(!w->parentWidget());
        QCOMPARE(w->windowModality(), Qt::NonModal);
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(w->size(), client);
        QVERIFY(w->autoFillBackground());
        QCOMPARE(w->palette().color(QPalette::Window), QColor(Qt::white));
        // Exactly one scroll area, which holds the picture.
        QCOMPARE(w->findChildren<QAbstractScrollArea*>().size(), 1); // the picture scrolls on small screens
        // Resizable: the window is not held at its initial size.
        QVERIFY(w->minimumSize().width() < client.width() && w->maximumSize().width() > client.width());

        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The window starts where centredPosition puts a window of this size on the primary
        // screen's free area, the same function checked by centredOnTheScreen.
        QCOMPARE(w->pos(), help::centredPosition(client, screen));

        auto* box = w->findChild<QLabel*>(u"Picture1"_s);
        QVERIFY(box);
        QCOMPARE(box->geometry(), picture);
        QCOMPARE(box->frameShape(), QFrame::Panel);
        QCOMPARE(box->frameShadow(), QFrame::Sunken);
        QCOMPARE(box->lineWidth(), 2);
        QVERIFY(box->autoFillBackground());
        QCOMPARE(box->palette().color(QPalette::Window), QColor(Qt::white));
        QVERIFY(!box->hasScaledContents());
        // The pixmap is 4 pixels smaller than the box each way, room for the 2-pixel sunken frame
        // on both sides: the 868x619 box holds the 864x615 playlist picture, and 1012x724 holds
        // 1008x720.
        QCOMPARE(box->pixmap().size(), picture.size() - QSize(4, 4));
        // A ratio of 1.0 means the picture is shown at its own pixels, not scaled for a
        // high-density screen.
        QCOMPARE(box->pixmap().devicePixelRatio(), 1.0);
        QCOMPARE(box->contentsRect().size(), picture.size() - QSize(4, 4));

        // Enlarging or shrinking the window leaves the picture box as it is.
        w->resize(client + QSize(200, 150));
        // Processing events lets the resize and any relayout take effect before the box geometry
        // is read.
        QCoreApplication::processEvents();
        QCOMPARE(box->geometry(), picture);
        w->resize(client - QSize(300, 200));
        QCoreApplication::processEvents();
        QCOMPARE(box->geometry(), picture);
    }

    void centredOnTheScreen_data() {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("pos");
        // Centred: (1920 - 874) / 2 = 523 and (1080 - 624) / 2 = 228; on the second screen x is
        // 1920 + (1280 - 1014) / 2 = 2053 and y is 40 + (984 - 652) / 2 = 206.
        QTest::newRow("fits") << QSize(874, 624) << QRect(0, 0, 1920, 1080) << QPoint(523, 228);
        QTest::newRow("second screen") << QSize(1014, 652) << QRect(1920, 40, 1280, 984) << QPoint(2053, 206);
        // When the window is taller than the screen, y stays at the screen's top instead of going
        // negative, while x is still centred at 133.
        QTest::newRow("taller than the screen")
            << QSize(1014, 652) << QRect(0, 0, 1280, 600) << QPoint(133, 0);
        // Larger in both directions: the window sits at the screen's top-left corner, (0, 24).
        QTest::newRow("larger than the screen") << QSize(865, 618) << QRect(0, 24, 800, 576) << QPoint(0, 24);
    }
    void centredOnTheScreen() {
        QFETCH(QSize, window);
        QFETCH(QRect, screen);
        QFETCH(QPoint, pos);
        QCOMPARE(help::centredPosition(window, screen), pos);
    }

    void secondChoiceShowsTheSameWindow_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        // Each menu action's object name with the caption of the window it opens.
        QTest::newRow("mnuPlaylist") << u"mnuPlaylist"_s << u"Playlist Setup"_s;
        QTest::newRow("mnuPlayer") << u"mnuPlayer"_s << u"Player Operation"_s;
        QTest::newRow("mnuAdvanced") << u"mnuAdvanced"_s << u"Advanced Help"_s;
    }
    void secondChoiceShowsTheSameWindow() {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        frmMain main(nullptr, noVolumes);
        main.show();
        // toLatin1 because menuItem takes a C string.
        QAction* action = menuItem(main, item.toLatin1().constData());
        QVERIFY(action);
        action->trigger();
        QCOMPARE(visibleWindowsTitled(caption).size(), 1);
        // A QPointer reads null once the window is deleted, which the close below relies on.
        QPointer<QWidget> first = visibleWindowsTitled(caption).first();

        // Choosing the item again while minimised must restore the existing window, not open a
        // second one.
        first->showMinimized();
        action->trigger();
        // Pending deletions are flushed before counting so a window on its way out cannot be
        // counted.
        flushDeletes();
        QCOMPARE(visibleWindowsTitled(caption).size(), 1);
        QCOMPARE(visibleWindowsTitled(caption).first(), first.data());
        QVERIFY(!(first->windowState() & Qt::WindowMinimized));

        // Closing discards the window; the next choice makes a fresh one.
        first->close();
        flushDeletes();
        // Closing deleted the window, as its WA_DeleteOnClose attribute makes it.
        QVERIFY(first.isNull());
        QVERIFY(visibleWindowsTitled(caption).isEmpty());
        action->trigger();
        QCOMPARE(visibleWindowsTitled(caption).size(), 1);
        main.hide();
    }

    void f1OpensPlaylistSetup() {
        frmMain main(nullptr, noVolumes);
        main.show();
        // The key press must reach an active window for the F1 shortcut to trigger.
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_F1);
        QCOMPARE(visibleWindowsTitled(u"Playlist Setup"_s).size(), 1);
        main.hide();
    }

    void mainWindowRespondsWithAllHelpOpen() {
        TempCard card;
        QVERIFY(card.write(u"Song.mp3"_s, "ID3"));
        frmMain main(nullptr, noVolumes);
        main.show();
        // The card root is added to the drive box, selected and chosen in the session, so lstCard
        // lists the card's one song.
        main.drvCard->addItem(card.root());
        main.drvCard->setCurrentIndex(main.drvCard->count() - 1);
        main.session()->choose(card.root());
        QCOMPARE(rows(main.lstCard), 1);

        for (const char* item : {"mnuPlaylist", "mnuPlayer", "mnuAdvanced"}) {
            QAction* action = menuItem(main, item);
            QVERIFY(action);
            action->trigger();
        }
        for (const QString& caption : {u"Playlist Setup"_s, u"Player Operation"_s, u"Advanced Help"_s})
            QCOMPARE(visibleWindowsTitled(caption).size(), 1);
        // No modal widget is active, so the help windows cannot block input to the main window.
        QVERIFY(!QApplication::activeModalWidget());

        // The help windows came up last; clicks still reach the main window.
        ui::selectRow(main.lstCard, 0);
        QTest::mouseClick(main.cmdAdd, Qt::LeftButton);
        // The first click adds the selected card row; the row stays selected, so the second click
        // adds it again for two rows.
        QCOMPARE(rows(main.lstList), 1);
        QCOMPARE(textAt(main.lstList, 0), u"Song.mp3"_s);
        QTest::mouseClick(main.cmdAdd, Qt::LeftButton);
        QCOMPARE(rows(main.lstList), 2);
        // Its menus too.
        menuItem(main, "mnuPlayer")->trigger();
        QCOMPARE(visibleWindowsTitled(u"Player Operation"_s).size(), 1);
        main.hide();
    }

    void unloadClosesThemInOrder() {
        TempCard card;
        // Made with new because closing it here runs the unload, after which it is deleted by
        // hand.
        auto* main = new frmMain(nullptr, noVolumes);
        main->show();
        main->drvCard->addItem(card.root());
        main->drvCard->setCurrentIndex(main->drvCard->count() - 1);
        main->session()->choose(card.root());
        help::showPlaylistHelp();
        help::showAdvHelp();
        // Opened in the order playlist, advanced, player; the closing order checked below differs
        // from both this order and its reverse.
        help::showPlayerHelp();
        CloseRecorder recorder;
        for (const QString& name : {u"hlpPlaylist"_s, u"hlpPlayer"_s, u"hlpAdv"_s})
            helpWindow(name)->installEventFilter(&recorder);

        ModalWatcher watcher;
        main->close();
        flushDeletes();
        // Closing the main window closes the help windows in a fixed order: advanced, player,
        // playlist.
        QCOMPARE(recorder.order, QStringList({u"hlpAdv"_s, u"hlpPlayer"_s, u"hlpPlaylist"_s}));
        for (const QString& caption : {u"Playlist Setup"_s, u"Player Operation"_s, u"Advanced Help"_s})
            QVERIFY(visibleWindowsTitled(caption).isEmpty());
        // Deleted only after the checks, once the close has run.
        delete main;
    }

    // One rehearsal help, from the Help menu and from the rehearse window: the picture, the model's
    // notes and how the volume digit is heard.
    void rehearsalHelpFromMenuAndWindow() {
        // An empty card folder, which the rehearsal later reports as unreadable.
        TempCard card;
        frmMain main(nullptr, noVolumes);
        main.show();
        menuItem(main, "mnuRehearseHelp")->trigger();
        QWidget* help = helpWindow(u"hlpRehearse"_s);
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->windowTitle(), u"Rehearsal"_s);
        // The rehearsal picture is shown at its own 720x560 size, the same size the generator
        // writes.
        QCOMPARE(help->findChild<QLabel*>(u"Picture1"_s)->pixmap().size(), QSize(720, 560));
        const QString notes = help->findChild<QPlainTextEdit*>(u"txtNotes"_s)->toPlainText();
        QVERIFY(notes.startsWith(u"How this rehearsal models the device"_s));
        QVERIFY(notes.contains(u"gain d/9"_s));

        ModalWatcher watcher; // the rehearsal says the card cannot be read
        main.drvCard->setEditText(card.root());
        main.session()->choose(card.root());
        menuItem(main, "mnuRehearse")->trigger();
        QVERIFY(main.rehearseWindow());
        QTest::mouseClick(main.rehearseWindow()->findChild<QPushButton*>(u"cmdHelp"_s), Qt::LeftButton);
        // The rehearse window's Help button brings up the very window the menu opened, not a
        // second one.
        QCOMPARE(helpWindow(u"hlpRehearse"_s), help);
        QCOMPARE(visibleWindowsTitled(u"Rehearsal"_s).size(), 1);
        main.rehearseWindow()->close();
        main.hide();
    }

    // closeAll with nothing open, then with one window, then twice in a row; none of these may
    // fail, and the player window ends up gone.
    void closeAllWithNothingOpenIsHarmless() {
        help::closeAll();
        help::showPlayerHelp();
        help::closeAll();
        help::closeAll();
        flushDeletes();
        QVERIFY(visibleWindowsTitled(u"Player Operation"_s).isEmpty());
    }
};

QTEST_MAIN(TestHelpWindows)
#include "tst_help_windows.moc"
