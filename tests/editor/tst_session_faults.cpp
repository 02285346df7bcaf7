// The main window over the card session, each case a fault the windows had while their controls
// were the only copy of the state: check jumps by the file's entries, a typed but unchosen folder,
// Check Card and Rehearse telling which version they read, undo of Open.

#include "check/findings.h"
#include "editor/frmCheck.h"
#include "editor/frmMain.h"
#include "editor/frmRehearse.h"
#include "editor/rehearsal_run.h"
#include "rehearsal/rehearsal.h"

#include <QPushButton> // before the watcher, which needs the complete button types

#include "tests/support/main_window_driver.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/temp_card.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace {

QByteArray playlistBytes(const QStringList& advStrings) {
    QByteArray bytes;
    for (const QString& adv : advStrings)
        bytes += adv.toLatin1().leftJustified(79, ' ', true) + "\r\n";
    return bytes + "end\r\n";
}

// A card of three tracks and playlist 1 as given.
bool writeCard(const TempCard& card, const QStringList& playlist) {
    for (const char* name : {"Song.mp3", "My_Song.mp3", "Other.mp3"})
        if (!card.write(QString::fromLatin1(name), "ID3"))
            return false;
    return card.write(u"Programs/Program1.txt"_s, playlistBytes(playlist)) &&
           card.write(u"Programs/Program1.adv"_s, "First\r\n");
}

} // namespace

class TestSessionFaults : public QObject {
    Q_OBJECT

private slots:
    // The check counts the entries of the playlist file; Open leaves out those not on the card.
    // A jump goes to the entry the finding names, never to the row of that number.
    void checkJumpsToTheEntryItNames_data() {
        QTest::addColumn<QStringList>("playlist");
        QTest::addColumn<QList<int>>("entries");   // the findings' entries, jumped to in turn
        QTest::addColumn<QStringList>("selected"); // the entry selected after each ("": none)
        QTest::newRow("a missing entry before the finding")
            << QStringList{u"Absent.mp3 V7"_s, u"Song.mp3 V7 P10"_s, u"My_Song.mp3 V7"_s} << QList<int>{2}
            << QStringList{u"Song.mp3"_s};
        QTest::newRow("several findings, around two missing entries")
            << QStringList{u"Absent.mp3 V7"_s, u"Song.mp3 V7"_s, u"Gone.mp3 V7"_s, u"Other.mp3 V7"_s,
                           u"My_Song.mp3 V7"_s}
            << QList<int>{5, 1, 4, 3, 2}
            << QStringList{u"My_Song.mp3"_s, QString(), u"Other.mp3"_s, QString(), u"Song.mp3"_s};
    }
    void checkJumpsToTheEntryItNames() {
        QFETCH(QStringList, playlist);
        QFETCH(QList<int>, entries);
        QFETCH(QStringList, selected);
        TempCard card;
        QVERIFY(writeCard(card, playlist));
        MainWindowDriver d(MainWindowDriver::Boxes::Recorded);
        d.typeRoot(card.root());
        d.run(u"check"_s, QMessageBox::Ok, [&] { d.w->mnuCheckCard->trigger(); });
        frmCheck* check = d.w->checkWindow();
        QVERIFY(check);
        QTRY_VERIFY(!check->isChecking());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            check::Finding f;
            f.playlist = u"1"_s;
            f.entry = entries[i];
            bool jumped = false;
            d.run(u"jump"_s, QMessageBox::Yes, [&] { jumped = check->jumpTo(f); });
            QVERIFY2(jumped, qPrintable(d.report()));
            const int row = d.w->lstList->currentIndex().row();
            QCOMPARE(row < 0 ? QString() : textAt(d.w->lstList, row), selected[i]);
        }
    }

    // Text typed into the drive box is not a choice: no key, no menu action reaches that folder.
    void typedFolderIsNoCard() {
        TempCard chosen, typed;
        QVERIFY(chosen.write(u"a.mp3"_s, "ID3"));
        QVERIFY(typed.write(u"b.mp3"_s, "ID3"));
        MainWindowDriver d(MainWindowDriver::Boxes::Recorded);
        d.typeRoot(chosen.root());
        addEntry(*d.w, u"a.mp3"_s, u"a.mp3 V7"_s);
        QLineEdit* edit = d.w->drvCard->lineEdit();
        d.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d.w.get()));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->setText(typed.root()); // typed, no Enter
        QCOMPARE(d.w->cardRoot(), chosen.root());
        d.run(u"Ctrl+S"_s, QMessageBox::Yes,
              [&] { QTest::keySequence(edit, QKeySequence(Qt::CTRL | Qt::Key_S)); });
        QVERIFY(edit->hasFocus()); // the key saved without leaving the box
        QVERIFY(!typed.exists(u"Programs"_s));
        QTRY_VERIFY2(chosen.exists(u"Programs/Program1.txt"_s),
                     qPrintable(d.report())); // the button clicks a moment later
        QCOMPARE(texts(d.w->lstCard), QStringList{u"a.mp3"_s});
        d.run(u"check"_s, QMessageBox::Ok, [&] { d.w->mnuCheckCard->trigger(); });
        QTRY_VERIFY(!d.w->checkWindow()->isChecking());
        QVERIFY(d.w->checkWindow()->lblCheckStatus->text().contains(chosen.root().chopped(1)));
        QVERIFY(!typed.exists(u"Programs"_s));
    }

    // With unsaved changes, Check Card and Rehearse say they read the card's saved version, and
    // the rehearsal offers the window's.
    void checkAndRehearseSayWhatTheyRead() {
        TempCard card;
        QVERIFY(writeCard(card, {u"Song.mp3 V7"_s}));
        MainWindowDriver d(MainWindowDriver::Boxes::Recorded);
        d.typeRoot(card.root());
        d.click(u"open"_s, "cmdLoad");
        const QString unsaved = u"has unsaved changes in the main window: the check read the version saved "
                                u"on the card."_s;
        d.run(u"check"_s, QMessageBox::Ok, [&] { d.w->mnuCheckCard->trigger(); });
        QTRY_VERIFY(!d.w->checkWindow()->isChecking());
        QVERIFY(!d.w->checkWindow()->lblCheckStatus->text().contains(unsaved));

        addEntry(*d.w, u"Other.mp3"_s, u"Other.mp3 V5"_s);
        d.run(u"check again"_s, QMessageBox::Ok, [&] { d.w->checkWindow()->startCheck(); });
        QTRY_VERIFY(!d.w->checkWindow()->isChecking());
        QVERIFY2(d.w->checkWindow()->lblCheckStatus->text().contains(u"Playlist 1 "_s + unsaved),
                 qPrintable(d.w->checkWindow()->lblCheckStatus->text()));

        d.run(u"rehearse"_s, QMessageBox::Ok, [&] { d.w->showRehearse(); });
        frmRehearse* r = d.w->rehearseWindow();
        QVERIFY(r);
        auto* source = r->findChild<QLabel*>(u"lblSource"_s);
        auto* edits = r->findChild<QCheckBox*>(u"chkRehearseEdits"_s);
        QVERIFY(source && edits);
        QCOMPARE(edits->text(), u"Rehearse the unsaved edits"_s);
        QVERIFY(edits->isEnabled());
        QCOMPARE(source->text(), u"Rehearsing playlist 1 as saved on the card; the main window has unsaved "
                                 u"edits of it."_s);
        QCOMPARE(r->run()->engine()->input().entries.size(), 1);
        edits->setChecked(true);
        QCOMPARE(source->text(), u"Rehearsing the unsaved edits of playlist 1 in the main window."_s);
        QCOMPARE(r->run()->engine()->input().entries.size(), 2);

        d.click(u"save"_s, "cmdSave", QMessageBox::Yes);
        d.run(u"rehearse"_s, QMessageBox::Ok, [&] { d.w->showRehearse(); });
        QVERIFY(!edits->isEnabled());
        QCOMPARE(source->text(), u"Rehearsing playlist 1 as saved on the card."_s);
        QCOMPARE(r->run()->engine()->input().entries.size(), 2);
        r->close();
    }

    // Undo of Open (here by Up) brings back the number and the name the entries were under.
    void undoOfOpenRestoresNumberAndName() {
        TempCard card;
        QVERIFY(writeCard(card, {u"Song.mp3 V7"_s}));
        QVERIFY(card.write(u"Programs/Program2.txt"_s, playlistBytes({u"My_Song.mp3 V3"_s})));
        QVERIFY(card.write(u"Programs/Program2.adv"_s, "Second\r\n"));
        MainWindowDriver d(MainWindowDriver::Boxes::Recorded);
        d.typeRoot(card.root());
        d.click(u"open"_s, "cmdLoad");
        d.w->txtName->setText(u"First, renamed"_s);
        d.click(u"up"_s, "cmdUp");
        QCOMPARE(texts(d.w->lstList), QStringList{u"My_Song.mp3"_s});
        QCOMPARE(d.w->txtList->text(), u"2"_s);
        QCOMPARE(d.w->txtName->text(), u"Second"_s);
        d.w->mnuUndo->trigger();
        QCOMPARE(texts(d.w->lstList), QStringList{u"Song.mp3"_s});
        QCOMPARE(d.w->txtList->text(), u"1"_s);
        QCOMPARE(d.w->txtName->text(), u"First, renamed"_s);
        d.w->mnuRedo->trigger();
        QCOMPARE(d.w->txtList->text(), u"2"_s);
        QCOMPARE(d.w->txtName->text(), u"Second"_s);
        QVERIFY2(d.seen.isEmpty(), qPrintable(d.report()));
    }
};

QTEST_MAIN(TestSessionFaults)
#include "tst_session_faults.moc"
