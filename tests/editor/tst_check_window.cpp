// The Check Card window and the library's marks, on small cards with real MP3 files.

#include "advanced/frmAdv.h"
#include "card/card_files.h"
#include "check/report_format.h"
#include "editor/frmCheck.h"
#include "editor/frmMain.h"
#include "preview/track_scanner.h"
#include "session/library_model.h"
#include "session/playlist_model.h"
#include "tests/support/fixtures.h"
#include "tests/support/main_window_driver.h"
#include "tests/support/temp_card.h"
#include <QPushButton> // before the watcher, which needs the complete button types

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Tracks of three seconds; one finding of each kind of place.
bool writeSmallBadCard(const TempCard& card) {
    // Returns false as soon as the tone fixture is empty or any write fails, because && stops at
    // the first false, and callers wrap it in QVERIFY. The tests below rely on these files:
    // Bad.mp3 is written from a text fixture, My_Song.mp3 has an underscore, LOUD.MP3 has an
    // upper-case extension, Program2 lists Absent.mp3, and both Song.adv and Program3's entry
    // carry times.
    const QByteArray tone = fixtureBytes("tone.mp3");
    return !tone.isEmpty() && card.write(u"Song.mp3"_s, tone) && card.write(u"My_Song.mp3"_s, tone) &&
           card.write(u"Bad.mp3"_s, fixtureBytes("text.mp3")) && card.write(u"LOUD.MP3"_s, tone) &&
           card.write(u"Song.adv"_s, card::trackSettingsBytes(u"Song.mp3 V7 P10"_s)) &&
           card.write(u"Programs/Program2.txt"_s, card::listFileBytes({u"Absent.mp3 V7"_s})) &&
           card.write(u"Programs/Program3.txt"_s, card::listFileBytes({u"Song.mp3 V7 2+1 2-20"_s}));
}

// Triggers the Check Card menu entry and waits up to 20 seconds for the check to finish. Returns
// nullptr when no window appeared or when the check is still running after that time, so each
// caller's QVERIFY(window) fails instead of reading a half-built report.
frmCheck* openCheck(MainWindowDriver& d) {
    d.w->mnuCheckCard->trigger();
    frmCheck* window = d.w->checkWindow();
    // With no window, the wait is skipped and the null window is returned as it is.
    if (window && !QTest::qWaitFor([&] { return !window->isChecking(); }, 20000))
        return nullptr;
    return window;
}

// Walks the two levels of the findings tree, severity headings and then their findings, and maps
// each finding row back to the report through the index kept in column 0's UserRole. Returns the
// first row whose finding has the given code and names a playlist exactly when withPlaylist is
// true, or nullptr. For example, cue-past-end with false finds the card-file finding, and with
// true it finds the playlist-entry one.
QTreeWidgetItem* itemOf(frmCheck* window, const QString& code, bool withPlaylist) {
    QTreeWidget* tree = window->treeFindings;
    for (int t = 0; t < tree->topLevelItemCount(); ++t) {
        QTreeWidgetItem* heading = tree->topLevelItem(t);
        for (int c = 0; c < heading->childCount(); ++c) {
            const int index = heading->child(c)->data(0, Qt::UserRole).toInt();
            // The tree row holds only the index, so the code and the playlist tested here come
            // from the report itself.
            const check::Finding& f = window->report().findings.at(index);
            if (f.code == code && f.playlist.has_value() == withPlaylist)
                return heading->child(c);
        }
    }
    return nullptr;
}

// Holds every thread of Qt's global pool, where the check runs its probes, so that a check cannot
// finish before the test has pressed what it means to press.
class PoolGate {
public:
    // Queues one blocking task for each pool thread: each task signals m_started and then waits on
    // m_gate. With a maxThreadCount of 4, four tasks run and block, and any probe started
    // afterwards waits in the pool's queue until open().
    PoolGate() {
        QThreadPool* pool = QThreadPool::globalInstance();
        m_threads = pool->maxThreadCount();
        for (int i = 0; i < m_threads; ++i) {
            pool->start([this] {
                m_started.release();
                m_gate.acquire();
            });
        }
        // Waits until every task is actually running, not merely queued, so no thread is free when
        // the constructor returns.
        m_started.acquire(m_threads);
    }
    // Opening on destruction lets the blocked tasks end even when a test fails before calling
    // open(), so the pool's threads are not left waiting forever.
    ~PoolGate() { open(); }
    // Releases one permit per blocked task. m_opened makes later calls do nothing, including the
    // destructor's call after an explicit open().
    void open() {
        if (!m_opened)
            m_gate.release(m_threads);
        m_opened = true;
    }

private:
    // Counts the tasks that have begun running; the constructor waits on it.
    QSemaphore m_started;
    // Starts with no permits, so each task blocks on it until open().
    QSemaphore m_gate;
    // The pool size captured at construction; open() releases exactly this many permits.
    int m_threads = 0;
    bool m_opened = false;
};

} // namespace

class TestCheckWindow : public QObject {
    Q_OBJECT
private slots:
    void groupsFindingsWithCounts();
    void jumpsToThePlace_data();
    void jumpsToThePlace();
    void cancelAndClose();
    void savesTheReport();
    void libraryMarks();
    void detailLineShowsTheWholeFinding();
    void noQuestionForTheSavedPlaylistShown();
};

// Checks the bad card and confirms the report holds each expected code. Then checks that the tree
// has three headings in the order Errors, Warnings, Information, each labelled with its count and
// holding that many finding rows.
void TestCheckWindow::groupsFindingsWithCounts() {
    TempCard card;
    QVERIFY(writeSmallBadCard(card));
    MainWindowDriver d(MainWindowDriver::Boxes::Recorded);
    d.typeRoot(card.root());
    frmCheck* window = openCheck(d);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    const check::Report& report = window->report();
    QCOMPARE(report.status, check::Report::Checked);
    QStringList codes;
    for (const check::Finding& f : report.findings)
        codes.append(f.code);
    for (const char* code :
         {"not-mpeg-audio", "missing-entry", "cue-past-end", "name-device-rule", "upper-case-extension"})
        QVERIFY2(codes.contains(QLatin1String(code)), code);

    QTreeWidget* tree = window->treeFindings;
    QCOMPARE(tree->topLevelItemCount(), 3);
    const QList<check::Severity> order{check::Severity::Error, check::Severity::Warning,
                                       check::Severity::Information};
    const QStringList names{u"Errors"_s, u"Warnings"_s, u"Information"_s};
    for (int t = 0; t < 3; ++t) {
        const int count = report.count(order[t]);
        // A heading reads, for instance, "Errors (2)" when report.count(Error) is 2.
        QCOMPARE(tree->topLevelItem(t)->text(0), u"%1 (%2)"_s.arg(names[t]).arg(count));
        QCOMPARE(tree->topLevelItem(t)->childCount(), count);
    }
    QTreeWidgetItem* bad = itemOf(window, u"not-mpeg-audio"_s, false);
    QVERIFY(bad);
    // The not-mpeg-audio finding sits under the first heading. Its row shows the quoted file name,
    // and its column-1 tooltip carries the advice.
    QCOMPARE(bad->parent(), tree->topLevelItem(0));
    QCOMPARE(bad->text(0), u"\"Bad.mp3\""_s);
    QVERIFY(bad->toolTip(1).contains(u"Replace it"_s));
    QVERIFY(window->cmdSaveReport->isEnabled());
    // The progress bar is hidden once the check has finished.
    QVERIFY(!window->prgCheck->isVisible());

    // Check Again finds the same.
    const qsizetype before = report.findings.size();
    QTest::mouseClick(window->cmdCheckAgain, Qt::LeftButton);
    // After the click, either the check is still running or it has already finished with the same
    // number of findings. Both are accepted because a fast check can end before the click returns.
    QVERIFY(window->isChecking() || window->report().findings.size() == before);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isChecking(), 20000);
    QCOMPARE(window->report().findings.size(), before);
}

// Each row names a finding code and whether that finding names a playlist. cue-past-end appears
// twice, so both its card-file finding and its playlist-entry finding are jumped to.
void TestCheckWindow::jumpsToThePlace_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("inPlaylist");
    QTest::newRow("library file") << u"name-device-rule"_s << false;
    QTest::newRow("playlist") << u"missing-entry"_s << true;
    QTest::newRow("card file time") << u"cue-past-end"_s << false;
    QTest::newRow("entry time") << u"cue-past-end"_s << true;
}

// Double-clicks a finding's row and checks where the main window went. A playlist finding asks to
// open its playlist and selects the entry; a file finding selects the file in the card list
// without asking. A finding with a slot also opens the advanced window, focused on that slot's
// box.
void TestCheckWindow::jumpsToThePlace() {
    QFETCH(QString, code);
    QFETCH(bool, inPlaylist);
    TempCard card;
    QVERIFY(writeSmallBadCard(card));
    MainWindowDriver d(MainWindowDriver::Boxes::Recorded);
    d.typeRoot(card.root());
    frmCheck* window = openCheck(d);
    QVERIFY(window);
    QTreeWidgetItem* item = itemOf(window, code, inPlaylist);
    QVERIFY(item);
    const check::Finding f = window->report().findings.at(item->data(0, Qt::UserRole).toInt());
    QTreeWidget* tree = window->treeFindings;
    // Scrolling first keeps the row's rectangle inside the viewport, so the clicks land on it.
    tree->scrollToItem(item);
    const QPoint at = tree->visualItemRect(item).center();
    // The single click selects the row before the double click that jumps. d.run records every
    // message box and answers Yes.
    const QList<SeenBox> boxes = d.run(u"jump"_s, QMessageBox::Yes, [&] {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    });
    if (inPlaylist) {
        QVERIFY2(!boxes.isEmpty() && boxes.first().text.contains(u"Open playlist %1"_s.arg(*f.playlist)),
                 qPrintable(d.report()));
        QCOMPARE(d.w->txtList->text(), *f.playlist);
        // Open leaves out the missing entry (and says so); an entry that is there is selected.
        const int row = d.w->lstList->currentIndex().row();
        // For a finding with a slot, the entry's row is current and holds that entry's line;
        // without a slot, no row is current, which gives -1.
        if (f.slot)
            QCOMPARE(d.w->playlist()->row(row).line, *f.entry);
        else
            QCOMPARE(row, -1);
    } else {
        QVERIFY2(boxes.isEmpty(), qPrintable(d.report()));
        QCOMPARE(textAt(d.w->lstCard, d.w->lstCard->currentIndex().row()), *f.file);
    }
    if (!f.slot) {
        QVERIFY(!d.adv());
        return;
    }
    QVERIFY(d.adv());
    QVERIFY(d.adv()->isVisible());
    // The advanced window is for the card's own file when the finding is a card file, and for the
    // playlist entry otherwise.
    QCOMPARE(d.adv()->isForCard(), !inPlaylist);
    // The box expected to have focus is output 2, 1 for the playlist entry's finding and pause 0,
    // 0 for the card file's finding.
    const auto ref =
        inPlaylist ? card::SlotRef{card::SlotRef::Output, 2, 1} : card::SlotRef{card::SlotRef::Pause, 0, 0};
    QCOMPARE(d.adv()->focusWidget(), d.adv()->box(ref));
}

// While a PoolGate holds every pool thread, the check cannot end on its own, so Cancel is pressed
// while the check is surely running. The gate opens only afterwards, which lets the queued probes
// drain and the check end as Cancelled.
void TestCheckWindow::cancelAndClose() {
    TempCard card;
    const QByteArray tone = fixtureBytes("tone.mp3");
    for (int i = 0; i < 20; ++i)
        QVERIFY(card.write(u"Track %1.mp3"_s.arg(i), tone));
    MainWindowDriver d(MainWindowDriver::Boxes::Recorded);
    d.typeRoot(card.root());
    // The gate is made before the menu is triggered, so the check's first probe already finds
    // every thread taken.
    auto gate = std::make_unique<PoolGate>();
    d.w->mnuCheckCard->trigger();
    frmCheck* window = d.w->checkWindow();
    QVERIFY(window && window->isChecking());
    QVERIFY(window->cmdCancelCheck->isVisible());
    QTest::mouseClick(window->cmdCancelCheck, Qt::LeftButton);
    gate->open();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isChecking(), 20000);
    QCOMPARE(window->report().status, check::Report::Cancelled);
    QVERIFY(window->lblCheckStatus->text().contains(u"cancelled"_s));

    // Closing the window cancels too; the window is kept for the next time.
    gate = std::make_unique<PoolGate>();
    // Before this click the old gate was replaced. Its destructor did nothing, since open() had
    // already run, and the new gate holds every pool thread for this second run.
    QTest::mouseClick(window->cmdCheckAgain, Qt::LeftButton);
    QVERIFY(window->isChecking());
    // Closing the window while it is checking cancels the run.
    window->close();
    gate->open();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isChecking(), 20000);
    QCOMPARE(window->report().status, check::Report::Cancelled);
    // Triggering the menu again reuses the same window object and shows it.
    d.w->mnuCheckCard->trigger();
    QCOMPARE(d.w->checkWindow(), window);
    QVERIFY(window->isVisible());
}

// Saves the report into a temporary folder and compares the file with check::reportText of the
// same report. Then saves into a folder that does not exist: this must return false and show
// exactly one box saying the report could not be saved, which is answered Ok.
void TestCheckWindow::savesTheReport() {
    TempCard card;
    QVERIFY(writeSmallBadCard(card));
    MainWindowDriver d(MainWindowDriver::Boxes::Recorded);
    d.typeRoot(card.root());
    frmCheck* window = openCheck(d);
    QVERIFY(window);
    QTemporaryDir out;
    const QString path = out.filePath(u"report.txt"_s);
    QVERIFY(window->saveReport(path));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(QString::fromUtf8(saved.readAll()), check::reportText(window->report()));

    const QList<SeenBox> boxes = d.run(u"save"_s, QMessageBox::Ok, [&] {
        QVERIFY(!window->saveReport(out.filePath(u"no such folder/report.txt"_s)));
    });
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first().text.contains(u"could not be saved"_s));
}

// Selecting a finding fills lblFindingDetail with the row's text, then ": ", then the full
// message, word-wrapped; for example, the Bad.mp3 row gives "\"Bad.mp3\": " followed by its
// message. Selecting a heading empties the label.
void TestCheckWindow::detailLineShowsTheWholeFinding() {
    TempCard card;
    QVERIFY(writeSmallBadCard(card));
    MainWindowDriver d(MainWindowDriver::Boxes::Recorded);
    d.typeRoot(card.root());
    frmCheck* window = openCheck(d);
    QVERIFY(window);
    auto* detail = window->findChild<QLabel*>(u"lblFindingDetail"_s);
    QVERIFY(detail);
    QTreeWidgetItem* item = itemOf(window, u"not-mpeg-audio"_s, false);
    QVERIFY(item);
    window->treeFindings->setCurrentItem(item);
    const check::Finding& f = window->report().findings.at(item->data(0, Qt::UserRole).toInt());
    QCOMPARE(detail->text(), item->text(0) + u": "_s + f.message);
    QVERIFY(detail->wordWrap());
    window->treeFindings->setCurrentItem(window->treeFindings->topLevelItem(0));
    QCOMPARE(detail->text(), QString());
}

// Going to an entry of the playlist the window holds as saved opens it without asking.
void TestCheckWindow::noQuestionForTheSavedPlaylistShown() {
    TempCard card;
    QVERIFY(writeSmallBadCard(card));
    MainWindowDriver d(MainWindowDriver::Boxes::Recorded);
    d.typeRoot(card.root());
    frmCheck* window = openCheck(d);
    QVERIFY(window);
    QTreeWidgetItem* item = itemOf(window, u"cue-past-end"_s, true);
    QVERIFY(item);
    const check::Finding f = window->report().findings.at(item->data(0, Qt::UserRole).toInt());
    // The first jump asks once, and answering Yes opens the playlist, which then counts as saved.
    QList<SeenBox> boxes = d.run(u"first"_s, QMessageBox::Yes, [&] { window->jumpTo(f); });
    QCOMPARE(boxes.size(), 1);
    QVERIFY(d.w->playlist()->isSaved());
    // The second jump answers No to any box. No box may appear, and the entry is selected all the
    // same.
    boxes = d.run(u"again"_s, QMessageBox::No, [&] { QVERIFY(window->jumpTo(f)); });
    QVERIFY2(boxes.isEmpty(), qPrintable(d.report()));
    QCOMPARE(d.w->playlist()->row(d.w->lstList->currentIndex().row()).line, *f.entry);
}

// The card list shows only the lower-case .mp3 files, in name order. LOUD.MP3 is left out of the
// list and counted in lblLibraryNote instead. The marks come from the model's roles: FindingsRole
// holds the codes, DecorationRole an icon, ToolTipRole the explanation, and HasSettingsRole
// whether a settings file exists.
void TestCheckWindow::libraryMarks() {
    TempCard card;
    QVERIFY(writeSmallBadCard(card));
    MainWindowDriver d(MainWindowDriver::Boxes::Recorded);
    d.typeRoot(card.root());
    QListView* list = d.w->lstCard;
    QCOMPARE(texts(list), (QStringList{u"Bad.mp3"_s, u"My_Song.mp3"_s, u"Song.mp3"_s}));
    // Returns the codes marked on the given row, read through the model rather than from what is
    // drawn.
    const auto codes = [&](int row) {
        return indexAt(list, row).data(session::LibraryModel::FindingsRole).toStringList();
    };
    // The marks are read after the listing shows.
    QTRY_COMPARE(codes(1), QStringList{u"name-device-rule"_s});
    // Row 1 is My_Song.mp3: its icon is set and its tooltip quotes the underscore.
    QVERIFY(!indexAt(list, 1).data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(indexAt(list, 1).data(Qt::ToolTipRole).toString().contains(u"\"_\""_s));
    // Row 2 is Song.mp3, marked as having settings through Song.adv. Row 0, Bad.mp3, has no
    // settings.
    QVERIFY(indexAt(list, 2).data(session::LibraryModel::HasSettingsRole).toBool());
    QVERIFY(indexAt(list, 2).data(Qt::ToolTipRole).toString().contains(u"Song.adv"_s));
    QVERIFY(!indexAt(list, 2).data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(!indexAt(list, 0).data(session::LibraryModel::HasSettingsRole).toBool());
    QVERIFY(d.w->lblLibraryNote->isVisible());
    QCOMPARE(d.w->lblLibraryNote->text(),
             u"1 file ends in \".MP3\": the library lists lower-case \".mp3\" only"_s);

    // The scanner's verdict on Bad.mp3 marks it once known.
    d.w->trackScanner()->request(card.path(u"Bad.mp3"_s), media::ScanMode::LengthOnly);
    // Row 0 is Bad.mp3; QTRY_COMPARE retries until the scan's result reaches the model.
    QTRY_COMPARE(codes(0), QStringList{u"not-mpeg-audio"_s});

    // With LOUD.MP3 removed and the root typed again, the listing reloads, and the note hides
    // because no upper-case file remains.
    QVERIFY(QFile::remove(card.path(u"LOUD.MP3"_s)));
    d.typeRoot(card.root());
    QTRY_VERIFY(!d.w->lblLibraryNote->isVisible());
}

QTEST_MAIN(TestCheckWindow)
#include "tst_check_window.moc"
