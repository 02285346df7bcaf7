// The File menu's cue sheet and spreadsheet entries on the main window: the preview before
// printing, the exports of the playlist being edited, and the import as one undoable step that
// writes nothing to the card.

#include "tests/support/fixtures.h"
#include "tests/support/main_window_driver.h"
#include "tests/support/temp_card.h"

#include "card/card_files.h"
#include "editor/frmImportCsv.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QTreeWidget>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace {

// Returns an empty array when the file cannot be opened, so a missing export fails the startsWith
// and contains checks below.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// init and cleanup run around each test function, so each test starts with a fresh card and a
// fresh main window.
class TestCueSheetWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fileMenuHoldsTheEntries();
    void printShowsThePreviewFirst();
    void exportsThePlaylistBeingEdited();
    void importIsOneUndoableStepAndWritesNothing();

private:
    std::unique_ptr<TempCard> m_card;
    std::unique_ptr<MainWindowDriver> m_driver;
    // One temporary folder for the whole object, kept across test functions; files in it are
    // reused by name.
    QTemporaryDir m_out;
};

// Builds playlist 2, "Matinee", in the window but not on the card: Tone.mp3 then Short.mp3, with
// their advanced strings paired by position.
void TestCueSheetWindow::init() {
    m_card = std::make_unique<TempCard>();
    QVERIFY(m_card->write(u"Tone.mp3"_s, fixtureBytes("tone.mp3")));
    QVERIFY(m_card->write(u"Short.mp3"_s, fixtureBytes("short.mp3")));
    m_driver = std::make_unique<MainWindowDriver>(MainWindowDriver::Boxes::Recorded);
    putRoot(*m_driver->w, m_card->root());
    m_driver->w->txtList->setText(u"2"_s);
    m_driver->w->txtName->setText(u"Matinee"_s);
    addEntries(*m_driver->w, {u"Tone.mp3"_s, u"Short.mp3"_s}, {u"Tone.mp35V5 1+1 P2"_s, u"Short.mp3 V7"_s});
}

void TestCueSheetWindow::cleanup() {
    // The driver and its window go first, then the card's folder.
    m_driver.reset();
    m_card.reset();
}

void TestCueSheetWindow::fileMenuHoldsTheEntries() {
    QMenu* file = m_driver->w->mnuFile->menu();
    // Each caption pairs the object name with the text, as in "mnuPrintCueSheet=Print Cue Sheet…",
    // so one comparison checks both. Separators are skipped.
    QStringList captions;
    for (QAction* a : file->actions())
        if (!a->isSeparator())
            captions.append(a->objectName() + u'=' + a->text());
    for (const QString& wanted :
         {u"mnuPrintRoot=Print Library"_s, u"mnuPrintCueSheet=Print Cue Sheet…"_s,
          u"mnuExportCueSheet=Export Cue Sheet as PDF…"_s, u"mnuExportCsv=Export Playlist as CSV…"_s,
          u"mnuImportCsv=Import Playlist from CSV…"_s})
        QVERIFY2(captions.contains(wanted), qPrintable(captions.join(u", "_s)));
}

void TestCueSheetWindow::printShowsThePreviewFirst() {
    QString seen;
    QStringList pages;
    ModalWatcher watcher;
    // Reacts only to the first print preview: it records the preview's object name and rejects it
    // so that trigger() returns. Other modals and later previews are left alone.
    watcher.setOtherHandler([&](QWidget* modal) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(modal);
        if (!preview || !seen.isEmpty())
            return;
        seen = preview->objectName();
        preview->reject();
    });
    m_driver->get<QAction>("mnuPrintCueSheet")->trigger();
    QCOMPARE(seen, u"frmPrintCueSheet"_s);
}

void TestCueSheetWindow::exportsThePlaylistBeingEdited() {
    const QString csv = m_out.filePath(u"out.csv"_s);
    QVERIFY(m_driver->w->exportPlaylistCsv(csv));
    const QByteArray bytes = fileBytes(csv);
    // The CSV starts with the UTF-8 byte order mark and its header, and its rows are separated by
    // CRLF.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBFRow,File,"));
    QVERIFY(bytes.contains("\r\n1,Tone.mp3,3,5,0,yes,2,1-,"));
    QVERIFY(bytes.contains("\r\n2,Short.mp3,1,7,0,no,"));

    const QString pdf = m_out.filePath(u"out.pdf"_s);
    QVERIFY(m_driver->w->exportCueSheetPdf(pdf));
    QVERIFY(fileBytes(pdf).startsWith("%PDF-"));
    // Exporting writes only the chosen files, so playlist 2 is still not on the card.
    QVERIFY(!m_card->exists(u"Programs/Program2.txt"_s)); // no playlist written
}

// Imports a semicolon-separated CSV whose third row names Gone.mp3, which is not on the card. The
// preview lists that one problem, ticked, and reports 2 of 3 rows usable. Importing replaces the
// playlist in one undo step, marks it unsaved and writes no playlist file; one undo restores the
// two original entries.
void TestCueSheetWindow::importIsOneUndoableStepAndWritesNothing() {
    const QString csv = m_out.filePath(u"in.csv"_s);
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("File;Pauses;Output 2\r\nShort.mp3;0:01;\r\nGone.mp3;;\r\nTone.mp3;;1-2\r\n");
    file.close();
    session::PlaylistModel* playlist = m_driver->w->playlist();
    const int steps = playlist->stack()->count();

    m_driver->w->importPlaylistCsv(csv);
    frmImportCsv* preview = nullptr;
    // The preview appears asynchronously. The assignment inside QTRY_VERIFY keeps the found window
    // for the steps below.
    QTRY_VERIFY((preview = m_driver->w->findChild<frmImportCsv*>()) && preview->isVisible());
    QTreeWidget* problems = preview->findChild<QTreeWidget*>(u"lstImportProblems"_s);
    QCOMPARE(problems->topLevelItemCount(), 1);
    QTreeWidgetItem* row = problems->topLevelItem(0);
    // Rows count the header as row 1, so Short.mp3 is row 2 and Gone.mp3 is row 3.
    QCOMPARE(row->text(0), u"Row 3"_s);
    QCOMPARE(row->text(1), u"File"_s);
    QCOMPARE(row->checkState(0), Qt::Checked);
    QVERIFY(preview->findChild<QLabel*>(u"lblImportSummary"_s)->text().startsWith(u"2 of 3 rows"_s));
    QTest::mouseClick(preview->findChild<QPushButton*>(u"cmdImport"_s), Qt::LeftButton);

    // Gone.mp3 is left out. Each kept row gets V7 plus its pause and output columns; for example,
    // "0:01" becomes P1.
    QCOMPARE(playlist->advStrings(), (QStringList{u"Short.mp3 V7 P1"_s, u"Tone.mp3 V7 2+1 2-2"_s}));
    QCOMPARE(playlist->stack()->count(), steps + 1);
    QVERIFY(!playlist->isSaved());
    QVERIFY(!m_card->exists(u"Programs/Program2.txt"_s));
    playlist->stack()->undo();
    QCOMPARE(playlist->advStrings(), (QStringList{u"Tone.mp35V5 1+1 P2"_s, u"Short.mp3 V7"_s}));

    // A row's tick taken away keeps it.
    m_driver->w->importPlaylistCsv(csv);
    QTRY_VERIFY((preview = m_driver->w->findChild<frmImportCsv*>()) && preview->isVisible());
    preview->findChild<QTreeWidget*>(u"lstImportProblems"_s)
        ->topLevelItem(0)
        ->setCheckState(0, Qt::Unchecked);
    QTest::mouseClick(preview->findChild<QPushButton*>(u"cmdImport"_s), Qt::LeftButton);
    // With the problem row's tick removed, Gone.mp3 is imported as well, at position 1, with V7
    // only.
    QCOMPARE(playlist->count(), 3);
    QCOMPARE(playlist->advString(1), u"Gone.mp3 V7"_s);
}

QTEST_MAIN(TestCueSheetWindow)
#include "tst_cue_sheet_window.moc"
