/*
 * Runs the card check off the window's thread and shows its report as a tree grouped by severity.
 * startCheck makes a fresh cancel flag and run number, clears the old report and starts checkCard
 * on the window's own one-thread pool. Progress arrives through queued calls, which showProgress
 * drops unless they belong to the current run. The watcher's finished signal calls checkDone,
 * which takes the report, leaves the checking state and fills the tree. Each finding item keeps
 * its index into m_report.findings; the detail label and jumpTo read it, and saving and printing
 * both render the same report text.
 */
#include "editor/frmCheck.h"

#include "check/media_probe.h"
#include "check/report_format.h"
#include "check/string_rules.h"
#include "printing/PrintDialog.h"
#include "session/card_session.h"
#include "session/navigator.h"
#include "session/playlist_model.h"
#include "ui/message_box.h"
#include "ui/widget_kit.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;
using check::Finding;
using check::Severity;

namespace {

// Headings hold -1 so the detail label and itemActivated can tell them from findings, including
// the finding at index 0.
constexpr int FindingRole = Qt::UserRole; // index into the report's findings; -1 on a heading

QString headingText(Severity severity, int count) {
    switch (severity) {
    case Severity::Error:
        return u"Errors (%1)"_s.arg(count);
    case Severity::Warning:
        return u"Warnings (%1)"_s.arg(count);
    case Severity::Information:
        break;
    }
    // Information, and any value the switch does not name, ends here.
    return u"Information (%1)"_s.arg(count);
}

QString placeOrCard(const Finding& f) {
    const QString place = check::placeText(f);
    // A finding with no place text is shown as being about the whole card.
    return place.isEmpty() ? u"The card"_s : place;
}

} // namespace

frmCheck::frmCheck(session::CardSession& cardSession, session::Navigator& navigator, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(cardSession), m_navigator(navigator) {
    setObjectName(u"frmCheck"_s);
    setWindowTitle(u"Check Card"_s);
    // The check waits on probes it runs on the global pool: it gets a thread of its own.
    m_runner.setMaxThreadCount(1);

    lblCheckStatus = ui::plainLabel(this, "lblCheckStatus", {});
    lblCheckStatus->setWordWrap(true);
    treeFindings = ui::named<QTreeWidget>(this, "treeFindings");
    treeFindings->setColumnCount(2);
    treeFindings->setHeaderLabels({u"Place"_s, u"Finding"_s});
    treeFindings->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    treeFindings->setColumnWidth(0, 260);
    treeFindings->setToolTip(u"Double-click a finding, or press Enter on it, to go to its place."_s);
    // The whole text of the current finding, which the tree's column may cut.
    lblFindingDetail = ui::plainLabel(this, "lblFindingDetail", {});
    lblFindingDetail->setWordWrap(true);
    lblFindingDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    prgCheck = ui::named<QProgressBar>(this, "prgCheck");
    prgCheck->setTextVisible(true);
    cmdCheckAgain = ui::button(this, "cmdCheckAgain", u"Check &Again"_s, u"Checks the card afresh."_s,
                               QKeySequence(Qt::Key_F5));
    cmdCancelCheck = ui::button(this, "cmdCancelCheck", u"&Cancel Check"_s,
                                u"Stops the check; what was found stays shown."_s);
    cmdSaveReport =
        ui::button(this, "cmdSaveReport", u"&Save Report…"_s, u"Saves the report as a text file."_s);
    cmdPrintReport = ui::button(this, "cmdPrintReport", u"&Print Report"_s, u"Prints the report."_s);
    cmdClose = ui::button(this, "cmdClose", u"Close"_s, u"Closes the window (Esc)."_s);

    auto* progress = new QHBoxLayout;
    progress->addWidget(prgCheck, 1);
    progress->addWidget(cmdCancelCheck);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdCheckAgain);
    buttons->addWidget(cmdSaveReport);
    buttons->addWidget(cmdPrintReport);
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    auto* page = new QVBoxLayout(this);
    page->addWidget(lblCheckStatus);
    page->addLayout(progress);
    page->addWidget(treeFindings, 1);
    page->addWidget(lblFindingDetail);
    page->addLayout(buttons);
    resize(760, 460);

    // Every check's end, cancelled or not, reaches checkDone through the watcher.
    connect(&m_watcher, &QFutureWatcher<check::Report>::finished, this, &frmCheck::checkDone);
    connect(cmdCheckAgain, &QPushButton::clicked, this, &frmCheck::startCheck);
    connect(cmdCancelCheck, &QPushButton::clicked, this, &frmCheck::cancelCheck);
    connect(cmdSaveReport, &QPushButton::clicked, this, &frmCheck::cmdSaveReport_Click);
    connect(cmdPrintReport, &QPushButton::clicked, this, &frmCheck::cmdPrintReport_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(treeFindings, &QTreeWidget::itemActivated, this, &frmCheck::itemActivated);
    // The index is checked against the current report, so a heading, with -1, shows nothing. The
    // label joins place and message, for example "The card: " followed by the message.
    connect(treeFindings, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        const int index = item ? item->data(0, FindingRole).toInt() : -1;
        lblFindingDetail->setText(index >= 0 && index < m_report.findings.size()
                                      ? item->text(0) + u": "_s + m_report.findings[index].message
                                      : QString());
    });
    // Esc goes through close(), and so through closeEvent, which cancels a running check.
    auto* escape = new QAction(this);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(escape, &QAction::triggered, this, &QWidget::close);
    addAction(escape);
    // Starts idle: no bar, no Cancel, and Save and Print disabled since there is no report yet.
    setChecking(false);
}

frmCheck::~frmCheck() {
    // The cancel flag is set, then the watcher and the pool are waited for, so the check is over
    // before the window it reports to is gone.
    cancelCheck();
    m_watcher.waitForFinished();
    m_runner.waitForDone();
}

void frmCheck::startCheck() {
    // A check already running is cancelled and waited for before the new one starts, so the
    // runner's single thread is free for it.
    if (isChecking()) {
        cancelCheck();
        m_watcher.waitForFinished();
        setChecking(false);
    }
    const QString root = m_session.root();
    const session::PlaylistModel* playlist = m_session.playlist();
    // The note is only made when a card is chosen and the main window's playlist has unsaved
    // edits; showReport appends it to a Checked status.
    m_unsavedNote = playlist->isSaved() || root.isEmpty()
                        ? QString()
                        : u" Playlist %1 has unsaved changes in the main window: the check read the "
                          u"version saved on the card."_s.arg(playlist->number());
    // Each run gets a new flag. The earlier check keeps its own flag through the task's capture,
    // so this reset cannot undo its cancel.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    // The run number tags progress, so updates still queued from an earlier check are ignored.
    const int run = ++m_run;
    check::CheckOptions options;
    // The probe is built on the session's scan cache, which the lambda also captures.
    options.probe = [cache = m_session.scanCache(),
                     probe = check::mediaTrackProbe(m_session.scanCache().get())](const QString& path) {
        return probe(path);
    };
    // Called on the check's thread; it posts to this window's thread with a queued call and
    // carries the run number so showProgress can drop stale updates.
    options.progress = [this, run](int done, int total) {
        QMetaObject::invokeMethod(
            this, [this, run, done, total] { showProgress(run, done, total); }, Qt::QueuedConnection);
    };
    options.cancel = m_cancel.get();
    treeFindings->clear();
    lblFindingDetail->clear();
    m_report = {};
    lblCheckStatus->setText(root.isEmpty() ? u"Choose a card first."_s : u"Checking %1…"_s.arg(root));
    // A 0..0 range shows a busy bar until the first progress update brings a total.
    prgCheck->setRange(0, 0);
    setChecking(true);
    // root and options are captured by value. An empty root is still handed to checkCard, and its
    // report decides what is shown.
    m_watcher.setFuture(QtConcurrent::run(
        &m_runner, [root, options, cancel = m_cancel] { return check::checkCard(root, options); }));
}

void frmCheck::cancelCheck() {
    // Only the flag is set; the check stops when it next reads it, and its end still reaches
    // checkDone through the watcher.
    if (m_cancel)
        m_cancel->store(true);
}

void frmCheck::showProgress(int run, int done, int total) {
    // Updates from an earlier run, or after the check ended, are dropped: if run 2 starts while
    // run 1's progress is still queued, m_run is 2 and run 1's call returns.
    if (run != m_run || !isChecking())
        return;
    // The range is set on each update, so a busy bar becomes a fraction: 3 of 12 shows a quarter.
    prgCheck->setRange(0, total);
    prgCheck->setValue(done);
}

void frmCheck::checkDone() {
    m_report = m_watcher.result();
    setChecking(false);
    showReport();
    emit checkFinished();
}

void frmCheck::setChecking(bool checking) {
    m_checking = checking;
    prgCheck->setVisible(checking);
    cmdCancelCheck->setVisible(checking);
    cmdCancelCheck->setEnabled(checking);
    // Save and Print need a report that names a card; the empty report left by startCheck keeps
    // them off.
    const bool haveReport = !checking && !m_report.card.isEmpty();
    cmdSaveReport->setEnabled(haveReport);
    cmdPrintReport->setEnabled(haveReport);
    if (!checking)
        prgCheck->reset();
}

void frmCheck::showReport() {
    treeFindings->clear();
    lblFindingDetail->clear();
    switch (m_report.status) {
    // A report that is not a card shows only the failure and leaves the tree empty. Cancelled and
    // checked reports go on to list their findings.
    case check::Report::NotACard:
        lblCheckStatus->setText(u"The card cannot be checked: %1"_s.arg(m_report.failure));
        return;
    case check::Report::Cancelled:
        lblCheckStatus->setText(u"The check was cancelled: the findings below are not all there are."_s);
        break;
    case check::Report::Checked:
        lblCheckStatus->setText(
            (m_report.findings.isEmpty()
                 ? u"No problems found on %1."_s.arg(m_report.card)
                 : u"Checked %1. Double-click a finding to go to its place."_s.arg(m_report.card)) +
            m_unsavedNote);
        break;
    }
    // One heading per severity, in the order errors, warnings, information, each with its count
    // even when that is zero. Findings keep the report's order within their heading.
    for (const Severity severity : {Severity::Error, Severity::Warning, Severity::Information}) {
        auto* heading = new QTreeWidgetItem(treeFindings, {headingText(severity, m_report.count(severity))});
        heading->setData(0, FindingRole, -1);
        heading->setFirstColumnSpanned(true);
        for (int i = 0; i < m_report.findings.size(); ++i) {
            const Finding& f = m_report.findings[i];
            if (f.severity != severity)
                continue;
            auto* item = new QTreeWidgetItem(heading, {placeOrCard(f), f.message});
            item->setData(0, FindingRole, i);
            item->setToolTip(0, f.message);
            item->setToolTip(1, f.message);
        }
        // Information is folded only when the report holds 50 or more findings in all, counting
        // every severity; with 49 it stays open.
        heading->setExpanded(severity != Severity::Information || m_report.findings.size() < 50);
    }
    // The Errors heading becomes current, which clears the detail label because headings hold -1.
    if (QTreeWidgetItem* first = treeFindings->topLevelItem(0))
        treeFindings->setCurrentItem(first);
}

void frmCheck::itemActivated(QTreeWidgetItem* item) {
    const int index = item ? item->data(0, FindingRole).toInt() : -1;
    if (index < 0 || index >= m_report.findings.size())
        return;
    jumpTo(m_report.findings[index]);
}

bool frmCheck::jumpTo(const Finding& f) {
    // A slot index becomes a slot reference, or none when the finding has no slot or slotRefOf
    // gives none.
    const std::optional<card::SlotRef> slot = f.slot ? check::slotRefOf(*f.slot) : std::nullopt;
    // A playlist finding opens its entry, or entry 0 when the finding names none. The slot is
    // focused only if the entry's settings could be shown, but the jump counts as made once the
    // entry is shown.
    if (f.playlist) {
        if (!m_navigator.showPlaylistEntry(*f.playlist, f.entry.value_or(0)))
            return false;
        if (slot && m_navigator.showPlaylistEntrySettings())
            m_navigator.focusTimeSlot(*slot);
        return true;
    }
    // A file's own finding (a line of the library file has an entry but no playlist).
    if (!f.file || f.entry || !m_navigator.showLibraryFile(*f.file, bool(slot)))
        return false;
    if (slot)
        m_navigator.focusTimeSlot(*slot);
    return true;
}

bool frmCheck::saveReport(const QString& path) {
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed save
    // leaves any earlier file whole.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        file.write(check::reportText(m_report).toUtf8());
        if (file.commit())
            return true;
    }
    // Open and commit failures both end here, with the path in native separators and the file's
    // error text.
    ui::critical(this, u"The report could not be saved."_s,
                 {.informative = u"%1: %2"_s.arg(QDir::toNativeSeparators(path), file.errorString())});
    return false;
}

void frmCheck::cmdSaveReport_Click() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Proposes "Card check.txt" in the documents folder; a cancelled dialog saves nothing.
    const QString path = QFileDialog::getSaveFileName(this, u"Save Report"_s, folder + u"/Card check.txt"_s,
                                                      u"Text files (*.txt);;All files (*)"_s);
    if (!path.isEmpty())
        saveReport(path);
}

void frmCheck::cmdPrintReport_Click() {
    // copies is read back after SelectPrinter, and any count below 1 is printed as one copy.
    qint16 copies = 0;
    qint32 flags = PrintDialog::PD_NOSELECTION | PrintDialog::PD_DISABLEPRINTTOFILE;
    if (!PrintDialog::SelectPrinter(this, copies, flags))
        return;
    QPrinter& printer = PrintDialog::currentPrinter();
    printer.setCopyCount(std::max<int>(1, copies));
    printer.setDocName(u"Card check"_s);
    QTextDocument document;
    // The plain report text is printed in the system's fixed-width font.
    document.setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    document.setPlainText(check::reportText(m_report));
    document.print(&printer);
}

// Closing never waits for the check: it sets the cancel flag and accepts, and the check's end
// later reaches checkDone.
void frmCheck::closeEvent(QCloseEvent* event) {
    cancelCheck();
    event->accept();
}
