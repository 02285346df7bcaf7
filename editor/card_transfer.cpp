/*
 * Puts MP3 files on the card and ejects it. Files come from a file dialog or from a drop on the
 * library and pass through a plan dialog. The accepted plan is tallied into skipped, left-out and
 * refused files, and its jobs go to drives::CardCopy. The copier's fileStarted, progress and
 * finished signals drive a progress dialog and then a summary, after which the library is listed
 * again. Ejecting first stops playback, loudness measuring and scanning, then runs
 * drives::CardEjector, whose finished signal reports the result and asks the drive follower to
 * recheck.
 */
#include "editor/card_transfer.h"

#include "editor/add_files_dialog.h"
#include "editor/drive_follower.h"
#include "editor/messages.h"
#include "preview/MP3Player.h"
#include "preview/player.h"
#include "preview/track_scanner.h"
#include "session/card_session.h"
#include "session/playlist_loudness.h"
#include "ui/busy_cursor.h"
#include "ui/message_box.h"
#include "ui/widget_kit.h"

#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {
// This is the resolution of the copy progress bar, and progressed scales bytes into the range
// 0..1000.
constexpr int kProgressSteps = 1000;

// Strips trailing slashes but keeps a lone root: "/media/card//" becomes "/media/card", and "/"
// stays as it is.
QString mountPath(QString root) {
    while (root.size() > 1 && root.endsWith(u'/'))
        root.chop(1);
    return root;
}

// Milliseconds are rounded up to whole seconds, so 61001 ms gives 62 s, shown as "1 min 2 s". A
// negative value means there is no estimate and adds nothing.
QString timeLeft(qint64 ms) {
    if (ms < 0)
        return {};
    const qint64 s = (ms + 999) / 1000;
    if (s < 60)
        return u", about %1 s left"_s.arg(s);
    return u", about %1 min %2 s left"_s.arg(s / 60).arg(s % 60);
}

// Gives "1 file" only for one; any other count, zero included, uses the plural.
QString files(int n) {
    return n == 1 ? u"1 file"_s : u"%1 files"_s.arg(n);
}
} // namespace

CardTransfer::CardTransfer(session::CardSession& session, const Places& places)
    : QObject(places.window), m_session(session), m_places(places), m_w(places.window),
      m_copy(new drives::CardCopy(this)), m_ejector(new drives::CardEjector(this)) {
    QWidget* window = places.window;
    QMenu* file = places.fileMenu;
    mnuAddFiles = ui::action(window, "mnuAddFiles", u"Add MP3 Files to Card…"_s);
    mnuEject = ui::action(window, "mnuEject", u"Eject Card"_s);
    file->addAction(mnuAddFiles);
    file->addAction(mnuEject);
    connect(mnuAddFiles, &QAction::triggered, this, &CardTransfer::chooseFiles);
    connect(mnuEject, &QAction::triggered, this, &CardTransfer::eject);
    // Eject is enabled only with a non-blank root and no eject running. A root change, the start
    // of an eject and its end all recompute it.
    connect(&session, &session::CardSession::rootChanged, this, &CardTransfer::updateEject);
    updateEject();

    // The filter goes on both the view and its viewport, since an item view receives drag events
    // on its viewport.
    places.library->setAcceptDrops(true);
    places.library->installEventFilter(this);
    places.library->viewport()->installEventFilter(this);

    connect(m_copy, &drives::CardCopy::fileStarted, this, &CardTransfer::fileStarted);
    connect(m_copy, &drives::CardCopy::progress, this, &CardTransfer::progressed);
    connect(m_copy, &drives::CardCopy::finished, this, &CardTransfer::copied);
    connect(m_ejector, &drives::CardEjector::finished, this, &CardTransfer::ejected);
}

CardTransfer::~CardTransfer() = default;

void CardTransfer::updateEject() {
    mnuEject->setEnabled(!m_session.root().trimmed().isEmpty() && !m_ejector->isRunning());
}

// ---- Choosing files ----------------------------------------------------------------------------

void CardTransfer::chooseFiles() {
    // Only one file dialog exists at a time, and a second request raises it. m_fileDialog clears
    // itself when the dialog deletes itself on close.
    if (m_fileDialog) {
        m_fileDialog->raise();
        return;
    }
    auto* dialog = new QFileDialog(m_w, u"Add MP3 Files to Card"_s);
    dialog->setObjectName(u"dlgAddFiles"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters({u"MP3 files (*.mp3 *.MP3)"_s, u"All files (*)"_s});
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::filesSelected, this, &CardTransfer::addFiles);
    m_fileDialog = dialog;
    dialog->open();
}

// Keeps only URLs naming existing regular local files. Folders, remote URLs and missing paths are
// dropped, so a drop of folders alone yields an empty list.
QStringList CardTransfer::localFiles(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            paths << url.toLocalFile();
    return paths;
}

bool CardTransfer::eventFilter(QObject* watched, QEvent* event) {
    // Enter and move are accepted only if at least one URL is a local file, so other drags show a
    // refusal. All three drag events are consumed here and never reach the view.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData()->hasUrls() && !localFiles(drag->mimeData()->urls()).isEmpty())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths =
            drop->mimeData()->hasUrls() ? localFiles(drop->mimeData()->urls()) : QStringList();
        if (paths.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        addFiles(paths);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void CardTransfer::addFiles(const QStringList& paths) {
    // Nothing happens while a plan dialog is open or a copy runs, so a drop during a copy is
    // ignored.
    if (paths.isEmpty() || m_plan || m_copy->isRunning())
        return;
    const QString what = u"Cannot add files to the card."_s;
    const QString root = m_session.root();
    if (root.trimmed().isEmpty()) {
        editor::showCardError(m_w, what, {QString(), editor::noDriveReason()});
        return;
    }
    if (!QFileInfo(root).isDir()) {
        editor::showCardError(m_w, what,
                              {root, u"The SD card folder cannot be found. Is the card in the reader?"_s});
        return;
    }
    auto* plan = new frmAddFiles(m_w, root, paths);
    plan->setAttribute(Qt::WA_DeleteOnClose);
    plan->setWindowModality(Qt::WindowModal);
    // Each planned file is tallied. A Skip whose source the user left out counts as left out, and
    // any other Skip counts as already there. A Refuse keeps its file name and reasons. The jobs
    // then go to startCopy with the root the plan was made for.
    connect(plan, &QDialog::accepted, this, [this, plan, root] {
        int skipped = 0;
        int leftOut = 0;
        QStringList refused;
        for (const card::PlannedFile& f : plan->plan().files) {
            if (f.action == card::PlanAction::Skip && plan->sources()[f.source].leftOut)
                ++leftOut;
            else if (f.action == card::PlanAction::Skip)
                ++skipped;
            else if (f.action == card::PlanAction::Refuse)
                refused << plan->sources()[f.source].fileName + u": "_s + f.reasons.join(u' ');
        }
        startCopy(root, plan->jobs(), skipped, refused, leftOut);
    });
    m_plan = plan;
    plan->open();
}

// ---- Copying -----------------------------------------------------------------------------------

bool CardTransfer::startCopy(const QString& root, const QList<drives::CopyJob>& jobs, int skipped,
                             const QStringList& refused, int leftOut) {
    // Returns false while a copy is running. The fields below then belong to the new copy and are
    // read again by copied().
    if (m_copy->isRunning())
        return false;
    m_copyRoot = root;
    m_skipped = skipped;
    m_leftOut = leftOut;
    m_refused = refused;
    m_currentIndex = 0;
    m_currentCount = int(jobs.size());
    auto* progress = new QProgressDialog(m_w);
    progress->setObjectName(u"frmCopy"_s);
    progress->setWindowTitle(u"Copying to the Card"_s);
    progress->setCancelButton(ui::button(progress, "cmdCancel", u"Cancel"_s, u"Stop copying (Esc)"_s));
    // With no auto close or reset, reaching the full range leaves the dialog open, and copied()
    // closes it. A minimum duration of 0 shows it at once.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    progress->setRange(0, kProgressSteps);
    progress->setValue(0);
    progress->setLabelText(u"Copying %1 to %2"_s.arg(files(m_currentCount), root));
    progress->setWindowModality(Qt::WindowModal);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    // Cancel only asks the copier to stop, and the dialog stays until finished arrives. Because
    // progressed skips updates once the dialog is cancelled, the "Cancelling…" text stays.
    connect(progress, &QProgressDialog::canceled, this, [this] {
        m_copy->cancel();
        if (m_progress)
            m_progress->setLabelText(u"Cancelling…"_s);
    });
    m_progress = progress;
    progress->show();
    // History for this root is kept before the copier starts writing to the card.
    m_session.keepHistory(root);
    m_copy->start(root, jobs);
    return true;
}

void CardTransfer::fileStarted(int index, int count, const QString& name) {
    m_currentIndex = index;
    m_currentCount = count;
    m_currentName = name;
}

void CardTransfer::progressed(qint64 done, qint64 total, qint64 msLeft) {
    if (!m_progress || m_progress->wasCanceled())
        return;
    // m_currentIndex counts from zero, so the first file reads "1 of n".
    m_progress->setLabelText(u"Copying %1 (%2 of %3)\n%4 of %5%6"_s.arg(
        m_currentName, QString::number(m_currentIndex + 1), QString::number(m_currentCount),
        card::sizeText(done), card::sizeText(total), timeLeft(msLeft)));
    // For example, 3 MB done of 12 MB sets 250 of 1000, and a total of 0 sets 0.
    m_progress->setValue(total > 0 ? int(done * kProgressSteps / total) : 0);
}

void CardTransfer::copied() {
    if (m_progress) {
        // The dialog is disconnected first, because QProgressDialog emits canceled when closed and
        // that must not reach a finished copy. WA_DeleteOnClose then frees it.
        m_progress->disconnect(this);
        m_progress->close();
    }
    const drives::CopyResult result = m_copy->result();
    int ok = 0;
    QStringList failed;
    for (const drives::CopyFileResult& f : result.files) {
        if (f.ok)
            ++ok;
        else
            failed << f.targetName + u": "_s + f.reason;
    }
    // For example, 3 copied, 1 skipped and 2 refused reads "Copied 3 files to the card. Skipped 1
    // file already there. 2 files not copied (not MP3)." A cancel adds "Copying cancelled. " in
    // front.
    QString summary = u"Copied %1 to the card."_s.arg(files(ok));
    if (m_skipped > 0)
        summary += u" Skipped %1 already there."_s.arg(files(m_skipped));
    if (m_leftOut > 0)
        summary += u" Left out %1."_s.arg(files(m_leftOut));
    if (!m_refused.isEmpty())
        summary += u" %1 not copied (not MP3)."_s.arg(files(int(m_refused.size())));
    if (result.stop == drives::CopyStop::Cancelled)
        summary = u"Copying cancelled. "_s + summary;
    m_summary = summary;
    m_session.showStatus(summary);

    // An error box appears for any failed file or for a stop other than a cancel. The copier's own
    // message, when present, leads the details.
    if (!failed.isEmpty() ||
        (result.stop != drives::CopyStop::None && result.stop != drives::CopyStop::Cancelled)) {
        QStringList details = failed;
        if (!result.message.isEmpty())
            details.prepend(result.message);
        ui::critical(m_w, summary, {.informative = details.join(u'\n')});
    }
    // The library as choosing the card lists it, with the new files in it: after the report, which
    // says first what happened to the copy.
    listLibrary(result.stop != drives::CopyStop::None && result.stop != drives::CopyStop::Cancelled);
    emit copyFinished();
}

void CardTransfer::listLibrary(bool stopped) {
    card::CardStatus failure;
    {
        ui::BusyCursor busy;
        failure = m_session.listLibrary();
    }
    // A status that tests false means the listing worked, and nothing more is shown. The busy
    // cursor lasts only for the listing itself.
    if (!failure)
        return;
    const QString detail = editor::listingDetail(m_session.root(), *failure);
    // The report has said why; no advice to choose another drive or to call for help.
    if (stopped)
        ui::information(m_w,
                        u"The card's files could not be listed after copying. Put the card back in its "
                        u"reader, then choose its drive again."_s,
                        {.informative = detail});
    else
        ui::information(m_w, editor::listingFailedText(), {.informative = detail});
}

// ---- Ejecting ----------------------------------------------------------------------------------

void CardTransfer::eject() {
    // The root is trimmed, so a blank root counts as no card. While an eject runs, a second
    // request does nothing.
    const QString root = m_session.root().trimmed();
    if (root.isEmpty() || m_ejector->isRunning())
        return;
    // Whoever plays (the preview, the rehearsal, the timeline) may still read a track from the
    // card: a claim of the eject's own stops and closes it, and the one playing is told.
    if (media::Player* player = m_session.player())
        media::Claim(*player).take();
    m_session.playlistLoudness()->stop();    // nor is a track measured for the playlist's marks
    m_session.scanner()->cancelAllAndWait(); // nor scanned for its length
    // The ejector and the status line both get the root without trailing slashes. updateEject then
    // disables Eject until ejected runs.
    m_ejector->start(mountPath(root));
    m_session.showStatus(u"Ejecting the card at %1…"_s.arg(mountPath(root)));
    updateEject();
}

void CardTransfer::ejected(const QString& mountPoint) {
    Q_UNUSED(mountPoint);
    // Eject is enabled again before the result is read, because the ejector has finished.
    updateEject();
    const drives::EjectResult result = m_ejector->result();
    m_session.showStatus(QString());
    // The recheck runs only when a follower getter was given.
    if (m_places.follower)
        m_places.follower()->recheck(); // the card is gone now, whatever the watcher saw
    // A failed eject with no message of its own shows a general text instead.
    if (result.ok())
        ui::information(m_w, drives::kSafeToRemove);
    else
        ui::critical(m_w, result.message.isEmpty() ? u"The card could not be ejected."_s : result.message);
    emit ejectFinished();
}
