// The main window's part in the cue sheet and the spreadsheet form of the playlist being edited.

#include "card/card_files.h"
#include "card/playlist_csv.h"
#include "editor/frmImportCsv.h"
#include "editor/frmMain.h"
#include "editor/messages.h"
#include "preview/track_scan_cache.h"
#include "printing/cue_sheet_print.h"
#include "session/card_session.h"
#include "session/playlist_model.h"
#include "ui/busy_cursor.h"
#include "ui/message_box.h"
#include "ui/widget_kit.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// The largest CSV the import reads: 16 × 1024 × 1024 = 16,777,216 bytes. A bigger file fails with
// "too large for a playlist".
constexpr qint64 kMaxCsvBytes = 16 * 1024 * 1024;

QString documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

void frmMain::addCueSheet() {
    mnuPrintCueSheet = ui::action(this, "mnuPrintCueSheet", u"Print Cue Sheet…"_s);
    mnuExportCueSheet = ui::action(this, "mnuExportCueSheet", u"Export Cue Sheet as PDF…"_s);
    mnuExportCsv = ui::action(this, "mnuExportCsv", u"Export Playlist as CSV…"_s);
    mnuImportCsv = ui::action(this, "mnuImportCsv", u"Import Playlist from CSV…"_s);
    QMenu* file = mnuFile->menu();
    file->addSeparator();
    file->addActions({mnuPrintCueSheet, mnuExportCueSheet, mnuExportCsv, mnuImportCsv});
    file->addSeparator();
    connect(mnuPrintCueSheet, &QAction::triggered, this, &frmMain::printCueSheet);
    connect(mnuExportCueSheet, &QAction::triggered, this, [this] {
        // The suggested name uses the trimmed playlist number, so " 12 " gives "Playlist 12 cue
        // sheet.pdf" in the Documents folder. An empty path means the dialog was cancelled.
        const QString path = QFileDialog::getSaveFileName(
            this, u"Export Cue Sheet as PDF"_s,
            documentsFolder() + u"/Playlist %1 cue sheet.pdf"_s.arg(txtList->text().trimmed()),
            u"PDF files (*.pdf)"_s);
        if (!path.isEmpty())
            exportCueSheetPdf(path);
    });
    connect(mnuExportCsv, &QAction::triggered, this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, u"Export Playlist as CSV"_s,
            documentsFolder() + u"/Playlist %1.csv"_s.arg(txtList->text().trimmed()), u"CSV files (*.csv)"_s);
        if (!path.isEmpty())
            exportPlaylistCsv(path);
    });
    connect(mnuImportCsv, &QAction::triggered, this, [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, u"Import Playlist from CSV"_s, documentsFolder(),
                                         u"CSV files (*.csv *.txt);;All files (*)"_s);
        if (!path.isEmpty())
            importPlaylistCsv(path);
    });
}

std::optional<card::CueSheet> frmMain::cueSheetOfEdits(bool withEnvelopes) {
    const QString root = cardRoot();
    // Without a card root nothing is scanned: the lengths can only come from the card.
    if (root.isEmpty()) {
        ui::information(this, u"Choose the card first: the cue sheet reads the tracks' lengths from it."_s);
        return std::nullopt;
    }
    // The strings and the cache are taken on the window's thread before the worker starts. The
    // worker captures these locals by reference, which holds only because this function waits for
    // it below.
    const QStringList advs = m_edits->advStrings();
    const auto cache = m_session->scanCache();
    const media::ScanMode mode = withEnvelopes ? media::ScanMode::WithEnvelope : media::ScanMode::LengthOnly;
    // The flag is atomic because the window's thread sets it while the worker reads it. Each track
    // checks it before scanning, so after a cancel the remaining tracks come back as empty scans.
    std::atomic<bool> cancel = false;
    card::CardResult<QList<card::CueInput>> inputs;
    QThread* worker = QThread::create([&] {
        inputs = card::cueInputs(root, advs, [&](const QString& path) {
            card::CueScan result;
            if (cancel)
                return result;
            const media::TrackScan scan = media::cachedOrScanned(path, mode, cache.get());
            // A failed scan leaves the result empty, with no length and no envelope.
            if (scan.ok()) {
                result.lengthMs = scan.durationMs();
                result.envelope = scan.envelope;
                result.envelopeRate = media::EnvelopeRate;
            }
            return result;
        });
    });
    {
        // The tracks are read off the window's thread; a long read shows its progress and can stop.
        QProgressDialog progress(u"Reading the playlist's tracks…"_s, u"Cancel"_s, 0, 0, this);
        progress.setObjectName(u"frmCueSheetProgress"_s);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(400);
        QEventLoop loop;
        connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        connect(&progress, &QProgressDialog::canceled, &loop, [&] { cancel = true; });
        worker->start();
        // The local loop keeps the window painting while the worker runs. It quits only when the
        // thread finishes, so a cancel just makes the worker's remaining tracks quick.
        loop.exec();
        worker->wait();
        delete worker;
    }
    // A cancel discards the result even when every track was already read.
    if (cancel)
        return std::nullopt;
    if (!inputs.ok()) {
        editor::showCardError(this, u"The cue sheet could not be made."_s, *inputs.error);
        return std::nullopt;
    }
    // The number is trimmed, but the playlist name is passed as typed.
    return card::buildCueSheet(txtList->text().trimmed(), txtName->text(), root, inputs.value);
}

void frmMain::printCueSheet() {
    const auto sheet = cueSheetOfEdits(true);
    if (!sheet)
        return;
    // The page has 15 mm margins on each side.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(printing::defaultCueSheetPageSize()), QPageLayout::Portrait,
                                      QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
    printer.setDocName(u"Playlist %1 cue sheet"_s.arg(sheet->number));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(u"frmPrintCueSheet"_s);
    preview.setWindowTitle(u"Print Cue Sheet"_s);
    // The date is taken once, so every repaint of the preview prints the same date.
    const QDate today = QDate::currentDate();
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&](QPrinter* target) { printing::paintCueSheet(*target, *sheet, today); });
    preview.exec();
}

bool frmMain::exportCueSheetPdf(const QString& path) {
    const auto sheet = cueSheetOfEdits(true);
    if (!sheet)
        return false;
    std::optional<QString> error;
    {
        // The busy cursor is scoped to the writing, so it is gone before any error box appears.
        ui::BusyCursor busy;
        error = printing::writeCueSheetPdf(path, *sheet, printing::defaultCueSheetPageSize(),
                                           QDate::currentDate());
    }
    if (error) {
        ui::critical(this, u"The cue sheet could not be written.\n"_s + *error);
        return false;
    }
    return true;
}

bool frmMain::exportPlaylistCsv(const QString& path) {
    // The CSV needs only lengths, so the tracks are scanned without envelopes.
    const auto sheet = cueSheetOfEdits(false);
    if (!sheet)
        return false;
    QList<card::CsvExportEntry> entries;
    for (const card::CueEntry& e : sheet->entries)
        entries.append({e.advString, e.lengthMs});
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failure at
    // open, write or commit leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(card::exportPlaylistCsv(entries)) < 0 ||
        !file.commit()) {
        ui::critical(this, u"The playlist could not be exported.\n%1: %2"_s.arg(path, file.errorString()));
        return false;
    }
    return true;
}

void frmMain::importPlaylistCsv(const QString& path) {
    const auto bytes =
        card::readBounded(path, kMaxCsvBytes, [](qint64) { return u"too large for a playlist"_s; });
    if (!bytes.ok()) {
        ui::critical(this, u"The file could not be read.\n"_s + bytes.error->text());
        return;
    }
    const QString root = cardRoot();
    // Without a card root the lookup function returns nullopt for every name.
    const card::CardFolder* folder = root.isEmpty() ? nullptr : &m_session->folder();
    card::CsvImport imported = card::importPlaylistCsv(bytes.value, [folder](const QString& name) {
        return folder ? folder->findFile(name) : std::nullopt;
    });
    // The preview deletes itself on close. Only when it is accepted is the edited playlist
    // replaced by its chosen entries, with names derived from each advanced string.
    auto* preview = new frmImportCsv(this, path, std::move(imported));
    preview->setAttribute(Qt::WA_DeleteOnClose);
    connect(preview, &QDialog::accepted, this, [this, preview] {
        const QStringList advs = preview->chosen();
        QStringList names;
        for (const QString& adv : advs)
            names.append(card::trackNameOf(adv));
        m_edits->replaceAll(names, advs, u"Import from CSV"_s);
    });
    // open() returns at once; the replacement happens later, in the accepted handler above.
    preview->open();
}
