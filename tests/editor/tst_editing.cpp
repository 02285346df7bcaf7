// Editing the playlist: undo and redo of every change, the unsaved marker, status lines, copy and
// paste of an entry's settings, drag and drop.

#include "advanced/frmApplyTo.h"
#include "card/card_files.h"
#include "editor/frmMain.h"
#include "editor/playlist_drop.h"
#include "help/help_windows.h"
#include "session/playlist_model.h"

#include <QPushButton> // before the watcher, which presses buttons

#include "tests/support/main_window_driver.h"
#include "tests/support/temp_card.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>
#include <QUndoStack>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The playlist's two views, names and advanced strings, compared as one value so that a mismatch
// in either one fails.
struct Lists {
    QStringList names, advs;
    friend bool operator==(const Lists&, const Lists&) = default;
};

// Renders both lists as "names | advs" for failure messages.
QString show(const Lists& l) {
    return l.names.join(u',') + u" | "_s + l.advs.join(u',');
}

} // namespace

class TestEditing : public QObject {
    Q_OBJECT

    std::unique_ptr<TempCard> m_card;
    std::unique_ptr<MainWindowDriver> m_win;

    frmMain& w() const { return *m_win->w; }
    // Read from the two list widgets, that is, from what the window shows.
    Lists lists() const { return {texts(w().lstList), texts(w().lstListAdv)}; }
    // The drop helper is looked up among the window's children.
    editor::PlaylistDrop* drop() const { return w().findChild<editor::PlaylistDrop*>(); }
    // Every entry's advanced string names its own entry: the two lists are in step.
    bool inStep() const {
        // True when both lists have the same length and trackNameOf each advanced string equals
        // the name in the same row. An empty playlist counts as in step.
        const Lists l = lists();
        if (l.names.size() != l.advs.size())
            return false;
        for (qsizetype i = 0; i < l.names.size(); ++i)
            if (card::trackNameOf(l.advs[i]) != l.names[i])
                return false;
        return true;
    }
    void key(QWidget* target, QKeySequence::StandardKey k) {
        // Uses only the first key combination of the platform's binding for the standard key.
        const QKeyCombination c = QKeySequence(k)[0];
        QTest::keyClick(target, c.key(), c.keyboardModifiers());
    }
    // One step of an edit sequence, as "verb argument argument".
    void act(const QString& step) {
        // Arguments are read with value(), so a missing one gives 0. An unknown verb fails the
        // test.
        const QStringList p = step.split(u' ');
        const QString& verb = p[0];
        auto arg = [&](int i) { return p.value(i).toInt(); };
        if (verb == u"add") {
            m_win->select("lstCard", arg(1));
            m_win->click(u"add"_s, "cmdAdd");
        } else if (verb == u"all") {
            m_win->click(u"all"_s, "cmdAddAll");
        } else if (verb == u"rm") {
            m_win->select("lstList", arg(1));
            m_win->click(u"rm"_s, "cmdRemove");
        } else if (verb == u"up" || verb == u"down") {
            m_win->select("lstList", arg(1));
            m_win->click(verb, verb == u"up" ? "cmdMoveUp" : "cmdMoveDown");
        } else if (verb == u"clear") {
            m_win->click(u"clear"_s, "cmdClear");
        } else if (verb == u"open") {
            m_win->click(u"open"_s, "cmdLoad");
        } else if (verb == u"adv") {
            // Reads the row's name first, then sets its advanced string directly on the model as
            // one undoable step labelled Advanced Settings.
            const QString name = textAt(w().lstList, arg(1));
            m_win->select("lstList", arg(1));
            QVERIFY(w().playlist()->setAdvStrings({arg(1)}, {name + u"1V3 P9"_s}, u"Advanced Settings"_s));
        } else if (verb == u"paste") {
            // The clipboard text holds settings without a track name, and it is pasted onto the
            // selected entry.
            QGuiApplication::clipboard()->setText(u"2V4 P1 3+2"_s);
            m_win->select("lstList", arg(1));
            key(w().lstList, QKeySequence::Paste);
        } else if (verb == u"drag") {
            // drag moves the selected playlist row to position arg(2); drop inserts the selected
            // library file at that position.
            m_win->select("lstList", arg(1));
            QVERIFY(drop()->dropAt(w().lstList, arg(2)));
        } else if (verb == u"drop") {
            m_win->select("lstCard", arg(1));
            QVERIFY(drop()->dropAt(w().lstCard, arg(2)));
        } else {
            QFAIL(qPrintable(u"unknown step "_s + step));
        }
    }

private slots:
    // Writes four tracks, with b.mp3 getting its own settings file. Playlist 1, "Show", holding
    // c.mp3 then b.mp3, is saved to the card. The undo stack is then cleared, so each test starts
    // with no history and nothing unsaved.
    void init() {
        m_card = std::make_unique<TempCard>();
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
            QVERIFY(m_card->write(QString::fromLatin1(name), "mp3"));
        QVERIFY(m_card->write(card::trackSettingsName(u"b.mp3"_s),
                              card::trackSettingsBytes(u"b.mp31V5 P10 1+20"_s)));
        m_win = std::make_unique<MainWindowDriver>(MainWindowDriver::Boxes::Recorded);
        m_win->chooseRoot(m_card->root());
        QCOMPARE(texts(w().lstCard), (QStringList{u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s, u"d.mp3"_s}));
        // Playlist 1 on the card: c, b.
        act(u"add 2"_s);
        act(u"add 1"_s);
        w().txtName->setText(u"Show"_s);
        // click returns the boxes seen; an empty list means saving asked nothing.
        QVERIFY(m_win->click(u"save"_s, "cmdSave").isEmpty());
        w().playlist()->stack()->clear();
        QVERIFY(m_win->seen.isEmpty());
    }
    void cleanup() {
        m_win.reset();
        m_card.reset();
    }

    // Each row gives a step list and the playlist names expected after it, starting from c, b.
    // Trace of "drag and drop": all gives c,b,a,b,c,d; drag 0 6 moves c to the end; drag 4 1 moves
    // d to row 1, giving b,d,a,b,c,c; drop 3 0 puts d first; drop 0 7 appends a.
    void sequences_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("names"); // the playlist after all steps
        QTest::newRow("add") << QStringList{u"add 0"_s, u"add 3"_s}
                             << QStringList{u"c.mp3"_s, u"b.mp3"_s, u"a.mp3"_s, u"d.mp3"_s};
        QTest::newRow("add all") << QStringList{u"all"_s} << QStringList{u"c.mp3"_s, u"b.mp3"_s, u"a.mp3"_s,
                                                                         u"b.mp3"_s, u"c.mp3"_s, u"d.mp3"_s};
        // Trace: all gives c,b,a,b,c,d; rm 0 gives b,a,b,c,d; up 3 gives b,a,c,b,d; down 0 gives
        // a,b,c,b,d; rm 4 drops d.
        QTest::newRow("remove and move")
            << QStringList{u"all"_s, u"rm 0"_s, u"up 3"_s, u"down 0"_s, u"rm 4"_s}
            << QStringList{u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s, u"b.mp3"_s};
        QTest::newRow("clear then add")
            << QStringList{u"clear"_s, u"add 3"_s, u"clear"_s, u"add 0"_s} << QStringList{u"a.mp3"_s};
        // Open reloads the saved c, b over the unsaved a, and then d is added.
        QTest::newRow("open replaces") << QStringList{u"clear"_s, u"add 0"_s, u"open"_s, u"add 3"_s}
                                       << QStringList{u"c.mp3"_s, u"b.mp3"_s, u"d.mp3"_s};
        QTest::newRow("settings") << QStringList{u"adv 1"_s, u"paste 0"_s, u"adv 0"_s}
                                  << QStringList{u"c.mp3"_s, u"b.mp3"_s};
        QTest::newRow("drag and drop")
            << QStringList{u"all"_s, u"drag 0 6"_s, u"drag 4 1"_s, u"drop 3 0"_s, u"drop 0 7"_s}
            << QStringList{u"d.mp3"_s, u"b.mp3"_s, u"d.mp3"_s, u"a.mp3"_s,
                           u"b.mp3"_s, u"c.mp3"_s, u"c.mp3"_s, u"a.mp3"_s};
    }
    // After each step the lists are recorded; undoing all of them passes back through every state
    // and redoing all passes forward again, the two lists in step throughout.
    void sequences() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, names);
        QUndoStack* stack = w().playlist()->stack();
        QList<Lists> states{lists()};
        for (const QString& step : steps) {
            act(step);
            QVERIFY2(inStep(), qPrintable(step + u": "_s + show(lists())));
            // The stack's index equals the number of states recorded so far only when each step
            // pushed exactly one command.
            QCOMPARE(stack->index(), states.size()); // one step each
            states.append(lists());
        }
        QCOMPARE(lists().names, names);
        // Undo runs from the state before the last step, at states.size() - 2, back to the
        // starting state.
        for (qsizetype i = states.size() - 2; i >= 0; --i) {
            w().mnuUndo->trigger();
            QVERIFY2(lists() == states[i], qPrintable(show(lists()) + u" != "_s + show(states[i])));
        }
        QVERIFY(!stack->canUndo());
        for (qsizetype i = 1; i < states.size(); ++i) {
            w().mnuRedo->trigger();
            QVERIFY2(lists() == states[i], qPrintable(show(lists()) + u" != "_s + show(states[i])));
        }
        // None of these steps may show a message box.
        QVERIFY2(m_win->seen.isEmpty(), qPrintable(m_win->report()));
    }

    // The Edit menu holds only Undo and Redo, and their texts name the command on the stack.
    // Ctrl+Z and Ctrl+Y on the playlist undo and redo the Remove: first 6 rows, then 5.
    void menuNamesTheStep() {
        auto* edit = w().findChild<QAction*>(u"mnuEdit"_s);
        QVERIFY(edit && edit->menu());
        QCOMPARE(edit->menu()->actions(), (QList<QAction*>{w().mnuUndo, w().mnuRedo}));
        QCOMPARE(w().mnuUndo->shortcut(), QKeySequence(u"Ctrl+Z"_s));
        QCOMPARE(w().mnuRedo->shortcuts(),
                 (QList<QKeySequence>{QKeySequence(u"Ctrl+Shift+Z"_s), QKeySequence(u"Ctrl+Y"_s)}));
        QVERIFY(!w().mnuUndo->isEnabled());
        act(u"all"_s);
        QCOMPARE(w().mnuUndo->text(), u"Undo Add All"_s);
        act(u"rm 0"_s);
        QTest::keyClick(w().lstList, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w().mnuRedo->text(), u"Redo Remove"_s);
        QCOMPARE(rows(w().lstList), 6);
        QTest::keyClick(w().lstList, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(rows(w().lstList), 5);
    }

    // Follows the unsaved marker and the status line through add, undo, save, clear, open and
    // delete. Undoing back to the saved contents hides the marker. Deleting asks once and leaves
    // the window's entries marked unsaved.
    void unsavedMarkerAndStatus() {
        auto* marker = m_win->get<QLabel>("lblUnsaved");
        QVERIFY(marker->isHidden());
        act(u"add 0"_s);
        QVERIFY(!marker->isHidden());
        QCOMPARE(marker->text(), u"● not saved"_s);
        w().mnuUndo->trigger();
        QVERIFY(marker->isHidden()); // back to what was saved
        act(u"add 3"_s);
        // Playlist 1 already exists, so saving asks once; answering Yes overwrites it with 3
        // entries.
        QVERIFY(m_win->click(u"save"_s, "cmdSave", QMessageBox::Yes).size() == 1); // overwrite question
        QVERIFY(marker->isHidden());
        QCOMPARE(w().statusBar()->currentMessage(), u"Playlist 1 \"Show\" saved to the card: 3 entries"_s);
        act(u"clear"_s);
        QVERIFY(!marker->isHidden());
        // Opening after clear asks nothing.
        QVERIFY(m_win->click(u"open"_s, "cmdLoad").isEmpty());
        QVERIFY(marker->isHidden());
        QCOMPARE(w().statusBar()->currentMessage(), u"Playlist 1 \"Show\" opened from the card: 3 entries"_s);
        QCOMPARE(w().windowTitle(), u"Veltrio Playlist Setup"_s);
        QCOMPARE(m_win->click(u"delete"_s, "cmdDelete", QMessageBox::Yes).size(), 1);
        QCOMPARE(w().statusBar()->currentMessage(), u"Playlist 1 deleted from the card"_s);
        QVERIFY(!marker->isHidden());
        QVERIFY(!m_card->exists(card::playlistFile(u"1"_s)));
        // Undo changes only the window: the card stays as it is.
        w().mnuUndo->trigger();
        QVERIFY(!m_card->exists(card::playlistFile(u"1"_s)));
    }

    // Copy on b.mp3 puts its settings on the clipboard without the track name. Paste onto c.mp3
    // prefixes c's name and counts as one step named Paste Settings. Text with no track settings
    // shows one Critical box and leaves both lists as they were.
    void copyAndPasteEntrySettings() {
        m_win->select("lstList", 1); // b.mp3
        QGuiApplication::clipboard()->clear();
        key(w().lstList, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"1V5 P10 1+20"_s);
        m_win->select("lstList", 0);
        key(w().lstList, QKeySequence::Paste);
        QCOMPARE(texts(w().lstListAdv), (QStringList{u"c.mp31V5 P10 1+20"_s, u"b.mp31V5 P10 1+20"_s}));
        QCOMPARE(w().mnuUndo->text(), u"Undo Paste Settings"_s);

        const Lists before = lists();
        QGuiApplication::clipboard()->setText(u"Dear all, see you at eight"_s);
        const QList<SeenBox> boxes =
            m_win->run(u"paste"_s, QMessageBox::Ok, [&] { key(w().lstList, QKeySequence::Paste); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
        QVERIFY(boxes[0].text.contains(u"no track settings"_s));
        QVERIFY(lists() == before);
    }

    void keyboard() {
        // The focused list shows a frame in the highlight colour; the others do not.
        w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w()));
        // A list counts as framed when three pixels of its grab all have the palette's highlight
        // colour: top-left, one in from the left at mid-height, and bottom-right.
        const auto framed = [](QWidget* list) {
            const QImage image = list->grab().toImage();
            const QRgb highlight = list->palette().color(QPalette::Highlight).rgb();
            const QPoint corners[] = {
                {0, 0}, {1, image.height() / 2}, {image.width() - 1, image.height() - 1}};
            return std::all_of(std::begin(corners), std::end(corners),
                               [&](QPoint p) { return image.pixel(p) == highlight; });
        };
        // lstCard gets focus last, so lstList is then checked as unframed.
        for (QWidget* list : {static_cast<QWidget*>(w().lstList), static_cast<QWidget*>(w().lstCard)}) {
            list->setFocus();
            QTRY_VERIFY(list->hasFocus());
            QVERIFY(framed(list));
        }
        QVERIFY(!framed(w().lstList));
        // So does a list in a window of its own.
        frmApplyTo applyTo(&w(), {u"a.mp3"_s});
        applyTo.show();
        applyTo.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&applyTo));
        QVERIFY(!framed(applyTo.lstApplyTo));
        applyTo.lstApplyTo->setFocus();
        QTRY_VERIFY(applyTo.lstApplyTo->hasFocus());
        QVERIFY(framed(applyTo.lstApplyTo));
        applyTo.close();
        // Enter presses the focused button.
        m_win->select("lstList", 0);
        w().cmdMoveDown->setFocus();
        // Return on the focused Move Down button moves c.mp3 below b.mp3.
        QTest::keyClick(w().cmdMoveDown, Qt::Key_Return);
        QCOMPARE(texts(w().lstList), (QStringList{u"b.mp3"_s, u"c.mp3"_s}));
        // Esc closes a help window; its picture scrolls, the editing keys are listed under it.
        help::showPlaylistHelp();
        QWidget* helpWindow = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == u"hlpPlaylist" && top->isVisible())
                helpWindow = top;
        QVERIFY(helpWindow);
        QPointer<QWidget> guard = helpWindow;
        auto* notes = helpWindow->findChild<QLabel*>(u"lblNotes"_s);
        QVERIFY(notes && notes->text().contains(u"Ctrl+Z"_s));
        QVERIFY(notes->text().contains(u"Card History"_s) && notes->text().contains(u"Back Up Card"_s));
        QVERIFY(helpWindow->findChild<QScrollArea*>());
        helpWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(helpWindow));
        QTest::keyClick(helpWindow, Qt::Key_Escape);
        QTRY_VERIFY(guard.isNull() || !guard->isVisible());
    }

    void dropPositions() {
        // Above the middle of a row goes before it, below after it; below the last row at the end.
        const QRect first = w().lstList->visualRect(w().lstList->model()->index(0, 0));
        QCOMPARE(drop()->dropRow(first.center() - QPoint(0, 2)), 0);
        QCOMPARE(drop()->dropRow(first.center() + QPoint(0, 2)), 1);
        QCOMPARE(drop()->dropRow(QPoint(5, w().lstList->viewport()->height() - 2)), 2);
        QVERIFY(w().lstList->dragEnabled());
        QCOMPARE(w().lstList->dragDropMode(), QAbstractItemView::InternalMove);
    }

    // A drop event as the view gets it: from the library (a copy), before the first row.
    void dropEventFromLibrary() {
        // Selects d.mp3 in the library, builds a drop that carries the list's first mime type with
        // no data, and sends it just inside row 0's top-left corner.
        m_win->select("lstCard", 3);
        // The list's own format; the list widget's mimeData() would keep a second copy for itself.
        QMimeData mime;
        mime.setData(w().lstCard->model()->mimeTypes().value(0), QByteArray());
        const QPoint at = w().lstList->visualRect(w().lstList->model()->index(0, 0)).topLeft() + QPoint(2, 1);
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w().lstList->viewport(), &event);
        // A drop event made by hand has no drag source: nothing may change.
        QCOMPARE(texts(w().lstList), (QStringList{u"c.mp3"_s, u"b.mp3"_s}));
        QVERIFY(inStep());
    }
};

QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
