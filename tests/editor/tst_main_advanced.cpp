// The main window's side of the advanced window: its buttons open it for the selected card file
// or playlist entry, Save reaches the entry shown, and closing the main window stores nothing.

#include "advanced/frmAdv.h"
#include "card/card_files.h"
#include "editor/frmMain.h"

#include <QPushButton> // before the watcher, which presses buttons

#include "session/playlist_model.h"
#include "tests/support/card_snapshot.h"
#include "tests/support/main_window_driver.h"
#include "tests/support/temp_card.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Drives the main window's two advanced buttons against a temporary card and checks what the
// advanced window shows and stores. Each test gets a fresh card and main window from init, and
// cleanup closes any advanced window before destroying the main window and then the card. The
// helpers find the advanced window's children by object name: boxText and filledBoxes read its
// boxes, type and click act on them, and a missing box or button stops the run at once. The window
// is reached through advWindow(), which is null when no advanced window is open.
template <typename W = QWidget> W* child(const frmAdv* w, const QString& name) {
    return w ? w->findChild<W*>(name) : nullptr;
}

// A missing box yields text that names it, so the comparison fails showing that name instead of
// dereferencing null.
QString boxText(const frmAdv* w, const QString& name) {
    const auto* b = child<QLineEdit>(w, name);
    return b ? b->text() : u"<no box %1>"_s.arg(name);
}

// The non-empty time boxes as "name=text".
QStringList filledBoxes(const frmAdv* w) {
    QStringList filled;
    // Only pause and output boxes count, and empty ones are left out, so a comparison lists just
    // the values the window filled in.
    for (const QLineEdit* b : w->findChildren<QLineEdit*>())
        if (b->objectName().startsWith(u"txtPause_"_s) || b->objectName().startsWith(u"txtOutput"_s))
            if (!b->text().isEmpty())
                filled << b->objectName() + u'=' + b->text();
    return filled;
}

void type(frmAdv* w, const QString& name, const QString& text) {
    auto* b = child<QLineEdit>(w, name);
    if (!b)
        qFatal("no box %s", qPrintable(name));
    // Cleared first so the typed text replaces what the window loaded; the key clicks go through
    // the box's editing as a user's typing would.
    b->clear();
    QTest::keyClicks(b, text);
}

void click(frmAdv* w, const QString& name) {
    auto* b = child<QAbstractButton>(w, name);
    if (!b)
        qFatal("no button %s", qPrintable(name));
    b->click();
}

} // namespace

class TestMainAdvanced : public QObject {
    Q_OBJECT

    std::unique_ptr<TempCard> m_card;
    std::unique_ptr<frmMain> m_main;

    QString root() const { return m_card->root(); }
    void fillPlaylist(const QStringList& names, const QStringList& advStrings) {
        m_main->playlist()->replaceAll(names, advStrings, u"Clear"_s);
    }

private slots:
    void init() {
        m_card = std::make_unique<TempCard>();
        QVERIFY(m_card->isValid());
        m_main = std::make_unique<frmMain>(nullptr, noVolumes);
        putRoot(*m_main, root());
    }
    void cleanup() {
        m_main->closeAdvanced();
        m_main.reset();
        m_card.reset();
    }

    void advancedButtonsOfTheMainWindow() {
        QVERIFY(m_card->write(u"Song.mp3"_s, "ID3"_ba));
        QVERIFY(m_card->write(u"Song.adv"_s, "Song.mp36V5 P3\r\n"_ba));
        QVERIFY(m_card->write(u"Other.mp3"_s, "ID3"_ba));
        m_main->BrowseFiles();
        // Listed in sorted order, so row 1 below is Song.mp3.
        QCOMPARE(texts(m_main->lstCard), (QStringList{u"Other.mp3"_s, u"Song.mp3"_s}));

        // Nothing selected: nothing opens.
        ui::selectRow(m_main->lstCard, -1);
        ui::selectRow(m_main->lstList, -1);
        m_main->cmdCardAdvanced->click();
        m_main->cmdListAdanced->click();
        QVERIFY(!m_main->advWindow());

        ui::selectRow(m_main->lstCard, 1);
        m_main->cmdCardAdvanced->click();
        frmAdv* w = m_main->advWindow();
        QVERIFY(w && w->isVisible());
        QVERIFY(w->isForCard());
        QCOMPARE(child<QLabel>(w, u"lblName"_s)->text(), u"Song.mp3"_s);
        QCOMPARE(boxText(w, u"txtVol"_s), u"5"_s);
        // The settings stored in Song.adv are expected to show as volume 5 and a first pause of 3,
        // with no other time box filled.
        QCOMPARE(filledBoxes(w), QStringList{u"txtPause_0=3"_s});

        fillPlaylist({u"Other.mp3"_s, u"Song.mp3"_s}, {u"Other.mp32V1 4+8"_s, u"Song.mp3 V7"_s});
        ui::selectRow(m_main->lstList, 0);
        m_main->cmdListAdanced->click();
        // The playlist button reuses the window already open and switches it to the playlist
        // entry.
        QCOMPARE(m_main->advWindow(), w);
        QVERIFY(!w->isForCard());
        QCOMPARE(child<QLabel>(w, u"lblName"_s)->text(), u"Other.mp3"_s);
        QCOMPARE(filledBoxes(w), QStringList{u"txtOutput4_0=8"_s});
        type(w, u"txtOutput4_1"_s, u"9"_s);
        click(w, u"cmdSave"_s);
        // Typing 9 into txtOutput4_1 and saving appends " 4-9" to row 0's string; the other
        // entry's string is untouched.
        QCOMPARE(texts(m_main->lstListAdv), (QStringList{u"Other.mp32V1 4+8 4-9"_s, u"Song.mp3 V7"_s}));
    }

    void mainWindowClosingStoresNothing_data() {
        QTest::addColumn<bool>("bCard");
        QTest::newRow("card file") << true;
        QTest::newRow("playlist entry") << false;
    }
    void mainWindowClosingStoresNothing() {
        QFETCH(bool, bCard);
        QVERIFY(m_card->write(u"Song.mp3"_s, "ID3"_ba));
        QVERIFY(m_card->write(u"Song.adv"_s, "Song.mp31V2 P1\r\n"_ba));
        m_main->BrowseFiles();
        fillPlaylist({u"Song.mp3"_s}, {u"Song.mp35V4 P9"_s});
        ui::selectRow(m_main->lstCard, 0);
        ui::selectRow(m_main->lstList, 0);
        // Taken before the window opens, so any write caused by the edits below would show as a
        // change in Song.adv.
        const Snapshot cardBefore = snapshot(root());
        (bCard ? m_main->cmdCardAdvanced : m_main->cmdListAdanced)->click();
        // A QPointer turns null once the window is deleted, which the check after the close polls
        // for.
        QPointer<frmAdv> w = m_main->advWindow();
        QVERIFY(w);
        type(w, u"txtPause_1"_s, u"30"_s);
        // Two unsaved edits, a pause and a volume step, that closing the main window must drop.
        click(w, u"cmdVolUp"_s);
        m_main->close();
        QVERIFY(!m_main->advWindow());
        QTRY_VERIFY(w.isNull());
        QCOMPARE(texts(m_main->lstListAdv), QStringList{u"Song.mp35V4 P9"_s});
        QCOMPARE(snapshot(root()).value(u"Song.adv"_s), cardBefore.value(u"Song.adv"_s));
    }
};

QTEST_MAIN(TestMainAdvanced)
#include "tst_main_advanced.moc"
