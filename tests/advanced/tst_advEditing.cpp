// The advanced window's editing: settings as text (copy, paste, refused paste), applying them to
// other tracks, shifting every time, undo of those edits, arrow keys and Esc.

#include "advanced/adv_editing.h"
#include "advanced/frmAdv.h"
#include "advanced/frmApplyTo.h"
#include "advanced/settings_text.h"
#include "card/card_files.h"
#include "session/card_session.h"
#include "session/library_model.h"
#include "session/playlist_model.h"

#include <QPushButton> // before the watcher, which presses buttons

#include "tests/support/adv_opener.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/temp_card.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace {

// Looks a line edit up by its object name. A missing one stops the whole run with qFatal, because
// a renamed control means the test itself no longer fits the window.
QLineEdit* box(const frmAdv* w, const QString& name) {
    auto* b = w->findChild<QLineEdit*>(name);
    if (!b)
        qFatal("no box %s", qPrintable(name));
    return b;
}

void click(frmAdv* w, const char* name) {
    // QAbstractButton::click() emits clicked() at once, without waiting for an event loop. The
    // checks that follow each call therefore see what the press did.
    auto* b = w->findChild<QPushButton*>(QLatin1String(name));
    if (!b)
        qFatal("no button %s", name);
    b->click();
}

// Ticks these rows of the Apply to… list and presses Apply.
std::function<void(QWidget*)> tick(QList<int> rows) {
    // The lambda keeps its own copy of the rows. Any modal that is not the Apply to… chooser is
    // left alone. The "ticked" property makes a second call for the same chooser do nothing, so
    // the rows are ticked and Apply pressed only once.
    return [rows](QWidget* modal) {
        auto* chooser = qobject_cast<frmApplyTo*>(modal);
        if (!chooser || chooser->property("ticked").toBool())
            return;
        chooser->setProperty("ticked", true);
        // Rows are rows of the chooser's list and must exist when it opens.
        for (int r : rows)
            chooser->lstApplyTo->item(r)->setCheckState(Qt::Checked);
        chooser->cmdApply->click();
    };
}

} // namespace

// init gives each test a fresh temporary card and opener, and cleanup drops them both.
class TestAdvEditing : public QObject {
    Q_OBJECT

    std::unique_ptr<TempCard> m_card;
    std::unique_ptr<AdvOpener> m_o;

    void fillPlaylist(const QStringList& advStrings) {
        for (const QString& adv : advStrings) {
            // Each string becomes a new entry appended at the end, named by the track name read
            // from that string. Each insert is recorded under the undo text "Add".
            m_o->playlist()->insert(m_o->playlist()->count(), {card::trackNameOf(adv)}, {adv}, u"Add"_s);
        }
    }
    frmAdv* openEntry(int row) {
        // The row is selected before the window opens as a playlist entry (false: not a card
        // file), so the window has a selected entry to work against.
        m_o->select(row);
        return m_o->show(m_o->playlist()->advString(row), false);
    }

private slots:
    void init() {
        m_card = std::make_unique<TempCard>();
        m_o = std::make_unique<AdvOpener>();
        // A false result from choose is taken as success. The session must take the temporary card
        // as its root before any window opens.
        QVERIFY(!m_o->session.choose(m_card->root()));
    }
    void cleanup() {
        // Tear-down runs in the reverse order of init: the opener, with any window it shows, goes
        // before the temporary card.
        m_o->close();
        m_o.reset();
        m_card.reset();
    }

    void textRoundTrip_data() {
        // The expected text drops the track name and the space after it, and keeps any mode digit
        // right before "V". Times come in saved order: the second row's P10 moves after 1A0.
        QTest::addColumn<QString>("adv");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain mode") << u"a.mp3 V7 P5"_s << u"V7 P5"_s;
        QTest::newRow("mode and outputs") << u"a.mp36V5 P10 1A0 3+10 3-20"_s << u"6V5 1A0 P10 3+10 3-20"_s;
        QTest::newRow("nothing but volume") << u"a.mp32V3"_s << u"2V3"_s;
        QTest::newRow("all off") << u"a.mp3 V9 P0 8+3 1X5"_s << u"V9 P0 8+3 1X5"_s;
    }
    // Copy puts the text on the clipboard; Clear All and Paste bring every setting back.
    void textRoundTrip() {
        QFETCH(QString, adv);
        QFETCH(QString, text);
        // Opened as a card file (true).
        m_o->show(adv, true);
        frmAdv* w = m_o->adv();
        const card::TrackSettings before = w->settings();
        // A box where none belongs is answered and fails the test instead of waiting for ever.
        ModalWatcher watcher;
        click(w, "cmdCopySettings");
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        // After Clear All, plain mode and volume 1 are applied, so the paste has to restore mode
        // and volume as well as the times.
        click(w, "cmdClearAll");
        w->applySettings(card::readAdvString(u"a.mp3 V1"_s));
        click(w, "cmdPasteSettings");
        // Neither copy, clear nor paste showed a box.
        QCOMPARE(watcher.count(), 0);
        QCOMPARE(w->settings(), before);
        // Pasted into another track, the name stays that window's own.
        QCOMPARE(adv::readSettingsText(u"  "_s + text + u"\n"_s, u"other.mp3"_s)->trackName, u"other.mp3"_s);
    }

    // Times pasted out of order land in the boxes as saving the string and reading it back would
    // leave them, so a copy of the pasted settings reads back the same.
    void pastedTimesInSavedOrder() {
        m_o->show(u"a.mp3 V4"_s, true);
        frmAdv* w = m_o->adv();
        // The clipboard holds two pauses and two output 5 Off times, each pair out of time order.
        QGuiApplication::clipboard()->setText(u"V7 5-36 5-33 P20 P10"_s);
        click(w, "cmdPasteSettings");
        // Pauses 20 and 10 come back as P10 P20, and Off times 36 and 33 as 5-33 5-36. Each is
        // sorted by time, as a saved string holds them.
        QCOMPARE(w->settings(), card::readAdvString(u"a.mp3 V7 P10 P20 5-33 5-36"_s));
        click(w, "cmdCopySettings");
        // The copied text reads back to exactly the boxes' settings, so the sorted order survives
        // a second round trip.
        QCOMPARE(adv::readSettingsText(QGuiApplication::clipboard()->text(), u"a.mp3"_s), w->settings());
    }

    void refusedPaste_data() {
        QTest::addColumn<QString>("clip");
        QTest::newRow("mail text") << u"See you at eight"_s;
        // A null QString leaves an empty clipboard text.
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown command") << u"V7 P5 Q3"_s;
        QTest::newRow("output 9") << u"V7 9+3"_s;
        QTest::newRow("time not a number") << u"V7 P5x"_s;
        // Eleven pauses, against ten pause boxes.
        QTest::newRow("more pauses than boxes") << u"V7 P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 P11"_s;
        QTest::newRow("a time below 0, as Save refuses it") << u"V7 P-5"_s;
    }
    void refusedPaste() {
        QFETCH(QString, clip);
        ModalWatcher watcher;
        m_o->show(u"a.mp3 V4 P7"_s, true);
        frmAdv* w = m_o->adv();
        const card::TrackSettings before = w->settings();
        QGuiApplication::clipboard()->setText(clip);
        click(w, "cmdPasteSettings");
        // Every refused text gives exactly one Critical box and changes no setting.
        QCOMPARE(watcher.count(), 1);
        QCOMPARE(watcher.last().icon, QMessageBox::Critical);
        QCOMPARE(w->settings(), before);
        // A refused paste leaves nothing on the window's undo stack, so Ctrl+Z has no empty step
        // to take back.
        QVERIFY(!w->editing()->stack()->canUndo());
    }

    // One entry's name is so long that the settings would pass 79 characters there: it is named
    // and skipped, the others get the settings in one undoable step.
    void applyToPlaylist() {
        // The name has 50 x's plus ".mp3", 54 characters in all. The settings text "6V5 1A0 P10
        // 3+10 3-20 4+30" has 26, so that entry would hold 80 characters, one past 79. For "c.mp3"
        // the total is 5 + 26 = 31.
        const QString longName = QString(50, u'x') + u".mp3"_s;
        fillPlaylist({u"a.mp3 V7"_s, longName + u" V7"_s, u"c.mp3 V2 P1"_s, u"d.mp3 V7"_s});
        frmAdv* w = openEntry(0);
        // These settings are only applied, not saved. The expectations show Apply to… uses the
        // window's current settings, while entry 0 keeps its stored "a.mp3 V7".
        w->applySettings(card::readAdvString(u"a.mp36V5 P10 1A0 3+10 3-20 4+30"_s));
        ModalWatcher watcher;
        // The expected strings show chooser rows 1 and 2 to be the long-named entry and c.mp3.
        watcher.setOtherHandler(tick({1, 2}));
        click(w, "cmdApplyTo");
        QCOMPARE(watcher.count(), 1);
        QVERIFY(watcher.last().text.contains(longName));
        // c.mp3 gives up its own "2V2 P1" for the applied settings. The long-named entry and
        // entries 0 and 3 are unchanged.
        QCOMPARE(m_o->playlist()->advStrings(),
                 (QStringList{u"a.mp3 V7"_s, longName + u" V7"_s, u"c.mp36V5 1A0 P10 3+10 3-20 4+30"_s,
                              u"d.mp3 V7"_s}));
        QCOMPARE(m_o->playlist()->stack()->undoText(), u"Apply Settings"_s);
        // A single undo on the playlist's stack restores c.mp3, so the whole apply was one step.
        m_o->playlist()->stack()->undo();
        QCOMPARE(m_o->playlist()->advString(2), u"c.mp3 V2 P1"_s);
    }

    void applyToCardFiles() {
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
            QVERIFY(m_card->write(QString::fromLatin1(name), "mp3"));
        // The three card files are listed in the library. The files checked below show chooser
        // rows 1 and 2 to be b.mp3 and c.mp3.
        m_o->session.library()->setNames({u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s});
        m_o->show(u"a.mp31V3 P4"_s, true);
        frmAdv* w = m_o->adv();
        ModalWatcher watcher;
        watcher.setOtherHandler(tick({1, 2}));
        click(w, "cmdApplyTo");
        // Both settings strings are short, so no box appears.
        QCOMPARE(watcher.count(), 0);
        // Each ticked file gets the settings under its own name, in its own settings file on the
        // card.
        QCOMPARE(card::AdvStringCard(m_card->root(), u"b.mp3"_s).value, u"b.mp31V3 P4"_s);
        QCOMPARE(card::AdvStringCard(m_card->root(), u"c.mp3"_s).value, u"c.mp31V3 P4"_s);
        // The track the window shows gets no settings file. Only ticked files are written, and the
        // window itself was never saved.
        QVERIFY(!m_card->exists(card::trackSettingsName(u"a.mp3"_s)));
    }

    // A time going below 0 is refused, naming its box as users count slots; a shift that fits is
    // one undoable step, undone with Ctrl+Z in a box.
    void shiftTimes() {
        m_o->show(u"a.mp3 V7 P10 3+2 3-20"_s, true);
        frmAdv* w = m_o->adv();
        const card::TrackSettings before = w->settings();
        auto* shift = w->findChild<QSpinBox*>(u"txtShift"_s);
        QVERIFY(shift);
        // A shift of -3 would take P10 to 7, but the On time 2 of output 3 to -1.
        shift->setValue(-3);
        ModalWatcher watcher;
        click(w, "cmdShiftTimes");
        QCOMPARE(watcher.count(), 1);
        QCOMPARE(watcher.last().text, u"The times were not shifted.\nOutput 3, slot 1 (On): 2 seconds would "
                                      u"become -1, before the track "
                                      u"starts."_s);
        // The refused shift changed no box.
        QCOMPARE(w->settings(), before);
        // A shift of +5 gives 10→15, 2→7 and 20→25.
        shift->setValue(5);
        click(w, "cmdShiftTimes");
        QCOMPARE(box(w, u"txtPause_0"_s)->text(), u"15"_s);
        QCOMPARE(box(w, u"txtOutput3_0"_s)->text(), u"7"_s);
        QCOMPARE(box(w, u"txtOutput3_1"_s)->text(), u"25"_s);
        // Ctrl+Z typed into a line edit reaches the window's undo stack and takes back the whole
        // shift at once, all three boxes together.
        QTest::keyClick(box(w, u"txtPause_0"_s), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w->settings(), before);
        QTest::keyClick(box(w, u"txtPause_0"_s), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(box(w, u"txtPause_0"_s)->text(), u"15"_s);
    }

    // Clear All and typing are steps too: Ctrl+Z in another box takes them back, Ctrl+Y redoes.
    void clearAllAndTypingAreUndone() {
        // show returns the window it opened, the same one adv() gives.
        frmAdv* w = m_o->show(u"a.mp3 V7 P10 3+2"_s, true);
        const card::TrackSettings before = w->settings();
        click(w, "cmdClearAll");
        QCOMPARE(box(w, u"txtOutput3_0"_s)->text(), QString());
        // Ctrl+Z is pressed in txtPause_1, a box the clear never touched.
        QTest::keyClick(box(w, u"txtPause_1"_s), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w->settings(), before);
        QCOMPARE(box(w, u"txtOutput3_0"_s)->text(), u"2"_s);

        // Two keystrokes into the same box.
        QTest::keyClicks(box(w, u"txtOutputAll_0"_s), u"45"_s);
        QCOMPARE(w->settings().allOutputs[0], u"45"_s);
        QCOMPARE(w->editing()->stack()->undoText(), u"Typing"_s);
        // One undo empties the box of both characters: the typing was recorded as a single
        // "Typing" step.
        QTest::keyClick(box(w, u"txtPause_1"_s), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box(w, u"txtOutputAll_0"_s)->text(), QString());
        QCOMPARE(w->settings(), before);
        QTest::keyClick(box(w, u"txtPause_1"_s), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(box(w, u"txtOutputAll_0"_s)->text(), u"45"_s);
    }

    void shiftBounds_data() {
        QTest::addColumn<QString>("adv");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("refusal"); // empty: shifted
        // Both exactly 0 and exactly 32767 are allowed. One second beyond either end is refused.
        QTest::newRow("down to exactly 0") << u"a.mp3 V7 P5"_s << -5 << QString();
        QTest::newRow("one below 0") << u"a.mp3 V7 P5"_s << -6
                                     << u"Auto pause, slot 1: 5 seconds would become -1"_s;
        QTest::newRow("up to exactly 32767") << u"a.mp3 V7 P32760"_s << 7 << QString();
        QTest::newRow("one past 32767")
            << u"a.mp3 V7 P32760"_s << 8 << u"would become 32768, more than 32767"_s;
        QTest::newRow("the first bad box is named")
            << u"a.mp3 V7 P1 P30 3+2 1A3"_s << -4 << u"Auto pause, slot 1: 1 seconds would become -3"_s;
    }
    void shiftBounds() {
        QFETCH(QString, adv);
        QFETCH(int, seconds);
        QFETCH(QString, refusal);
        const card::TrackSettings settings = card::readAdvString(adv);
        const adv::Shifted shifted = adv::shiftTimes(settings, seconds);
        if (refusal.isEmpty()) {
            QCOMPARE(shifted.refusal, QString());
            // Only the first pause is checked on a shift that fits.
            QCOMPARE(shifted.settings.pauses[0].toInt(), settings.pauses[0].toInt() + seconds);
        } else {
            QVERIFY2(shifted.refusal.contains(refusal), qPrintable(shifted.refusal));
            QVERIFY2(shifted.refusal.count(u"would become"_s) == 1, qPrintable(shifted.refusal));
            // A refused shift returns the settings it was given.
            QCOMPARE(shifted.settings, settings);
        }
    }

    // The mode character before "V" is one the format has (none, 1, 2, 5, 6, 7); others are refused.
    void pastedModes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        for (const char* mode : {"", "1", "2", "5", "6", "7"})
            QTest::addRow("mode '%s'", mode) << QString::fromLatin1(mode) + u"V7 P5"_s << true;
        // Modes the format lacks are refused, and so are two characters before "V".
        for (const char* mode : {"0", "3", "4", "8", "9", "A", "11"})
            QTest::addRow("mode '%s'", mode) << QString::fromLatin1(mode) + u"V7 P5"_s << false;
    }
    void pastedModes() {
        QFETCH(QString, text);
        QFETCH(bool, read);
        QCOMPARE(adv::readSettingsText(text, u"a.mp3"_s).has_value(), read);
    }

    void arrowKeys_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        // Down from pause slot 3 lands on slot 3 of output 1, because the pause row and the grid
        // share their columns.
        QTest::newRow("down from pauses") << u"txtPause_3"_s << 0 << int(Qt::Key_Down) << u"txtOutput1_3"_s;
        QTest::newRow("down to ALL") << u"txtOutput8_9"_s << 0 << int(Qt::Key_Down) << u"txtOutputAll_9"_s;
        QTest::newRow("up") << u"txtOutput4_2"_s << 0 << int(Qt::Key_Up) << u"txtOutput3_2"_s;
        QTest::newRow("up at the top stays") << u"txtPause_0"_s << 0 << int(Qt::Key_Up) << u"txtPause_0"_s;
        QTest::newRow("right at the end") << u"txtPause_3"_s << 2 << int(Qt::Key_Right) << u"txtPause_4"_s;
        QTest::newRow("right inside the text")
            << u"txtPause_3"_s << 1 << int(Qt::Key_Right) << u"txtPause_3"_s;
        QTest::newRow("left at the start")
            << u"txtOutput2_5"_s << 0 << int(Qt::Key_Left) << u"txtOutput2_4"_s;
        QTest::newRow("left inside the text")
            << u"txtOutput2_5"_s << 2 << int(Qt::Key_Left) << u"txtOutput2_5"_s;
    }
    void arrowKeys() {
        QFETCH(QString, from);
        QFETCH(int, cursor);
        QFETCH(int, key);
        QFETCH(QString, to);
        m_o->show(u"a.mp3 V7"_s, true);
        frmAdv* w = m_o->adv();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QLineEdit* start = box(w, from);
        // "12" gives the box two characters, so cursor positions 0, 1 and 2 are its start, inside
        // and end.
        start->setText(u"12"_s);
        start->setFocus();
        start->setCursorPosition(cursor);
        // Left and Right leave the box only at the start or end of the text. Inside the text they
        // only move the cursor.
        QTest::keyClick(start, Qt::Key(key));
        // QTRY_COMPARE polls, so a focus move made later through the event loop is still seen.
        QTRY_COMPARE(QApplication::focusWidget(), box(w, to));
    }

    void escapeIsCancel() {
        fillPlaylist({u"a.mp3 V7"_s});
        frmAdv* w = openEntry(0);
        // The QPointer clears when the window is deleted. That happens through the event loop,
        // hence QTRY_VERIFY below.
        QPointer<frmAdv> window = w;
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClicks(box(w, u"txtPause_0"_s), u"5"_s);
        // Esc pressed in a box closes the window as Cancel does. The typed 5 never reaches the
        // entry.
        QTest::keyClick(box(w, u"txtPause_0"_s), Qt::Key_Escape);
        QTRY_VERIFY(window.isNull());
        QCOMPARE(m_o->playlist()->advString(0), u"a.mp3 V7"_s);
    }

    void enterPressesFocusedButton() {
        m_o->show(u"a.mp3 V4 P7"_s, true);
        frmAdv* w = m_o->adv();
        auto* clearAll = w->findChild<QPushButton*>(u"cmdClearAll"_s);
        clearAll->setFocus();
        // Return on a focused button presses it, so Clear All empties the boxes.
        QTest::keyClick(clearAll, Qt::Key_Return);
        QCOMPARE(box(w, u"txtPause_0"_s)->text(), QString());
    }
};

// QTEST_MAIN builds a main with a QApplication, which the windows and the clipboard need.
QTEST_MAIN(TestAdvEditing)
#include "tst_advEditing.moc"
