// Putting MP3 files on a card through the main window: the plan, drops, the copy, ejecting.

#include "drives/card_copy.h"
#include "drives/mount_watcher.h"
#include "editor/add_files_dialog.h"
#include "editor/card_transfer.h"
#include "editor/drive_follower.h"
#include "preview/mp3_gain.h"

#include "tests/support/main_window_driver.h"
#include "tests/support/temp_card.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// Drives the main window's card-transfer path end to end against temporary folders. Source files
// are written into one folder and handed to CardTransfer, either through addFiles or a simulated
// drop. The resulting plan window (frmAddFiles) is then read and driven through its table, clash
// box, level controls and Copy button. Each test gets a fresh card folder, chosen as the window's
// root, and a fresh source folder in init, and cleanup clears the free-space override before the
// window goes. Copy tests wait for copyFinished and then check the status bar, the card's files
// and the message boxes the driver recorded.
const QString kFixtures = QStringLiteral(VELTRIO_SOURCE_DIR "/tests/preview/fixtures/");

// Reads a fixture whole; a missing or unreadable file gives an empty array instead of failing
// here, so the test fails later at its own comparison.
QByteArray fixture(const QString& name) {
    QFile f(kFixtures + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An empty cell gives an empty string instead of a null dereference, so a comparison fails with a
// readable value.
QString cell(const frmAddFiles* plan, int row, int column) {
    const QTableWidgetItem* item = plan->tblPlan->item(row, column);
    return item ? item->text() : QString();
}

// Sends the events straight to the widget, with no real drag: first the enter, as in a real drag,
// so a target that accepts on enter has done so before the drop, then the drop at the widget's
// centre. The enter takes an integer point and the drop a floating one, to match the two
// constructors.
void dropOn(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}
} // namespace

// Each slot runs with objects made fresh in init. The card and source folders are replaced there,
// and the driver is reset in cleanup, so no window or file carries over from one test to the next.
class TestCardsIO : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowDriver> d;
    std::unique_ptr<TempCard> card;    // the card, chosen in the window
    std::unique_ptr<TempCard> sources; // the user's music folder

    // Returns the absolute path, the form that addFiles and local-file URLs need.
    QString source(const QString& name, const QByteArray& bytes) {
        sources->write(name, bytes);
        return sources->path(name);
    }
    // The plan for these files, once every file is checked.
    frmAddFiles* plan(const QStringList& paths) {
        d->w->cardTransfer()->addFiles(paths);
        frmAddFiles* p = d->w->cardTransfer()->planWindow();
        // A plan still checking after ten seconds counts as no plan, so the caller's QVERIFY(p)
        // fails instead of reading half-filled rows; a null window is returned at once without
        // waiting.
        if (p && !QTest::qWaitFor([p] { return !p->checking(); }, 10000))
            return nullptr;
        return p;
    }

private slots:
    // The folders are made before the driver so that chooseRoot is given a folder that exists; the
    // driver records message boxes in d->seen, which later tests read.
    void init() {
        card = std::make_unique<TempCard>();
        sources = std::make_unique<TempCard>();
        d = std::make_unique<MainWindowDriver>(MainWindowDriver::Boxes::Recorded);
        // No watcher is set, so these tests run without mount following and the temporary folder
        // is used as a plain root.
        d->w->driveFollower()->setWatcher(nullptr);
        // chooseRoot returns an empty string on success; any text it returns is a problem report.
        QVERIFY(d->chooseRoot(card->root()).isEmpty());
    }
    // The free-space source is set through a static call, not on one window, so without this reset
    // the fake free space of one test would reach the next.
    void cleanup() {
        frmAddFiles::setFreeSpaceSource({});
        d.reset();
    }

    void namesAndReasons_data() {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << u"tone.mp3"_s;
        QTest::newRow("upper-case extension") << u"Tone.MP3"_s;
        QTest::newRow("foreign letters") << u"Čajovna – živě.mp3"_s;
        QTest::newRow("too long")
            << u"A track whose name runs on far beyond what the player's line can hold.mp3"_s;
    }
    // The expected name and its reasons come from the same card::cardName the plan uses. The Why
    // cell must be those reasons joined by spaces, followed by the warning sentence when the name
    // is not device-safe. Copy is enabled exactly when checkCardName finds nothing wrong.
    void namesAndReasons() {
        QFETCH(QString, fileName);
        frmAddFiles* p = plan({source(fileName, fixture(u"tone.mp3"_s))});
        QVERIFY(p);
        QStringList reasons;
        const QString expected = card::cardName(fileName, &reasons);
        QCOMPARE(cell(p, 0, frmAddFiles::ColFile), fileName);
        QCOMPARE(cell(p, 0, frmAddFiles::ColName), expected);
        // A name outside the player's advice is copied with a warning that names the proposal.
        const QString warning = p->plan().files[0].deviceRuleWarning;
        QCOMPARE(warning.isEmpty(), card::isDeviceSafe(expected));
        if (!warning.isEmpty())
            reasons << u"Warning: "_s + warning + u" Click here to use it."_s;
        QCOMPARE(cell(p, 0, frmAddFiles::ColWhy), reasons.join(u' '));
        QCOMPARE(p->cmdCopy->isEnabled(), card::checkCardName(expected).isEmpty());

        // Taking the device names renames from the original file name, not from the proposal, and
        // a device-safe name always leaves Copy enabled.
        QTest::mouseClick(p->cmdUseDeviceNames, Qt::LeftButton);
        QCOMPARE(cell(p, 0, frmAddFiles::ColName), card::deviceSafeName(fileName));
        QVERIFY(card::isDeviceSafe(cell(p, 0, frmAddFiles::ColName)));
        QVERIFY(p->cmdCopy->isEnabled());
    }

    // The choices are the cboClash indices: 0 keeps both, 1 replaces, 2 skips.
    void clashAskedOnceForAll_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("canCopy");
        QTest::newRow("keep both") << 0 << QStringList{u"Tone 2.mp3"_s, u"short 2.mp3"_s}
                                   << QStringList{u"Copy"_s, u"Copy"_s} << true;
        QTest::newRow("replace") << 1 << QStringList{u"Tone.mp3"_s, u"short.mp3"_s}
                                 << QStringList{u"Replace TONE.mp3"_s, u"Replace short.mp3"_s} << true;
        QTest::newRow("skip") << 2 << QStringList{u"Tone.mp3"_s, u"short.mp3"_s}
                              << QStringList{u"Skip"_s, u"Skip"_s} << false;
    }
    void clashAskedOnceForAll() {
        QFETCH(int, choice);
        QFETCH(QStringList, names);
        QFETCH(QStringList, actions);
        QFETCH(bool, canCopy);
        // The card's TONE.mp3 differs from the source Tone.mp3 only in case, yet the replace row
        // names it, so clashes are found without regard to case; keep-both adds " 2" before the
        // extension.
        QVERIFY(card->write(u"TONE.mp3"_s, "old"));
        QVERIFY(card->write(u"short.mp3"_s, "old"));
        frmAddFiles* p = plan(
            {source(u"Tone.mp3"_s, fixture(u"tone.mp3"_s)), source(u"short.mp3"_s, fixture(u"short.mp3"_s))});
        QVERIFY(p);
        p->cboClash->setCurrentIndex(choice);
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(cell(p, row, frmAddFiles::ColName), names[row]);
            QCOMPARE(cell(p, row, frmAddFiles::ColAction), actions[row]);
        }
        // With every row skipped nothing is left to copy, so Copy is off.
        QCOMPARE(p->cmdCopy->isEnabled(), canCopy);
    }

    void invalidEditBlocksCopy() {
        frmAddFiles* p = plan({source(u"tone.mp3"_s, fixture(u"tone.mp3"_s))});
        QVERIFY(p);
        QVERIFY(p->cmdCopy->isEnabled());
        QTableWidgetItem* name = p->tblPlan->item(0, frmAddFiles::ColName);
        QVERIFY(name->flags() & Qt::ItemIsEditable);
        // A slash cannot be part of a card name, so this edit must block the copy.
        name->setText(u"Act 1/Scene 2.mp3"_s);
        QVERIFY(!p->cmdCopy->isEnabled());
        QVERIFY(p->lblNameProblem->isVisibleTo(p));
        QCOMPARE(p->lblNameProblem->text(), u"\"Act 1/Scene 2.mp3\" cannot be used: "_s +
                                                card::checkCardName(u"Act 1/Scene 2.mp3"_s).join(u' '));
        // The rejected text stays in the cell so the user can mend it, and it is not replaced by
        // the last good name.
        QCOMPARE(cell(p, 0, frmAddFiles::ColName), u"Act 1/Scene 2.mp3"_s); // kept to be mended
        name->setText(u"Act 1 Scene 2.mp3"_s);
        QVERIFY(p->cmdCopy->isEnabled());
        QVERIFY(!p->lblNameProblem->isVisibleTo(p));
        // After a valid edit, the job takes the edited text as its target name.
        QCOMPARE(p->jobs().value(0).targetName, u"Act 1 Scene 2.mp3"_s);
    }

    void notMpegRefused_data() {
        QTest::addColumn<QString>("fixtureName");
        QTest::newRow("text") << u"text.mp3"_s;
        QTest::newRow("wave") << u"wave.mp3"_s;
        QTest::newRow("layer 2") << u"layer2.mp3"_s;
    }
    // Each refused fixture sits beside one good file, to show that refusing one row does not block
    // the rest.
    void notMpegRefused() {
        QFETCH(QString, fixtureName);
        frmAddFiles* p =
            plan({source(u"a.mp3"_s, fixture(fixtureName)), source(u"b.mp3"_s, fixture(u"tone.mp3"_s))});
        QVERIFY(p);
        QCOMPARE(cell(p, 0, frmAddFiles::ColAction), u"Not copied"_s);
        QVERIFY(!cell(p, 0, frmAddFiles::ColWhy).isEmpty());
        QCOMPARE(cell(p, 1, frmAddFiles::ColAction), u"Copy"_s);
        QVERIFY(p->cmdCopy->isEnabled()); // the good file still goes
        // Only the good file becomes a job; the refused row is in the table but not in jobs().
        QCOMPARE(p->jobs().size(), 1);
    }

    // One click on the warning takes the proposal, and "Why" then says the program chose it.
    void warningTakesTheProposal() {
        // The proposal drops the '!', which the Why cell names as "Fireworks.mp3".
        frmAddFiles* p = plan({source(u"Fireworks!.mp3"_s, fixture(u"tone.mp3"_s))});
        QVERIFY(p);
        QVERIFY(p->cmdCopy->isEnabled()); // a warning, not a block
        QVERIFY(cell(p, 0, frmAddFiles::ColWhy).contains(u"\"Fireworks.mp3\""_s));
        // The click goes to the viewport at the Why cell's centre, in viewport coordinates from
        // visualItemRect, as a real click on the cell would.
        const QRect at = p->tblPlan->visualItemRect(p->tblPlan->item(0, frmAddFiles::ColWhy));
        QTest::mouseClick(p->tblPlan->viewport(), Qt::LeftButton, {}, at.center());
        QCOMPARE(cell(p, 0, frmAddFiles::ColName), u"Fireworks.mp3"_s);
        QCOMPARE(cell(p, 0, frmAddFiles::ColWhy), u"Renamed to the player-safe name the program proposes."_s);
    }

    // Two refusals are counted as two; a file left out where it stands lets the rest fit.
    void leftOutAndRefusedAreCounted() {
        // Free space is 1.5 tones plus 8192 bytes, so one tone fits and two do not: for a
        // 40000-byte tone that is 68192 bytes, against 80000 for both.
        const QByteArray tone = fixture(u"tone.mp3"_s);
        frmAddFiles::setFreeSpaceSource(
            [&tone](const QString&) { return qint64(tone.size()) * 3 / 2 + 8192; });
        frmAddFiles* p =
            plan({source(u"a.mp3"_s, tone), source(u"b.mp3"_s, tone),
                  source(u"c.mp3"_s, fixture(u"text.mp3"_s)), source(u"d.mp3"_s, fixture(u"wave.mp3"_s))});
        QVERIFY(p);
        QVERIFY(!p->cmdCopy->isEnabled());
        QVERIFY2(p->lblSpace->text().contains(u" MB ("_s), qPrintable(p->lblSpace->text()));
        // Unchecking leaves the row in the table with action Skip rather than removing it, and the
        // space line changes from a shortfall to "MB of the" free space.
        p->tblPlan->item(1, frmAddFiles::ColFile)->setCheckState(Qt::Unchecked);
        QCOMPARE(p->tblPlan->rowCount(), 4);
        QCOMPARE(cell(p, 1, frmAddFiles::ColAction), u"Skip"_s);
        QVERIFY(p->cmdCopy->isEnabled());
        QVERIFY2(p->lblSpace->text().contains(u" MB of the "_s), qPrintable(p->lblSpace->text()));
        QSignalSpy done(d->w->cardTransfer(), &CardTransfer::copyFinished);
        QTest::mouseClick(p->cmdCopy, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
        // The message counts the unchecked file as left out and the two refused fixtures as not
        // copied, each count on its own.
        QCOMPARE(d->w->statusBar()->currentMessage(),
                 u"Copied 1 file to the card. Left out 1 file. 2 files not copied (not MP3)."_s);
        QVERIFY(!card->exists(u"b.mp3"_s));
    }

    void freeSpaceRefusal() {
        // 1000 bytes is below any fixture's size, so the plan must refuse for lack of space.
        frmAddFiles::setFreeSpaceSource([](const QString&) { return qint64(1000); });
        frmAddFiles* p = plan({source(u"tone.mp3"_s, fixture(u"tone.mp3"_s))});
        QVERIFY(p);
        QVERIFY(!p->cmdCopy->isEnabled());
        QVERIFY(p->plan().bytesMissing > 0);
        QCOMPARE(p->lblSpace->text(), p->plan().refusal);
        // The refusal text gives the exact number of missing bytes.
        QVERIFY(p->lblSpace->text().contains(QString::number(p->plan().bytesMissing)));
    }

    void dropsOpenThePlan() {
        const QString local = source(u"tone.mp3"_s, fixture(u"tone.mp3"_s));
        // Nothing local: no plan.
        dropOn(d->w->lstCard->viewport(), {QUrl(u"https://example.org/a.mp3"_s)});
        QVERIFY(!d->w->cardTransfer()->planWindow());
        // In a mixed drop the remote URL is ignored and the local file is planned, so the table
        // has one row.
        dropOn(d->w->lstCard->viewport(), {QUrl(u"https://example.org/a.mp3"_s), QUrl::fromLocalFile(local)});
        frmAddFiles* p = d->w->cardTransfer()->planWindow();
        QVERIFY(p);
        QTRY_VERIFY(p->isVisible());
        QCOMPARE(p->tblPlan->rowCount(), 1);
        QCOMPARE(cell(p, 0, frmAddFiles::ColFile), u"tone.mp3"_s);
    }

    void copyThenLibraryLists() {
        // This drop goes to the list itself, not its viewport; notes.mp3 holds text, so two of the
        // three files are copied.
        dropOn(d->w->lstCard, {QUrl::fromLocalFile(source(u"short.mp3"_s, fixture(u"short.mp3"_s))),
                               QUrl::fromLocalFile(source(u"Tone.mp3"_s, fixture(u"tone.mp3"_s))),
                               QUrl::fromLocalFile(source(u"notes.mp3"_s, fixture(u"text.mp3"_s)))});
        frmAddFiles* p = d->w->cardTransfer()->planWindow();
        QVERIFY(p);
        QTRY_VERIFY(p->cmdCopy->isEnabled());
        QSignalSpy done(d->w->cardTransfer(), &CardTransfer::copyFinished);
        QTest::mouseClick(p->cmdCopy, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
        // After the copy the library list shows the copied files, in this order.
        QCOMPARE(texts(d->w->lstCard), (QStringList{u"short.mp3"_s, u"Tone.mp3"_s}));
        QCOMPARE(card->read(u"Tone.mp3"_s), fixture(u"tone.mp3"_s));
        // Besides the copied music, the card holds Programs/RootDir.txt once the copy is done.
        QVERIFY(card->exists(u"Programs/RootDir.txt"_s));
        QVERIFY(d->seen.isEmpty()); // no failure: no box
        QCOMPARE(d->w->statusBar()->currentMessage(),
                 u"Copied 2 files to the card. 1 file not copied (not MP3)."_s);
    }

    void cancelKeepsTheCardWhole() {
        // Many files: whatever file the copy is at when Cancel is pressed, later ones remain.
        QList<drives::CopyJob> jobs;
        // 48 files of four 1 MiB chunks each, 192 MiB in all, started straight through startCopy
        // without a plan, so the copy runs long enough to be cancelled partway.
        const QByteArray chunk(1 << 20, '\x55');
        for (int n = 0; n < 48; ++n) {
            const QString name = u"big%1.mp3"_s.arg(n, 2, 10, QLatin1Char('0'));
            QFile f(sources->path(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int i = 0; i < 4; ++i)
                QVERIFY(f.write(chunk) == chunk.size());
            jobs.append(drives::CopyJob(f.fileName(), name));
        }
        CardTransfer* t = d->w->cardTransfer();
        QSignalSpy done(t, &CardTransfer::copyFinished);
        QVERIFY(t->startCopy(card->root(), jobs));
        QProgressDialog* progress = t->progressWindow();
        QVERIFY(progress);
        // Waiting for progress makes Cancel land during the copy, not before it starts.
        QTRY_VERIFY(progress->value() > 0); // the window takes progress while the copy runs
        auto* cancel = progress->findChild<QPushButton*>(u"cmdCancel"_s);
        QVERIFY(cancel);
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
        // Logs the time from Cancel to finish, for reading in the test output; nothing is asserted
        // on it.
        qInfo("Cancel to finished: %lld ms", sinceCancel.elapsed());
        QCOMPARE(t->copier()->result().stop, drives::CopyStop::Cancelled);
        // No temporary and no partial file: what is there was copied whole.
        const QStringList left = QDir(card->root()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QVERIFY(left.size() < jobs.size());
        for (const QString& name : left)
            QCOMPARE(QFileInfo(card->path(name)).size(), qint64(4 << 20));
        QVERIFY(d->w->statusBar()->currentMessage().startsWith(u"Copying cancelled."_s));
    }

    // The card taken out while copying: the copy's report comes first, and what follows it tells
    // to put the card back, not to choose another drive or call for help.
    void cardPulledMidCopyReportsFirst() {
        QList<drives::CopyJob> jobs;
        // 24 files of 4 MiB each, written as one chunk apiece.
        const QByteArray chunk(4 << 20, '\x55');
        for (int n = 0; n < 24; ++n) {
            const QString name = u"big%1.mp3"_s.arg(n, 2, 10, QLatin1Char('0'));
            QVERIFY(sources->write(name, chunk));
            jobs.append(drives::CopyJob(sources->path(name), name));
        }
        CardTransfer* t = d->w->cardTransfer();
        QSignalSpy done(t, &CardTransfer::copyFinished);
        // Each box raised while the block runs is answered with Ok and returned in order, so the
        // order of the reports can be checked.
        const QList<SeenBox> boxes = d->run(u"copy"_s, QMessageBox::Ok, [&] {
            QVERIFY(t->startCopy(card->root(), jobs));
            QTRY_VERIFY(t->progressWindow() && t->progressWindow()->value() > 0);
            // Removing the card root while progress is under way stands for pulling the card; QTRY
            // retries the removal until it succeeds.
            QTRY_VERIFY(QDir(card->root()).removeRecursively());
            QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
        });
        QCOMPARE(boxes.size(), 2);
        QVERIFY2(boxes[0].text.startsWith(u"Copied "_s), qPrintable(d->report()));
        QVERIFY2(!boxes[1].text.contains(u"give us a call"_s), qPrintable(d->report()));
        QVERIFY2(boxes[1].text.contains(u"Put the card back"_s), qPrintable(d->report()));
    }

    // The plan opens wide enough to show every column, reasons included.
    void planShowsEveryColumn() {
        // A long name widens the File and Name columns, which forces the window to grow.
        frmAddFiles* p = plan({source(u"A track whose name runs on far beyond what the player can hold.mp3"_s,
                                      fixture(u"tone.mp3"_s))});
        QVERIFY(p);
        QVERIFY(QTest::qWaitForWindowExposed(p));
        const int room = p->screen()->availableGeometry().width();
        // Either there is no horizontal scrolling, or the window already spans the screen's
        // available width and cannot grow further.
        QTRY_VERIFY2(p->tblPlan->horizontalScrollBar()->maximum() == 0 || p->frameGeometry().width() >= room,
                     qPrintable(u"%1 of %2"_s.arg(p->width()).arg(room)));
        QVERIFY(p->width() > 760);
    }

    // The last column in view reaches the table's right edge, also once the loudness is in.
    void planLastColumnStretches() {
        frmAddFiles* p = plan({source(u"Tone.mp3"_s, fixture(u"tone.mp3"_s))});
        QVERIFY(p);
        QVERIFY(QTest::qWaitForWindowExposed(p));
        const QHeaderView* header = p->tblPlan->horizontalHeader();
        // Takes the column shown last, by visual position, which may not be the highest logical
        // index.
        const int last = header->logicalIndex(header->count() - 1);
        // Loudness is filled in after the check, so the stretch is tested only once that text has
        // arrived.
        QTRY_VERIFY(p->tblPlan->item(0, frmAddFiles::ColLoudness)->text().endsWith(u"LUFS"_s));
        QTRY_COMPARE(header->sectionViewportPosition(last) + header->sectionSize(last),
                     p->tblPlan->viewport()->width());
    }

    // Two files 6 dB apart: each shows its loudness and its own change, the copies are the gain
    // rewrite of their sources, and the sources stay as they were.
    void levelledCopy() {
        QByteArray quiet = fixture(u"tone.mp3"_s);
        // The quiet copy is the tone taken four gain steps down.
        QVERIFY(media::changeGain(quiet, -4).ok);
        const QStringList paths{source(u"Loud.mp3"_s, fixture(u"tone.mp3"_s)), source(u"Quiet.mp3"_s, quiet)};
        frmAddFiles* p = plan(paths);
        QVERIFY(p);
        // Levelling starts off, with a target of −18; loudness and changes are shown all the same.
        QVERIFY(!p->chkLevel->isChecked());
        QCOMPARE(p->spnTarget->value(), -18.0);
        const QString loud = cell(p, 0, frmAddFiles::ColLoudness);
        const QString soft = cell(p, 1, frmAddFiles::ColLoudness);
        QVERIFY2(loud.endsWith(u" LUFS"_s) && soft.endsWith(u" LUFS"_s), qPrintable(loud + u" / "_s + soft));
        QVERIFY(loud != soft);
        const QString loudChange = cell(p, 0, frmAddFiles::ColChange);
        const QString softChange = cell(p, 1, frmAddFiles::ColChange);
        QVERIFY2(loudChange.endsWith(u" dB"_s) && softChange.endsWith(u" dB"_s),
                 qPrintable(loudChange + u" / "_s + softChange));
        QVERIFY(loudChange != softChange);

        p->chkLevel->setChecked(true);
        p->spnTarget->setValue(-20.0);
        // The changes are read after levelling is on and the target moved to −20, since those are
        // what the copy applies.
        const QString changes[] = {cell(p, 0, frmAddFiles::ColChange), cell(p, 1, frmAddFiles::ColChange)};
        QSignalSpy done(d->w->cardTransfer(), &CardTransfer::copyFinished);
        QTest::mouseClick(p->cmdCopy, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
        QCOMPARE(sources->read(u"Loud.mp3"_s), fixture(u"tone.mp3"_s));
        QCOMPARE(sources->read(u"Quiet.mp3"_s), quiet);
        const QByteArray originals[] = {fixture(u"tone.mp3"_s), quiet};
        const QString names[] = {u"Loud.mp3"_s, u"Quiet.mp3"_s};
        int changed = 0;
        for (int i = 0; i < 2; ++i) {
            // The change shown, in steps of the gain field.
            const double db = QString(changes[i]).remove(u" dB"_s).replace(u'\u2212', u'-').toDouble();
            // Turns the shown change into whole gain steps: "−3.0 dB" with a step of 1.5 dB gives
            // n = −2.
            const int n = int(std::lround(db / media::GainStepDb));
            QByteArray expected = originals[i];
            QVERIFY(media::changeGain(expected, n).ok);
            // Counts the files whose copy really changed; at least one must have.
            changed += n != 0;
            QCOMPARE(card->read(names[i]), expected);
        }
        QVERIFY(changed > 0);
    }

    // A file whose frames cannot all be found for certain is copied as it is, and says why.
    void refusedRewriteCopiesAsItIs() {
        QByteArray junk = fixture(u"tone.mp3"_s);
        // 700 bytes of 0x11 put in the middle break the frame sequence but leave a file that still
        // decodes.
        junk.insert(junk.size() / 2, QByteArray(700, '\x11'));
        frmAddFiles* p = plan({source(u"Junk.mp3"_s, junk)});
        QVERIFY(p);
        QCOMPARE(cell(p, 0, frmAddFiles::ColAction),
                 u"Copy"_s); // it plays: the decoder finds the frames again
        QVERIFY2(cell(p, 0, frmAddFiles::ColChange).startsWith(u"None: "_s),
                 qPrintable(cell(p, 0, frmAddFiles::ColChange)));
        QVERIFY(cell(p, 0, frmAddFiles::ColChange).endsWith(u"It is copied as it is."_s));
        p->chkLevel->setChecked(true);
        const QList<drives::CopyJob> jobs = p->jobs();
        QCOMPARE(jobs.size(), 1);
        // Even with levelling on, the job has no transform, so the bytes are copied unchanged.
        QVERIFY(!jobs[0].transform);
    }

    void ejectNeedsACardAndSaysWhy() {
        // The menu starts enabled because init chose the temporary card root.
        QVERIFY(t()->mnuEject->isEnabled());
        QSignalSpy done(t(), &CardTransfer::ejectFinished);
        // The answer comes from another thread, after the menu returns.
        d->run(u"eject"_s, QMessageBox::Ok, [&] {
            t()->mnuEject->trigger();
            QVERIFY(QTest::qWaitFor([&] { return done.count() == 1; }, 10000));
        });
        QCOMPARE(d->seen.size(), 1);
        // The temporary folder is not a mount, so the eject fails and exactly one error box is
        // shown.
        QCOMPARE(d->seen.last().box.icon, QMessageBox::Critical); // a temp folder is no mount
        QVERIFY(!d->seen.last().box.text.isEmpty());
        d->w->drvCard->setEditText(QString());
        // Clearing both the box text and the session's choice leaves no card, which disables
        // Eject.
        d->w->session()->choose(QString());
        QVERIFY(!t()->mnuEject->isEnabled());
    }

private:
    // Valid only between init and cleanup, while d exists.
    CardTransfer* t() const { return d->w->cardTransfer(); }
};

// Makes the application and runs each private slot, with init and cleanup around each one.
QTEST_MAIN(TestCardsIO)
#include "tst_cardsIO.moc"
