// The advanced settings window, driven through its control names over a card session.

#include "advanced/frmAdv.h"
#include "card/card_files.h"
#include "ui/program.h"

#include <QPushButton> // before the watcher, which presses buttons

#include "session/card_session.h"
#include "session/library_model.h"
#include "session/playlist_model.h"
#include "tests/support/adv_opener.h"
#include "tests/support/card_snapshot.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/temp_card.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using ui::programTitle;

namespace {

// W picks the class findChild must match. A null window gives null, since tests pass
// QPointer<frmAdv> values that may already be cleared.
template <typename W = QWidget> W* child(const frmAdv* w, const QString& name) {
    return w ? w->findChild<W*>(name) : nullptr;
}

QLineEdit* box(const frmAdv* w, const QString& name) {
    return child<QLineEdit>(w, name);
}

QString boxText(const frmAdv* w, const QString& name) {
    const QLineEdit* b = box(w, name);
    // A missing box yields a marker holding its name rather than a crash, so a failing QCOMPARE
    // shows which box was missing.
    return b ? b->text() : u"<no box %1>"_s.arg(name);
}

// The names of all 100 time boxes in tab order: pause row, grid rows 1..8, then ALL.
QStringList timeBoxNames() {
    // 10 pause boxes, 8 × 10 grid boxes and 10 ALL boxes make 100.
    // enterDoesNotSaveAndTabRunsRowByRow compares tab order against this list, so its order
    // counts.
    QStringList names;
    for (int i = 0; i < 10; ++i)
        names << u"txtPause_%1"_s.arg(i);
    for (int d = 1; d <= 8; ++d)
        for (int i = 0; i < 10; ++i)
            names << u"txtOutput%1_%2"_s.arg(d).arg(i);
    for (int i = 0; i < 10; ++i)
        names << u"txtOutputAll_%1"_s.arg(i);
    return names;
}

// The non-empty boxes as "name=text".
QStringList filledBoxes(const frmAdv* w) {
    QStringList filled;
    // Names come out in timeBoxNames order. Callers that compare contents regardless of order sort
    // both sides first.
    for (const QString& name : timeBoxNames())
        if (const QString text = boxText(w, name); !text.isEmpty())
            filled << name + u'=' + text;
    return filled;
}

// A missing control is a broken test, not a finding: stop at once.
void type(frmAdv* w, const QString& name, const QString& text) {
    QLineEdit* b = box(w, name);
    if (!b)
        qFatal("no box %s", qPrintable(name));
    // clear() first, so the text replaces what was there. keyClicks sends real key events, so the
    // window reacts as to typing, length line included.
    b->clear();
    QTest::keyClicks(b, text);
}

void click(frmAdv* w, const QString& name) {
    // QAbstractButton covers push, radio and check buttons, and all three kinds are clicked by
    // name here.
    auto* b = child<QAbstractButton>(w, name);
    if (!b)
        qFatal("no button %s", qPrintable(name));
    b->click();
}

// A saved or cancelled window is gone at once and deleted soon after.
[[nodiscard]] bool discarded(const AdvOpener& opener, QPointer<frmAdv> window) {
    // The opener must drop the window at once. The deletion itself is waited for with qWaitFor,
    // which runs the event loop until the QPointer clears or the default timeout passes.
    return !opener.adv() && QTest::qWaitFor([&] { return window.isNull(); });
}

} // namespace

// Each test runs against a fresh temporary card chosen as the session's root in init.
class TestFrmAdv : public QObject {
    Q_OBJECT

    std::unique_ptr<TempCard> m_card;
    std::unique_ptr<AdvOpener> m_o;

    QString root() const { return m_card->root(); }
    // bCard true opens the window for a card file, false for a playlist entry, as isForCard
    // reports below.
    frmAdv* openFor(const QString& adv, bool bCard) { return m_o->show(adv, bCard); }
    frmAdv* openCardFile(const QString& mp3Name) {
        // Reads the track's stored settings from the card. When the read is not ok the result is
        // nullptr, which the callers' QVERIFY(w) catches.
        const auto adv = card::AdvStringCard(root(), mp3Name);
        return adv.ok() ? openFor(adv.value, true) : nullptr;
    }
    void fillPlaylist(const QStringList& names, const QStringList& advStrings) {
        // The whole playlist is replaced in one step recorded under "Clear".
        m_o->playlist()->replaceAll(names, advStrings, u"Clear"_s);
    }

private slots:
    void init() {
        m_card = std::make_unique<TempCard>();
        // A false result from choose is success, and the session then reports the card's root
        // unchanged.
        QVERIFY(m_card->isValid());
        m_o = std::make_unique<AdvOpener>();
        QVERIFY(!m_o->session.choose(root()));
        QCOMPARE(m_o->session.root(), root());
    }
    void cleanup() {
        m_o->close();
        m_o.reset();
        m_card.reset();
    }

    void controlsAndDefaults() {
        frmAdv* w = openFor(u"Name.mp3 V7"_s, true);
        QVERIFY(w);
        QCOMPARE(w->objectName(), u"frmAdv"_s);
        QCOMPARE(w->windowTitle(), u"Advanced Settings Form"_s);
        QVERIFY(w->isWindow());
        QVERIFY(w->isVisible());
        // Non-modal with delete-on-close: closing destroys the window, which discarded() depends
        // on.
        QCOMPARE(w->windowModality(), Qt::NonModal);
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));

        // "&&" in a caption is Qt's escaped ampersand, shown as one "&". "/\\" and "\\/" are the
        // two volume buttons' arrow faces, written with escaped backslashes.
        const QList<std::pair<QString, QString>> captions = {
            {u"lblName"_s, u"Name.mp3"_s},
            {u"txtVol"_s, u"7"_s},
            {u"cmdVolUp"_s, u"/\\"_s},
            {u"cmdVolDown"_s, u"\\/"_s},
            {u"Label1"_s, u"Auto Pause"_s},
            {u"Label2"_s, u"Remote Fade"_s},
            {u"optNorm"_s, u"Fade && Que Next"_s},
            {u"opt1"_s, u"Fade - Que - Play Next"_s},
            {u"opt2"_s, u"No Fade - Que && Play Next"_s},
            {u"chkPlayNext"_s, u"Auto Play Next Track"_s},
            {u"Label3"_s, u"Outputs"_s},
            {u"cmdSave"_s, u"Save Settings"_s},
            {u"cmdClearAll"_s, u"Clear All"_s},
            {u"cmdCancel"_s, u"Cancel"_s},
            {u"lblOut_0"_s, u"1"_s},
            {u"lblOut_7"_s, u"8"_s},
            {u"lblOut_8"_s, u"ALL"_s},
            {u"Label4_0"_s, u"On"_s},
            {u"Label4_9"_s, u"Off"_s},
        };
        // Reading the "text" property works alike for labels, line edits and buttons.
        for (const auto& [name, caption] : captions) {
            QWidget* c = child(w, name);
            QVERIFY2(c, qPrintable(name));
            QCOMPARE(c->property("text").toString(), caption);
        }
        for (int i = 0; i < 4; ++i)
            QVERIFY(child<QFrame>(w, u"Frame%1"_s.arg(i + 1)));
        // Frame1 holds the pause row, Frame2 the grid and the ALL row, Frame3 the option buttons
        // and Frame4 the play-next box.
        QVERIFY(child(w, u"Frame1"_s)->isAncestorOf(box(w, u"txtPause_9"_s)));
        QVERIFY(child(w, u"Frame2"_s)->isAncestorOf(box(w, u"txtOutput8_9"_s)));
        QVERIFY(child(w, u"Frame2"_s)->isAncestorOf(box(w, u"txtOutputAll_0"_s)));
        QVERIFY(child(w, u"Frame3"_s)->isAncestorOf(child(w, u"opt2"_s)));
        QVERIFY(child(w, u"Frame4"_s)->isAncestorOf(child(w, u"chkPlayNext"_s)));

        QVERIFY(child<QRadioButton>(w, u"optNorm"_s)->isChecked());
        QVERIFY(!child<QCheckBox>(w, u"chkPlayNext"_s)->isChecked());
        auto* vol = box(w, u"txtVol"_s);
        // The volume box is read-only, so only the two buttons change it.
        QVERIFY(vol->isReadOnly());
        QCOMPARE(vol->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        for (const QString& name : timeBoxNames()) {
            QLineEdit* b = box(w, name);
            QVERIFY2(b, qPrintable(name));
            QVERIFY(b->text().isEmpty());
            QCOMPARE(b->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
            // No validator, so any text can be typed. slotThatIsNoNumberRefusesTheSave shows bad
            // times are refused at Save instead.
            QVERIFY(!b->validator());
        }
        // The grid is reachable by output and slot, and reading fills those very boxes.
        QCOMPARE(w->outputBox(3, 5), box(w, u"txtOutput3_5"_s));
        // The slot reference reaches the same ALL box as its name.
        QCOMPARE(w->box({card::SlotRef::AllOutputs, 0, 4}), box(w, u"txtOutputAll_4"_s));

        // Even columns are On slots captioned in green, odd ones Off slots in red, as Label4_0 and
        // Label4_9 read above.
        for (int i = 0; i < 10; ++i) {
            const QColor color = child(w, u"Label4_%1"_s.arg(i))->palette().color(QPalette::WindowText);
            if (i % 2 == 0)
                QVERIFY2(color.green() > 100 && color.red() < 60, qPrintable(color.name()));
            else
                QVERIFY2(color.red() > 150 && color.green() < 60, qPrintable(color.name()));
        }
        // The window it opened beside stays usable.
        QVERIFY(m_o->opener.isEnabled());
    }

    void arrangementAndFaces() {
        frmAdv* w = openFor(u"Name.mp3 V7"_s, true);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto at = [w](const QString& name) { return child(w, name)->mapTo(w, QPoint(0, 0)); };
        // The checks pin the layout top to bottom: name, pause row, options, grid, ALL row, length
        // line, buttons.
        QVERIFY(at(u"lblName"_s).y() < at(u"txtPause_0"_s).y());
        QVERIFY(at(u"txtPause_0"_s).y() < at(u"optNorm"_s).y());
        QVERIFY(at(u"optNorm"_s).x() < at(u"opt1"_s).x());
        QVERIFY(at(u"opt2"_s).x() < at(u"chkPlayNext"_s).x());
        QVERIFY(at(u"optNorm"_s).y() < at(u"txtOutput1_0"_s).y());
        QVERIFY(at(u"txtOutput8_0"_s).y() < at(u"txtOutputAll_0"_s).y());
        QVERIFY(at(u"txtOutputAll_0"_s).y() < at(u"lblLength"_s).y());
        QVERIFY(at(u"lblLength"_s).y() < at(u"cmdSave"_s).y());
        QVERIFY(at(u"cmdSave"_s).x() < at(u"cmdClearAll"_s).x());
        QVERIFY(at(u"cmdClearAll"_s).x() < at(u"cmdCancel"_s).x());
        QVERIFY(at(u"cmdVolUp"_s).y() < at(u"cmdVolDown"_s).y());
        QVERIFY(at(u"txtVol"_s).x() < at(u"cmdVolUp"_s).x());
        QVERIFY(at(u"txtVol"_s).x() > at(u"lblName"_s).x());
        // The pause row's boxes stand over the grid's columns.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(at(u"txtPause_%1"_s.arg(i)).x(), at(u"txtOutput1_%1"_s.arg(i)).x());

        // The faces: mostly green and mostly red pixels at the buttons' left padding.
        auto face = [w](const QString& name) {
            QWidget* b = child(w, name);
            const QImage image = b->grab().toImage();
            // The sample is taken 6 logical pixels in, scaled by the device pixel ratio so it
            // lands on the same spot on high-density screens, at half the button's height.
            return image.pixelColor(6 * image.devicePixelRatio(), image.height() / 2);
        };
        const QColor save = face(u"cmdSave"_s);
        const QColor cancel = face(u"cmdCancel"_s);
        // Save has to be green by a margin of 50 over red and blue, Cancel red by 80 over green
        // and blue.
        QVERIFY2(save.green() > save.red() + 50 && save.green() > save.blue() + 50, qPrintable(save.name()));
        QVERIFY2(cancel.red() > cancel.green() + 80 && cancel.red() > cancel.blue() + 80,
                 qPrintable(cancel.name()));
    }

    void saveCardFileWithoutSettingsAtOnce() {
        QVERIFY(m_card->write(u"Name.mp3"_s, "ID3"_ba));
        QPointer<frmAdv> w = openCardFile(u"Name.mp3"_s);
        QVERIFY(w);
        QCOMPARE(w->isForCard(), true);
        QCOMPARE(child<QLabel>(w, u"lblName"_s)->text(), u"Name.mp3"_s);
        // A card file without a settings file opens with every time box empty.
        QVERIFY(filledBoxes(w).isEmpty());
        ModalWatcher boxes;
        click(w, u"cmdSave"_s);
        QCOMPARE(boxes.count(), 0);
        // The settings file takes the track's name with ".adv". It holds only the name and the
        // default volume 7, ends in CRLF, and leaves the mp3 as written.
        QCOMPARE(m_card->read(u"Name.adv"_s), "Name.mp3 V7\r\n"_ba);
        QCOMPARE(m_card->read(u"Name.mp3"_s), "ID3"_ba);
        QVERIFY(discarded(*m_o, w));
    }

    void workedExampleTypedIntoBoxes() {
        QVERIFY(m_card->write(u"Intro.mp3"_s, "ID3"_ba));
        QPointer<frmAdv> w = openCardFile(u"Intro.mp3"_s);
        QVERIFY(w);
        type(w, u"txtPause_0"_s, u"30"_s);
        type(w, u"txtPause_1"_s, u"10"_s);
        type(w, u"txtOutputAll_0"_s, u"0"_s);
        type(w, u"txtOutputAll_1"_s, u"60"_s);
        type(w, u"txtOutput3_0"_s, u"10"_s);
        type(w, u"txtOutput3_1"_s, u"20"_s);
        type(w, u"txtOutput3_2"_s, u"45"_s);
        // opt1 together with Auto Play Next is written as mode 6, and two Down clicks take the
        // volume from 7 to 5.
        click(w, u"opt1"_s);
        click(w, u"chkPlayNext"_s);
        click(w, u"cmdVolDown"_s);
        click(w, u"cmdVolDown"_s);
        QCOMPARE(boxText(w, u"txtVol"_s), u"5"_s);
        // "Intro.mp36V5" has 12 characters, and " 1A0 P10 3+10 3-20 P30 3+45 1X60" adds
        // 4+4+5+5+4+5+5 = 32, making 44.
        QCOMPARE(child<QLabel>(w, u"lblLength"_s)->text(), u"44 of 79 characters"_s);
        ModalWatcher boxes;
        click(w, u"cmdSave"_s);
        QCOMPARE(boxes.count(), 0);
        // Times are written sorted: 0, 10, 10, 20, 30, 45, 60, with the pause before output 3 at
        // 10. ALL slot 0 (On) writes 1A and slot 1 (Off) 1X. Output 3 slots 0 and 2 are On (+),
        // slot 1 Off (-).
        QCOMPARE(m_card->read(u"Intro.adv"_s), "Intro.mp36V5 1A0 P10 3+10 3-20 P30 3+45 1X60\r\n"_ba);
        QVERIFY(discarded(*m_o, w));
    }

    void reopenShowsTimesResorted() {
        QVERIFY(m_card->write(u"Song.mp3"_s, "ID3"_ba));
        frmAdv* w = openCardFile(u"Song.mp3"_s);
        // The boxes are typed out of order and with gaps: pause slots 1 and 6, output 2 slots 1, 5
        // and 8, ALL slot 4.
        type(w, u"txtPause_0"_s, u"40"_s);
        type(w, u"txtPause_5"_s, u"12"_s);
        type(w, u"txtOutput2_4"_s, u"9"_s);
        type(w, u"txtOutput2_0"_s, u"10"_s);
        type(w, u"txtOutput2_7"_s, u"15"_s);
        type(w, u"txtOutputAll_3"_s, u"7"_s);
        click(w, u"opt2"_s);
        click(w, u"cmdSave"_s);
        // opt2 without Auto Play Next is mode 2. The times are sorted 7, 9, 10, 12, 15, 40.
        QCOMPARE(m_card->read(u"Song.adv"_s), "Song.mp32V7 1X7 2+9 2+10 P12 2-15 P40\r\n"_ba);

        // Reopening reads the saved file back into the boxes.
        w = openCardFile(u"Song.mp3"_s);
        QVERIFY(w);
        // Reading back puts an output's nth On time in box 2n and its nth Off time in box 2n+1, in
        // time order. So output 2's On times 9 and 10 take boxes 0 and 2 and its Off 15 box 1.
        // Pauses fill from box 0, and ALL's Off 7 takes box 1.
        const QStringList expected = {u"txtPause_0=12"_s,   u"txtPause_1=40"_s,   u"txtOutput2_0=9"_s,
                                      u"txtOutput2_1=15"_s, u"txtOutput2_2=10"_s, u"txtOutputAll_1=7"_s};
        QStringList filled = filledBoxes(w);
        filled.sort();
        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(filled, sorted);
        QVERIFY(child<QRadioButton>(w, u"opt2"_s)->isChecked());
        QVERIFY(!child<QCheckBox>(w, u"chkPlayNext"_s)->isChecked());
    }

    void playlistEntrySave_data() {
        QTest::addColumn<int>("selectAtSave"); // -1: nothing selected any more
        QTest::newRow("the entry it was opened for") << 2;
        QTest::newRow("another entry of the same file selected meanwhile") << 0;
        QTest::newRow("an entry of another file selected meanwhile") << 1;
        QTest::newRow("no entry selected") << -1;
    }
    void playlistEntrySave() {
        QFETCH(int, selectAtSave);
        QVERIFY(m_card->write(u"Song.mp3"_s, "ID3"_ba));
        QVERIFY(m_card->write(u"Other.mp3"_s, "ID3"_ba));
        // The card holds its own Song.adv with other settings. The checks at the end show a
        // playlist save leaves the card alone.
        QVERIFY(m_card->write(u"Song.adv"_s, "Song.mp31V2 P1\r\n"_ba));
        const Snapshot cardBefore = snapshot(root());
        const QStringList names = {u"Song.mp3"_s, u"Other.mp3"_s, u"Song.mp3"_s};
        // Entries 0 and 2 hold the same file with different settings, and the window opens for
        // entry 2.
        const QStringList advBefore = {u"Song.mp3 V7"_s, u"Other.mp3 V3"_s, u"Song.mp35V4 P9"_s};
        fillPlaylist(names, advBefore);
        m_o->select(2);

        QPointer<frmAdv> w = openFor(m_o->playlist()->advString(2), false);
        QVERIFY(w);
        QCOMPARE(w->isForCard(), false);
        QCOMPARE(boxText(w, u"txtVol"_s), u"4"_s);
        QVERIFY(child<QCheckBox>(w, u"chkPlayNext"_s)->isChecked());
        QCOMPARE(boxText(w, u"txtPause_0"_s), u"9"_s);
        type(w, u"txtPause_1"_s, u"20"_s);

        // The selection changes after the window opened and before Save.
        m_o->select(selectAtSave);
        ModalWatcher boxes;
        click(w, u"cmdSave"_s);

        QStringList advAfter = advBefore;
        // With an entry of another file selected, the save is refused and the window stays with
        // the typed text.
        if (selectAtSave == 1) {
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().icon, QMessageBox::Critical);
            QCOMPARE(boxes.last().text,
                     u"The track settings could not be saved.\nThese settings are for \"Song.mp3\", but the "
                     u"selected playlist entry holds \"Other.mp3\".\nSelect the entry these settings are "
                     u"for, then click \"Save Settings\" again."_s);
            QCOMPARE(m_o->adv(), w.data());
            QCOMPARE(boxText(w, u"txtPause_1"_s), u"20"_s);
        } else if (selectAtSave < 0) {
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().icon, QMessageBox::Critical);
            QCOMPARE(boxes.last().title, programTitle());
            QVERIFY2(boxes.last().text.contains(u"No playlist entry is selected"_s),
                     qPrintable(boxes.last().text));
            QCOMPARE(m_o->adv(), w.data());
            QVERIFY(w->isVisible());
            QCOMPARE(boxText(w, u"txtPause_1"_s), u"20"_s);
        } else {
            QCOMPARE(boxes.count(), 0);
            // An entry of the same file takes the settings, and it is the selected one: entry 0
            // when selected, not entry 2 the window came from. The string is entry 2's "5V4 P9"
            // plus the typed pause 20.
            advAfter[selectAtSave] = u"Song.mp35V4 P9 P20"_s;
            QVERIFY(discarded(*m_o, w));
        }
        QCOMPARE(m_o->playlist()->advStrings(), advAfter);
        QCOMPARE(m_o->playlist()->names(), names);
        // In every case the card stays as it was and the names keep their order.
        QCOMPARE(snapshot(root()), cardBefore);
    }

    // The entry is held by its id: moved meanwhile, it still takes the settings; removed, nothing does.
    void playlistEntryFollowedById_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("advAfter"); // empty: refused
        QTest::newRow("moved to the top")
            << u"move"_s << QStringList{u"Song.mp3 V7 P20"_s, u"A.mp3 V7"_s, u"B.mp3 V7"_s};
        QTest::newRow("removed") << u"remove"_s << QStringList{};
    }
    void playlistEntryFollowedById() {
        QFETCH(QString, change);
        QFETCH(QStringList, advAfter);
        // Three entries, with the window opened for Song.mp3 at row 2.
        fillPlaylist({u"A.mp3"_s, u"B.mp3"_s, u"Song.mp3"_s},
                     {u"A.mp3 V7"_s, u"B.mp3 V7"_s, u"Song.mp3 V7"_s});
        m_o->select(2);
        QPointer<frmAdv> w = openFor(u"Song.mp3 V7"_s, false);
        type(w, u"txtPause_0"_s, u"20"_s);
        // Between typing and Save, the entry is either moved to row 0 under "Move Up" or removed.
        if (change == u"move"_s)
            m_o->playlist()->move(2, 0, u"Move Up"_s);
        else
            m_o->playlist()->remove(2, u"Remove"_s);
        const QStringList advBefore = m_o->playlist()->advStrings();
        ModalWatcher boxes;
        click(w, u"cmdSave"_s);
        // A removed entry refuses the save with the same message as no selection, and the playlist
        // and window stay as they were.
        if (advAfter.isEmpty()) {
            QCOMPARE(boxes.count(), 1);
            QVERIFY2(boxes.last().text.contains(u"No playlist entry is selected"_s),
                     qPrintable(boxes.last().text));
            QCOMPARE(m_o->playlist()->advStrings(), advBefore);
            QCOMPARE(m_o->adv(), w.data());
            return;
        }
        QCOMPARE(boxes.count(), 0);
        // The moved entry takes the typed pause at its new row 0.
        QCOMPARE(m_o->playlist()->advStrings(), advAfter);
        QVERIFY(discarded(*m_o, w));
    }

    // The device reads "a.mp3.mp3" as "a.mp3": settings saved for it would reach another track.
    void innerMp3NameRefusesTheSave_data() {
        QTest::addColumn<bool>("bCard");
        QTest::addColumn<bool>("otherExists"); // "a.mp3" is on the card too
        QTest::newRow("card file") << true << false;
        QTest::newRow("card file, a.mp3 there too") << true << true;
        QTest::newRow("playlist entry") << false << false;
        QTest::newRow("playlist entry, a.mp3 there too") << false << true;
    }
    void innerMp3NameRefusesTheSave() {
        QFETCH(bool, bCard);
        QFETCH(bool, otherExists);
        QVERIFY(m_card->write(u"a.mp3.mp3"_s, "ID3"_ba));
        if (otherExists)
            QVERIFY(m_card->write(u"a.mp3"_s, "ID3"_ba));
        // The snapshot is taken after listing, so the library file it writes is already part of
        // "before".
        QVERIFY(!m_o->session.listLibrary()); // lists the card and writes its library file
        const Snapshot cardBefore = snapshot(root());
        const QStringList advBefore = {u"a.mp3.mp3 V7"_s};
        fillPlaylist({u"a.mp3.mp3"_s}, advBefore);
        const QStringList listed = bCard ? m_o->session.library()->names() : m_o->playlist()->names();
        // The file is listed once, under its full name.
        QCOMPARE(listed.count(u"a.mp3.mp3"_s), 1);
        // As the main window opens it: for the file as listed.
        m_o->select(bCard ? -1 : 0);
        const auto adv = bCard ? card::AdvStringCard(root(), u"a.mp3.mp3"_s).value : advBefore[0];
        // The third argument is the name as listed.
        QPointer<frmAdv> w = m_o->show(adv, bCard, u"a.mp3.mp3"_s);
        QVERIFY(w);
        type(w, u"txtPause_0"_s, u"5"_s);
        ModalWatcher boxes;
        click(w, u"cmdSave"_s);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(boxes.last().text,
                 u"The track settings could not be saved.\nThe player reads the name of the card file "
                 u"\"a.mp3.mp3\" as \"a.mp3\", so these settings would reach another track.\nRename the file "
                 u"so that \".mp3\" appears only at the end of its name."_s);
        QCOMPARE(m_o->adv(), w.data());
        QCOMPARE(m_o->playlist()->advStrings(), advBefore);
        // The window is closed before the card is compared, so closing must write nothing either.
        m_o->close();
        QCOMPARE(snapshot(root()), cardBefore);
    }

    void tooLongRefusedThenStoredOnce_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("length");
        // " V7" + ten " P1000" + " 1A100" add 73 characters to the name.
        QTest::newRow("79 characters are stored") << u"Longer.mp3"_s << 79;
        QTest::newRow("80 characters are refused") << u"Longest.mp3"_s << 80;
    }
    void tooLongRefusedThenStoredOnce() {
        QFETCH(QString, name);
        QFETCH(int, length);
        QVERIFY(m_card->write(name, "ID3"_ba));
        QPointer<frmAdv> w = openCardFile(name);
        QVERIFY(w);
        for (int i = 0; i < 10; ++i)
            type(w, u"txtPause_%1"_s.arg(i), u"1000"_s);
        type(w, u"txtOutputAll_0"_s, u"100"_s);
        // The name is followed by " V7 1A100" (9 characters) and ten " P1000" (6 each): 10 + 9 +
        // 60 = 79 for "Longer.mp3", and 80 for "Longest.mp3". The ALL On at 100 sorts before the
        // pauses at 1000.
        const QString composed = name + u" V7 1A100"_s + QString(u" P1000"_s).repeated(10);
        QCOMPARE(composed.size(), length);
        auto* lengthLine = child<QLabel>(w, u"lblLength"_s);
        QCOMPARE(lengthLine->text(), u"%1 of 79 characters"_s.arg(length));
        // The line turns exactly 0xC0,0,0 red only past 79.
        const bool red = lengthLine->palette().color(QPalette::WindowText) == QColor(0xC0, 0, 0);
        QCOMPARE(red, length > 79);

        const QString settingsFile = card::trackSettingsName(name);
        ModalWatcher boxes;
        click(w, u"cmdSave"_s);
        if (length <= 79) {
            QCOMPARE(boxes.count(), 0);
            QCOMPARE(m_card->read(settingsFile), composed.toLatin1() + "\r\n");
            QVERIFY(discarded(*m_o, w));
            return;
        }
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(boxes.last().title, programTitle());
        // The message is compared exactly: CRLF breaks, with the composed string last.
        QCOMPARE(boxes.last().text, u"Too many times!\r\n80 charachters out of 79!\r\n"_s + composed);
        QVERIFY(!m_card->exists(settingsFile));
        QCOMPARE(m_o->adv(), w.data());
        // The refused save keeps all 11 filled boxes.
        QCOMPARE(filledBoxes(w).size(), 11);

        // Emptying one pause box drops " P1000", 6 characters, so 80 − 6 = 74.
        type(w, u"txtPause_3"_s, QString());
        QCOMPARE(lengthLine->text(), u"74 of 79 characters"_s);
        QVERIFY(lengthLine->palette().color(QPalette::WindowText) != QColor(0xC0, 0, 0));
        click(w, u"cmdSave"_s);
        // The count stays at 1: the second save shows no box.
        QCOMPARE(boxes.count(), 1);
        const QString stored = name + u" V7 1A100"_s + QString(u" P1000"_s).repeated(9);
        QCOMPARE(m_card->read(settingsFile), stored.toLatin1() + "\r\n");
        QVERIFY(discarded(*m_o, w));
    }

    void secondClickReplacesTheShownTrack() {
        // Mode 7 is opt2 with Auto Play Next.
        QPointer<frmAdv> first = openFor(u"First.mp37V3 P5 2+8 1X9"_s, false);
        QVERIFY(first);
        QVERIFY(child<QCheckBox>(first, u"chkPlayNext"_s)->isChecked());
        QVERIFY(child<QRadioButton>(first, u"opt2"_s)->isChecked());
        type(first, u"txtOutput5_5"_s, u"77"_s); // unsaved: lost on re-preparing

        frmAdv* second = openFor(u"Second.mp3 V8"_s, true);
        // A second open reuses the same window rather than making a new one.
        QCOMPARE(second, first.data());
        QCOMPARE(second->isForCard(), true);
        QCOMPARE(child<QLabel>(second, u"lblName"_s)->text(), u"Second.mp3"_s);
        QVERIFY(!child<QCheckBox>(second, u"chkPlayNext"_s)->isChecked());
        QVERIFY(child<QRadioButton>(second, u"optNorm"_s)->isChecked());
        QCOMPARE(boxText(second, u"txtVol"_s), u"8"_s);
        QVERIFY(filledBoxes(second).isEmpty());

        // Mode 6 is opt1 with Auto Play Next. The window goes back to playlist kind with volume 0
        // and only pause box 0 filled.
        openFor(u"Third.mp36V0 P1"_s, false);
        QCOMPARE(second->isForCard(), false);
        QVERIFY(child<QCheckBox>(second, u"chkPlayNext"_s)->isChecked());
        QVERIFY(child<QRadioButton>(second, u"opt1"_s)->isChecked());
        QCOMPARE(boxText(second, u"txtVol"_s), u"0"_s);
        QCOMPARE(filledBoxes(second), QStringList{u"txtPause_0=1"_s});
    }

    void volumeWrapsAround_data() {
        QTest::addColumn<QString>("adv");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");
        // The volume steps run modulo 10.
        QTest::newRow("up from 9 wraps to 0") << u"A.mp3 V9"_s << u"cmdVolUp"_s << u"0"_s;
        QTest::newRow("down from 0 wraps to 9") << u"A.mp3 V0"_s << u"cmdVolDown"_s << u"9"_s;
        QTest::newRow("up from 0") << u"A.mp3 V0"_s << u"cmdVolUp"_s << u"1"_s;
        QTest::newRow("up from 5") << u"A.mp3 V5"_s << u"cmdVolUp"_s << u"6"_s;
        QTest::newRow("down from 5") << u"A.mp3 V5"_s << u"cmdVolDown"_s << u"4"_s;
        QTest::newRow("down from 9") << u"A.mp3 V9"_s << u"cmdVolDown"_s << u"8"_s;
        // A letter counts as 0, so Up gives 1 and Down wraps to 9.
        QTest::newRow("a letter counts as 0, up") << u"A.mp3 Vx"_s << u"cmdVolUp"_s << u"1"_s;
        QTest::newRow("a letter counts as 0, down") << u"A.mp3 Vx"_s << u"cmdVolDown"_s << u"9"_s;
    }
    void volumeWrapsAround() {
        QFETCH(QString, adv);
        QFETCH(QString, button);
        QFETCH(QString, expected);
        frmAdv* w = openFor(adv, false);
        click(w, button);
        QCOMPARE(boxText(w, u"txtVol"_s), expected);
    }

    void leavingStoresNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("bCard");
        for (const bool bCard : {true, false}) {
            const char* kind = bCard ? "card file" : "playlist entry";
            QTest::addRow("Cancel, %s", kind) << u"cancel"_s << bCard;
            QTest::addRow("title-bar close, %s", kind) << u"close"_s << bCard;
        }
    }
    void leavingStoresNothing() {
        QFETCH(QString, how);
        QFETCH(bool, bCard);
        QVERIFY(m_card->write(u"Song.mp3"_s, "ID3"_ba));
        // The card's Song.adv ("1V2 P1") differs from the entry's "5V4 P9", so each kind opens
        // from its own source.
        QVERIFY(m_card->write(u"Song.adv"_s, "Song.mp31V2 P1\r\n"_ba));
        fillPlaylist({u"Song.mp3"_s}, {u"Song.mp35V4 P9"_s});
        m_o->select(0);
        const Snapshot cardBefore = snapshot(root());
        QPointer<frmAdv> w = bCard ? openCardFile(u"Song.mp3"_s) : openFor(u"Song.mp35V4 P9"_s, false);
        QVERIFY(w);
        type(w, u"txtPause_1"_s, u"30"_s);
        // A typed pause and a volume step are both left unsaved.
        click(w, u"cmdVolUp"_s);
        if (how == u"cancel"_s)
            click(w, u"cmdCancel"_s);
        else
            w->close();
        QVERIFY(discarded(*m_o, w));
        QCOMPARE(m_o->playlist()->advStrings(), QStringList{u"Song.mp35V4 P9"_s});
        // Only Song.adv is compared.
        QCOMPARE(snapshot(root()).value(u"Song.adv"_s), cardBefore.value(u"Song.adv"_s));

        // The next opening builds a fresh window from the stored settings.
        frmAdv* again = openFor(u"Song.mp35V4 P9"_s, false);
        // The deleted window's typed 30 and volume 5 are gone from the new one.
        QVERIFY(again);
        QCOMPARE(boxText(again, u"txtPause_1"_s), QString());
        QCOMPARE(boxText(again, u"txtVol"_s), u"4"_s);
    }

    void clearAllKeepsModeAndVolume() {
        QVERIFY(m_card->write(u"Song.mp3"_s, "ID3"_ba));
        QVERIFY(m_card->write(u"Song.adv"_s, "Song.mp37V3 P5 1A6 4-9 8+12\r\n"_ba));
        QPointer<frmAdv> w = openCardFile(u"Song.mp3"_s);
        // The four filled boxes are P5, 1A6, 4-9 and 8+12.
        QCOMPARE(filledBoxes(w).size(), 4);
        click(w, u"cmdClearAll"_s);
        QVERIFY(filledBoxes(w).isEmpty());
        QCOMPARE(child<QLabel>(w, u"lblName"_s)->text(), u"Song.mp3"_s);
        QVERIFY(child<QRadioButton>(w, u"opt2"_s)->isChecked());
        QVERIFY(child<QCheckBox>(w, u"chkPlayNext"_s)->isChecked());
        QCOMPARE(boxText(w, u"txtVol"_s), u"3"_s);
        // "Song.mp37V3" has 11 characters.
        QCOMPARE(child<QLabel>(w, u"lblLength"_s)->text(), u"11 of 79 characters"_s);
        // Clear All alone writes nothing. The Save that follows stores only mode and volume.
        QCOMPARE(m_card->read(u"Song.adv"_s), "Song.mp37V3 P5 1A6 4-9 8+12\r\n"_ba);
        click(w, u"cmdSave"_s);
        QCOMPARE(m_card->read(u"Song.adv"_s), "Song.mp37V3\r\n"_ba);
        QVERIFY(discarded(*m_o, w));
    }

    void slotThatIsNoNumberRefusesTheSave_data() {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Messages count slots from 1 and take On or Off from the box index: txtOutput3_5 is slot
        // 6 (Off), txtOutput2_0 slot 1 (On). A sign or a value past 32767 is out of range; other
        // text is not a number.
        QTest::newRow("letter O for zero") << u"txtOutput3_5"_s << u"1O"_s
                                           << u"Output 3, slot 6 (Off): \"1O\" is not a number of seconds."_s;
        QTest::newRow("space inside")
            << u"txtPause_1"_s << u"1 2"_s << u"Auto pause, slot 2: \"1 2\" is not a number of seconds."_s;
        QTest::newRow("out of range") << u"txtOutputAll_0"_s << u"40000"_s
                                      << u"ALL, slot 1 (On): \"40000\" is out of range (0 to 32767)."_s;
        QTest::newRow("negative") << u"txtOutput2_0"_s << u"-5"_s
                                  << u"Output 2, slot 1 (On): \"-5\" is out of range (0 to 32767)."_s;
        QTest::newRow("fraction") << u"txtOutput8_9"_s << u"2.5"_s
                                  << u"Output 8, slot 10 (Off): \"2.5\" is not a number of seconds."_s;
        QTest::newRow("tags typed") << u"txtPause_2"_s << u"<b>5</b>"_s
                                    << u"Auto pause, slot 3: \"<b>5</b>\" is not a number of seconds."_s;
    }
    void slotThatIsNoNumberRefusesTheSave() {
        QFETCH(QString, boxName);
        QFETCH(QString, text);
        QFETCH(QString, message);
        QVERIFY(m_card->write(u"Song.mp3"_s, "ID3"_ba));
        // The stored pause 3 is retyped as 4 before the bad box.
        QVERIFY(m_card->write(u"Song.adv"_s, "Song.mp3 V7 P3\r\n"_ba));
        QPointer<frmAdv> w = openCardFile(u"Song.mp3"_s);
        QVERIFY(QTest::qWaitForWindowActive(w));
        type(w, u"txtPause_0"_s, u"4"_s);
        // The length line expects "Song.mp3 V7" (11) + " P4" (3) + a space + "P" or a
        // two-character output prefix + the text as typed. For "1O" in txtOutput3_5 that is 11 + 3
        // + 1 + 2 + 2 = 19.
        type(w, boxName, text);
        // Focus is moved away, so the last check proves the refusal puts focus back on the bad
        // box.
        child(w, u"txtPause_0"_s)->setFocus();
        // The length line already counts the box as typed.
        QCOMPARE(child<QLabel>(w, u"lblLength"_s)->text(),
                 u"%1 of 79 characters"_s.arg(11 + 3 + 1 + (boxName.startsWith(u"txtPause"_s) ? 1 : 2) +
                                              text.size()));

        ModalWatcher boxes;
        click(w, u"cmdSave"_s);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(boxes.last().title, programTitle());
        QCOMPARE(boxes.last().text, message);
        QCOMPARE(boxes.last().textFormat, Qt::PlainText); // typed tags show as typed
        QCOMPARE(m_card->read(u"Song.adv"_s), "Song.mp3 V7 P3\r\n"_ba);
        QCOMPARE(m_o->adv(), w.data());
        // The bad text stays in its box.
        QCOMPARE(boxText(w, boxName), text);
        QTRY_COMPARE(QApplication::focusWidget(), child(w, boxName));
    }

    void lengthLineFollowsEveryChange() {
        frmAdv* w = openFor(u"Name.mp3 V7"_s, false);
        auto* line = child<QLabel>(w, u"lblLength"_s);
        // "Name.mp3 V7" has 11 characters.
        QCOMPARE(line->text(), u"11 of 79 characters"_s);
        type(w, u"txtPause_0"_s, u"30"_s);
        // " P30" adds 4, giving 15.
        QCOMPARE(line->text(), u"15 of 79 characters"_s);
        type(w, u"txtOutput8_9"_s, u"120"_s);
        // Slot 10 is Off, so " 8-120" adds 6, giving 21.
        QCOMPARE(line->text(), u"21 of 79 characters"_s);
        click(w, u"cmdVolUp"_s); // 7 -> 8: one digit either way
        click(w, u"opt1"_s);
        // The mode digit takes the place of the space before "V", so opt1 leaves the count at 21.
        QCOMPARE(line->text(), u"21 of 79 characters"_s);
        QCOMPARE(box(w, u"txtVol"_s)->text(), u"8"_s);
        click(w, u"cmdClearAll"_s);
        QCOMPARE(line->text(), u"11 of 79 characters"_s);
        // The reused window's line follows the new track: "A.mp3 V7 P1 P2" has 14 characters.
        openFor(u"A.mp3 V7 P1 P2"_s, false);
        QCOMPARE(line->text(), u"14 of 79 characters"_s);
    }

    void enterDoesNotSaveAndTabRunsRowByRow() {
        QVERIFY(m_card->write(u"Song.mp3"_s, "ID3"_ba));
        QPointer<frmAdv> w = openCardFile(u"Song.mp3"_s);
        QVERIFY(QTest::qWaitForWindowActive(w));
        // No button is default or auto-default, so Return in a box has no button to press.
        for (const char* name : {"cmdSave", "cmdClearAll", "cmdCancel", "cmdVolUp", "cmdVolDown"}) {
            auto* b = child<QPushButton>(w, QLatin1String(name));
            QVERIFY(!b->isDefault() && !b->autoDefault());
        }
        QLineEdit* first = box(w, u"txtPause_0"_s);
        first->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), first);
        QTest::keyClicks(first, u"5"_s);
        // Both Return and the keypad Enter are tried.
        QTest::keyClick(first, Qt::Key_Return);
        QTest::keyClick(first, Qt::Key_Enter);
        QVERIFY(w && w->isVisible());
        // No settings file appears after either key.
        QVERIFY(!m_card->exists(u"Song.adv"_s));

        QStringList visited{first->objectName()};
        // 99 Tab presses from the first box walk the pause row, then each output row, then ALL, in
        // the order timeBoxNames lists.
        for (int i = 1; i < 100; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, timeBoxNames());
    }

    void cardWriteFailureKeepsTheWindow_data() {
        QTest::addColumn<QString>("cardRoot"); // relative to the temp card; "" keeps the card
        QTest::addColumn<QString>("pathInMessage");
        QTest::newRow("settings name taken by a folder") << QString() << u"Song.adv"_s;
        QTest::newRow("card gone") << u"gone/"_s << u"gone"_s;
    }
    void cardWriteFailureKeepsTheWindow() {
        QFETCH(QString, cardRoot);
        QFETCH(QString, pathInMessage);
        QVERIFY(m_card->write(u"Song.mp3"_s, "ID3"_ba));
        // A folder named Song.adv stands where the settings file would be written.
        QVERIFY(m_card->mkdir(u"Song.adv"_s));
        QPointer<frmAdv> w = openFor(u"Song.mp3 V7"_s, true);
        type(w, u"txtPause_0"_s, u"12"_s);
        // For "card gone", the session moves to a folder that does not exist, after the window
        // opened.
        if (!cardRoot.isEmpty())
            m_o->session.choose(m_card->path(cardRoot));
        const Snapshot before = snapshot(root());
        ModalWatcher boxes;
        click(w, u"cmdSave"_s);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, QMessageBox::Critical);
        // The message names the path that could not be written.
        QVERIFY2(boxes.last().text.contains(pathInMessage), qPrintable(boxes.last().text));
        QCOMPARE(m_o->adv(), w.data());
        QCOMPARE(boxText(w, u"txtPause_0"_s), u"12"_s);
        QCOMPARE(snapshot(root()), before);
        // Saving does not create the missing folder.
        QVERIFY(!QFileInfo::exists(m_card->path(u"gone"_s)));
    }

    void trackNameNeverLeavesTheCard_data() {
        QTest::addColumn<QString>("adv");
        QTest::newRow("parent folder") << u"../x.mp3 V7"_s;
        QTest::newRow("parent folder, backslash") << u"..\\x.mp3 V7"_s;
        QTest::newRow("sub folder") << u"sub/x.mp3 V7"_s;
        QTest::newRow("absolute") << u"/tmp/x.mp3 V7"_s;
        QTest::newRow("no lower-case .mp3: the track itself") << u"Track.MP3"_s;
    }
    void trackNameNeverLeavesTheCard() {
        QFETCH(QString, adv);
        // The card's root is card/ inside the temporary root. The snapshot of the temporary root
        // therefore also covers what a name with ".." could reach.
        QVERIFY(m_card->mkdir(u"card/sub"_s));
        QVERIFY(m_card->write(u"card/Track.MP3"_s, "ID3 music"_ba));
        QVERIFY(!m_o->session.choose(m_card->path(u"card/"_s)));
        const Snapshot before = snapshot(root());
        // Each name points outside the card, into a subfolder, or has no lower-case ".mp3"; every
        // save is refused with one Critical box.
        QPointer<frmAdv> w = openFor(adv, true);
        ModalWatcher boxes;
        click(w, u"cmdSave"_s);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, QMessageBox::Critical);
        QCOMPARE(m_o->adv(), w.data());
        QCOMPARE(snapshot(root()), before);
        // The absolute name leaves no .adv under /tmp.
        QVERIFY(!QFileInfo::exists(u"/tmp/x.adv"_s));
    }

    void cardSaveUsesTheDriveShownAtSave() {
        TempCard other;
        QVERIFY(m_card->write(u"Song.mp3"_s, "ID3"_ba));
        QVERIFY(other.write(u"Song.mp3"_s, "ID3"_ba)); // a card without the track refuses the save
        QPointer<frmAdv> w = openCardFile(u"Song.mp3"_s);
        // The session moves to the other card after the window opened.
        QVERIFY(!m_o->session.choose(other.root()));
        click(w, u"cmdSave"_s);
        // The save goes to the card chosen at the time of Save, not the one the window opened
        // from.
        QCOMPARE(other.read(u"Song.adv"_s), "Song.mp3 V7\r\n"_ba);
        QVERIFY(!m_card->exists(u"Song.adv"_s));
    }
};

QTEST_MAIN(TestFrmAdv)
#include "tst_frmAdv.moc"
