#pragma once
// Keeping the show safe: the File menu's "Card History…", "Back Up Card…" and "Restore Card…",
// and the windows they open, each a view of the session and the backup module.

#include <QObject>
#include <QPointer>

class QAction;
class QFileDialog;
class QMenu;
class QWidget;
class frmBackup;
class frmHistory;
class frmRestore;
namespace session {
class CardSession;
}

class CardKeeping : public QObject {
    Q_OBJECT
public:
    // window: the main window the dialogs belong to; fileMenu: where the entries go.
    CardKeeping(session::CardSession& session, QWidget* window, QMenu* fileMenu);

    QAction* mnuCardHistory = nullptr;
    QAction* mnuBackupCard = nullptr;
    QAction* mnuRestoreCard = nullptr;

    void showHistory();
    void showBackup();
    // Asks for a backup file (restoreFileDialog), then shows what restoring it would change.
    void chooseRestore();
    void showRestore(const QString& backupFile);

    frmHistory* historyWindow() const;
    frmBackup* backupWindow() const;
    frmRestore* restoreWindow() const;
    QFileDialog* restoreFileDialog() const;

private:
    bool haveCard();

    session::CardSession& m_session;
    QWidget* m_window;
    QPointer<frmHistory> m_history;
    QPointer<frmBackup> m_backup;
    QPointer<frmRestore> m_restore;
    QPointer<QFileDialog> m_restoreDialog;
};
