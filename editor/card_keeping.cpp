/*
 * Adds three File-menu entries, each opening one window that is created on first use and reused
 * after that. The windows are held in QPointer members, which read null once a window is
 * destroyed, so the next request builds a new one. Every entry first checks that the session has a
 * card root. Restoring goes through a file dialog whose fileSelected signal leads to showRestore,
 * which loads the chosen backup into the restore window. The accessors return these windows and
 * the dialog, and each may be null.
 */
#include "editor/card_keeping.h"

#include "editor/frmBackup.h"
#include "editor/frmHistory.h"
#include "editor/frmRestore.h"
#include "session/card_session.h"
#include "ui/message_box.h"
#include "ui/widget_kit.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

CardKeeping::CardKeeping(session::CardSession& session, QWidget* window, QMenu* fileMenu)
    : QObject(window), m_session(session), m_window(window) {
    mnuCardHistory = ui::action(this, "mnuCardHistory", u"Card History…"_s);
    mnuCardHistory->setToolTip(
        u"Earlier versions of the card's playlists and settings, kept on this computer"_s);
    mnuBackupCard = ui::action(this, "mnuBackupCard", u"Back Up Card…"_s);
    mnuBackupCard->setToolTip(u"Write the card's show into one backup file"_s);
    mnuRestoreCard = ui::action(this, "mnuRestoreCard", u"Restore Card…"_s);
    mnuRestoreCard->setToolTip(u"Put a backup file back onto the card"_s);
    fileMenu->addSeparator();
    fileMenu->addActions({mnuCardHistory, mnuBackupCard, mnuRestoreCard});
    connect(mnuCardHistory, &QAction::triggered, this, &CardKeeping::showHistory);
    connect(mnuBackupCard, &QAction::triggered, this, &CardKeeping::showBackup);
    connect(mnuRestoreCard, &QAction::triggered, this, &CardKeeping::chooseRestore);
}

// An empty session root means no card is chosen. The user is told, and every caller returns
// without opening anything.
bool CardKeeping::haveCard() {
    if (!m_session.root().isEmpty())
        return true;
    ui::critical(m_window, u"No SD card is chosen. Choose the card in the drive box first."_s);
    return false;
}

void CardKeeping::showHistory() {
    if (!haveCard())
        return;
    if (!m_history)
        m_history = new frmHistory(m_session, m_window);
    m_history->reload();
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
}

void CardKeeping::showBackup() {
    if (!haveCard())
        return;
    if (!m_backup)
        m_backup = new frmBackup(m_session, m_window);
    // A backup already in progress keeps its state, so prepare() runs only on an idle window.
    if (!m_backup->isWorking())
        m_backup->prepare();
    m_backup->show();
    m_backup->raise();
}

void CardKeeping::chooseRestore() {
    if (!haveCard())
        return;
    // The dialog starts in Documents and falls back to the home folder when none is reported or
    // the folder does not exist.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto* dialog = new QFileDialog(m_window, u"Restore Card"_s,
                                   folder.isEmpty() || !QDir(folder).exists() ? QDir::homePath() : folder,
                                   u"Zip files (*.zip);;All files (*)"_s);
    dialog->setObjectName(u"dlgRestoreFile"_s);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The dialog deletes itself when closed, after which m_restoreDialog, a QPointer, reads null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &CardKeeping::showRestore);
    m_restoreDialog = dialog;
    dialog->open();
}

void CardKeeping::showRestore(const QString& backupFile) {
    if (!haveCard())
        return;
    // While a restore runs, a newly chosen file is not opened. The busy window is only raised.
    if (m_restore && m_restore->isWorking()) {
        m_restore->raise();
        return;
    }
    if (!m_restore)
        m_restore = new frmRestore(m_session, m_window);
    m_restore->show();
    m_restore->raise();
    // The window is shown before the backup is opened, so it is already visible while the file
    // loads.
    m_restore->openBackup(backupFile);
}

frmHistory* CardKeeping::historyWindow() const {
    return m_history;
}

frmBackup* CardKeeping::backupWindow() const {
    return m_backup;
}

frmRestore* CardKeeping::restoreWindow() const {
    return m_restore;
}

QFileDialog* CardKeeping::restoreFileDialog() const {
    return m_restoreDialog;
}
