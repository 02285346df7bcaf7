/*
 * Restores the card from a backup file in three steps, each run off the window's thread through
 * BackgroundWork. openBackup reads and checks the file, unpacking its music into a temporary
 * folder. read keeps the contents and calls replan, which compares them with the card into a
 * RestorePlan shown as a tree. restore applies that plan and then replans to show what is left to
 * change. The flags m_read, m_refused and m_planned, together with the plan, decide through
 * setBusy which controls are enabled. Each step refuses to start while work is running, and ready
 * and restored tell the caller when a step ends.
 */
#include "editor/frmRestore.h"

#include "card/card_formats.h"
#include "editor/background_work.h"
#include "session/card_session.h"
#include "session/playlist_model.h"
#include "ui/message_box.h"
#include "ui/widget_kit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Carries the plan result, or the card's read error, from the worker back to the callback that
// shows it.
struct Planned {
    card::CardResult<backup::RestorePlan> plan;
};

} // namespace

frmRestore::frmRestore(session::CardSession& session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName(u"frmRestore"_s);
    setWindowTitle(u"Restore Card"_s);
    resize(640, 520);
    lblRestoreBackup = ui::plainLabel(this, "lblRestoreBackup", QString());
    lblRestoreBackup->setWordWrap(true);
    treeRestore = ui::named<QTreeWidget>(this, "treeRestore");
    treeRestore->setHeaderLabels({u"What restoring would change on the card"_s});
    treeRestore->setUniformRowHeights(true);
    chkIdentical = ui::named<QCheckBox>(this, "chkIdentical", u"Make the card identical"_s);
    chkIdentical->setToolTip(u"Also remove the music and settings files on the card that the backup does "
                             u"not hold"_s);
    prgRestore = ui::named<QProgressBar>(this, "prgRestore");
    prgRestore->setTextVisible(false);
    // The progress bar gets its fill from BackgroundWork, which is handed the bar below.
    prgRestore->setRange(0, 1000);
    lblRestoreState = ui::plainLabel(this, "lblRestoreState", QString());
    lblRestoreState->setWordWrap(true);
    // Three lines of height are reserved so the layout does not jump as the status text wraps or
    // grows.
    lblRestoreState->setMinimumHeight(fontMetrics().lineSpacing() * 3);
    cmdRestore =
        ui::button(this, "cmdRestore", u"Restore"_s,
                   u"Put the backup onto the card (the card as it is now is kept in its history first)"_s);
    cmdCancelRestore =
        ui::button(this, "cmdCancelRestore", u"Cancel"_s, u"Stop, or close this window (Esc)"_s);
    m_work = new BackgroundWork(prgRestore, this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkIdentical);
    buttons->addStretch();
    buttons->addWidget(cmdRestore);
    buttons->addWidget(cmdCancelRestore);
    auto* column = new QVBoxLayout(this);
    column->addWidget(lblRestoreBackup);
    column->addWidget(treeRestore, 1);
    column->addWidget(prgRestore);
    column->addWidget(lblRestoreState);
    column->addLayout(buttons);

    connect(chkIdentical, &QCheckBox::toggled, this, &frmRestore::replan);
    connect(cmdRestore, &QPushButton::clicked, this, &frmRestore::restore);
    connect(cmdCancelRestore, &QPushButton::clicked, this, &frmRestore::reject);
    // Nothing has been read yet, so Restore and the checkbox both start disabled.
    setBusy(false);
}

frmRestore::~frmRestore() {
    // The explicit delete in the body runs before the members are destroyed, so m_music still
    // exists while the work is waited for.
    delete m_work; // waits for the work, which writes into m_music
    m_work = nullptr;
}

bool frmRestore::isWorking() const {
    // Also false once the destructor has cleared m_work.
    return m_work && m_work->isRunning();
}

QString frmRestore::lblRestoreStateText() const {
    return lblRestoreState->text();
}

void frmRestore::setBusy(bool busy) {
    // Restore needs an idle dialog, a current plan, a usable backup and a plan that changes
    // something. The checkbox needs only a read, usable backup, since toggling it only replans.
    cmdRestore->setEnabled(!busy && m_planned && !m_refused && !m_plan.changesNothing());
    chkIdentical->setEnabled(!busy && m_read && !m_refused);
}

void frmRestore::openBackup(const QString& file) {
    // A second backup is ignored while any work runs, because the running work still writes into
    // the current m_music.
    if (m_work->isRunning())
        return;
    m_file = file;
    m_read = m_refused = m_planned = false;
    m_contents = {};
    m_plan = {};
    treeRestore->clear();
    lblRestoreBackup->setText(u"Backup file: %1"_s.arg(file));
    lblRestoreState->setText(u"Reading and checking the backup…"_s);
    // Replacing the pointer drops the previous temporary folder. If a new one cannot be made,
    // readBackup gets an empty music path.
    m_music = std::make_unique<QTemporaryDir>();
    setBusy(true);
    const QString music = m_music->isValid() ? m_music->path() : QString();
    const backup::WorkHooks hooks = m_work->hooks();
    // The worker gets copies of the file name, music path and hooks. read then receives its
    // outcome.
    m_work->run<backup::ReadOutcome>([file, music, hooks] { return backup::readBackup(file, music, hooks); },
                                     [this](const backup::ReadOutcome& outcome) { read(outcome); });
}

void frmRestore::read(const backup::ReadOutcome& outcome) {
    // A refused backup sets m_refused, which keeps replan and Restore off until another backup is
    // opened. A cancel is told apart by its reason text and gets no error box.
    if (!outcome.ok()) {
        m_refused = true;
        setBusy(false);
        const QString why =
            outcome.reason == backup::cancelledText()
                ? u"Reading the backup was cancelled; nothing was written to the card."_s
                : u"This backup cannot be used, as %1. Nothing was written to the card."_s.arg(
                      outcome.reason);
        lblRestoreState->setText(why);
        if (outcome.reason != backup::cancelledText())
            ui::critical(this, u"%1\n%2"_s.arg(m_file, why));
        // Reports the end of a refused read here. After a successful read, replan takes over.
        emit ready();
        return;
    }
    m_contents = outcome.contents;
    m_read = true;
    const backup::Manifest& m = m_contents.manifest;
    lblRestoreBackup->setText(
        u"Backup file: %1\nMade %2 of the card \"%3\" by version %4: %5 text files, %6 "
        u"music files."_s.arg(m_file, QLocale().toString(m.created.toLocalTime(), QLocale::ShortFormat))
            .arg(m.cardLabel.isEmpty() ? u"(no label)"_s : m.cardLabel, m.programVersion)
            .arg(m_contents.texts.size())
            .arg(m_contents.music.size()));
    replan();
}

void frmRestore::replan() {
    // Does nothing until a usable backup is read, and never while other work runs. It is called
    // after reading, on every checkbox toggle, and after each restore.
    if (!m_read || m_refused || m_work->isRunning())
        return;
    const QString root = m_session.root();
    // With no card chosen, only a message is shown. The flags and the controls keep their states.
    if (root.isEmpty()) {
        lblRestoreState->setText(u"No card is chosen: choose the card to restore onto in the main window."_s);
        return;
    }
    m_planned = false;
    setBusy(true);
    lblRestoreState->setText(u"Comparing the backup with the card…"_s);
    // The card's music is read whole for its hashes: off the window's thread.
    const bool identical = chkIdentical->isChecked();
    // The contents and the checkbox state are copied now, so the worker never reads the dialog's
    // members.
    const backup::BackupContents contents = m_contents;
    m_work->run<Planned>(
        [root, contents, identical] { return Planned{backup::planRestore(root, contents, identical)}; },
        [this](const Planned& planned) {
            if (!planned.plan.ok()) {
                lblRestoreState->setText(u"The card could not be read: "_s + planned.plan.error->text());
                setBusy(false);
                emit ready();
                return;
            }
            m_plan = planned.plan.value;
            m_planned = true;
            showPlan();
            setBusy(false);
            emit ready();
        });
}

void frmRestore::showPlan() {
    treeRestore->clear();
    // Playlists are titled with the name file from the backup, or with just their number when it
    // has none. Removed playlists below are shown by number only.
    auto titleOf = [this](const QString& number) {
        const QByteArray name = m_contents.texts.value(card::playlistNameFile(number));
        return name.isEmpty() ? u"Playlist %1"_s.arg(number)
                              : u"Playlist %1 \"%2\""_s.arg(number, card::parseNameFile(name));
    };
    // Empty groups are left out. A group is opened only when it holds 20 items or fewer.
    auto group = [this](const QString& heading, const QStringList& items) {
        if (items.isEmpty())
            return;
        auto* top = new QTreeWidgetItem(treeRestore, {u"%1 (%2)"_s.arg(heading).arg(items.size())});
        for (const QString& item : items)
            new QTreeWidgetItem(top, {item});
        top->setExpanded(items.size() <= 20);
    };
    QStringList added, changed;
    for (const QString& n : m_plan.playlistsAdded)
        added << titleOf(n);
    for (const QString& n : m_plan.playlistsChanged)
        changed << titleOf(n);
    QStringList removed;
    for (const QString& n : m_plan.playlistsRemoved)
        removed << u"Playlist %1"_s.arg(n);
    group(u"Playlists added"_s, added);
    group(u"Playlists changed"_s, changed);
    group(u"Playlists removed"_s, removed);
    group(u"Settings and library file changed"_s, m_plan.filesChanged);
    group(u"Settings files removed"_s, m_plan.filesRemoved);
    group(u"Music missing on the card, copied from the backup"_s, m_plan.musicMissing);
    group(u"Music different on the card (by SHA-256), replaced from the backup"_s, m_plan.musicDifferent);
    group(u"Music not in the backup, removed"_s, m_plan.musicRemoved);
    group(u"Music not in the backup, left alone"_s, m_plan.musicLeft);
    const QString next = m_plan.changesNothing() ? u"The card already holds what the backup holds."_s
                                                 : u"Click Restore to make these changes."_s;
    // The outcome of the last restore is shown once, above the new plan's summary, then cleared so
    // a later replan shows only its own summary.
    lblRestoreState->setText(m_outcome.isEmpty() ? next : m_outcome + u'\n' + next);
    m_outcome.clear();
}

void frmRestore::restore() {
    // The same conditions that enable the Restore button, checked again here.
    if (!m_planned || m_refused || m_work->isRunning() || m_plan.changesNothing())
        return;
    session::PlaylistModel& playlist = *m_session.playlist();
    const QString number = playlist.number();
    const bool touches = m_plan.playlistsAdded.contains(number) || m_plan.playlistsChanged.contains(number) ||
                         m_plan.playlistsRemoved.contains(number);
    // Asks only when the main window's playlist is unsaved and the plan adds, changes or removes
    // that same number. Any other plan goes ahead without a question.
    if (!playlist.isSaved() && touches &&
        !ui::askYesNo(this,
                      u"Playlist %1 has unsaved changes in the main window. Restoring replaces it on the "
                      u"card, and the main window then shows the restored playlist (Edit → Undo "
                      u"brings your changes back). Restore?"_s.arg(number)))
        return;
    const QString root = m_session.root();
    // The mark is passed to afterRestore in the callback, whatever the restore's outcome.
    const session::CardSession::RestoreMark mark = m_session.beforeRestore();
    setBusy(true);
    lblRestoreState->setText(u"Restoring…"_s);
    const backup::WorkHooks hooks = m_work->hooks();
    // Adapts the work's hooks to the copying: cancel is shared, and the copy's byte counts feed
    // the progress bar.
    drives::CopyHooks copy;
    copy.cancel = hooks.cancel;
    copy.progress = [hooks](const drives::CopyProgress& p) { hooks.progress(p.bytesDone, p.bytesTotal); };
    const backup::BackupContents contents = m_contents;
    const backup::RestorePlan plan = m_plan;
    m_work->run<card::CardStatus>(
        [root, contents, plan, copy] { return backup::applyRestore(root, contents, plan, copy); },
        [this, mark](const card::CardStatus& error) {
            m_session.afterRestore(mark);
            const bool cancelled = m_work->cancelled();
            // An empty status means success and goes to the status bar. A failure shows an error
            // box, and a cancel shows only the text in the dialog.
            const QString text = cancelled ? u"The restore was cancelled. Files already put back stay; "
                                             u"nothing is half-written."_s
                                 : error ? u"The restore stopped: "_s + error->text()
                                         : u"The card is restored from %1."_s.arg(m_file);
            if (!error)
                m_session.showStatus(text);
            else if (!cancelled)
                ui::critical(this, text);
            // The old plan no longer matches the card, so it is dropped and a new one is made.
            // m_outcome keeps this result above the new plan.
            m_planned = false;
            m_outcome = text;
            emit restored();
            replan();
        });
}

void frmRestore::reject() {
    // While work runs, Cancel and Esc only ask it to stop and keep the dialog open. The work's own
    // callback then reports how it ended.
    if (m_work->isRunning()) {
        m_work->cancel();
        lblRestoreState->setText(u"Cancelling…"_s);
        return;
    }
    QDialog::reject();
}
