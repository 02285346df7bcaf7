#pragma once
// File → Restore Card…: a backup file read and checked off the window's thread, then what a
// restore would change on the chosen card (treeRestore), "Make the card identical", and the
// restore itself with progress and Cancel. A backup that fails its checks is refused with the
// reason, and nothing is written.

#include "backup/backup_file.h"
#include "backup/restore.h"

#include <QDialog>

#include <memory>

class BackgroundWork;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTemporaryDir;
class QTreeWidget;
namespace session {
class CardSession;
}

class frmRestore : public QDialog {
    Q_OBJECT
public:
    explicit frmRestore(session::CardSession& session, QWidget* parent = nullptr);
    ~frmRestore() override;

    QLabel* lblRestoreBackup = nullptr;
    QTreeWidget* treeRestore = nullptr;
    QCheckBox* chkIdentical = nullptr;
    QProgressBar* prgRestore = nullptr;
    QLabel* lblRestoreState = nullptr;
    QPushButton* cmdRestore = nullptr;
    QPushButton* cmdCancelRestore = nullptr;

    // Reads and checks file, then shows what restoring it onto the chosen card would change.
    void openBackup(const QString& file);
    bool isWorking() const;
    bool refused() const { return m_refused; } // the backup failed its checks
    const backup::RestorePlan& plan() const { return m_plan; }
    QString lastResult() const { return lblRestoreStateText(); }

signals:
    void ready();    // the plan is shown (or the backup refused)
    void restored(); // a restore ended (done, failed or cancelled)

protected:
    void reject() override; // Esc or close: cancels work first

private:
    QString lblRestoreStateText() const;
    void read(const backup::ReadOutcome& outcome);
    void replan();
    void showPlan();
    void restore();
    void setBusy(bool busy);

    session::CardSession& m_session;
    BackgroundWork* m_work;
    std::unique_ptr<QTemporaryDir> m_music; // the backup's music, checked, while the window is open
    QString m_file;
    backup::BackupContents m_contents;
    backup::RestorePlan m_plan;
    bool m_read = false;
    bool m_refused = false;
    bool m_planned = false;
    QString m_outcome; // of the restore just ended, shown above the plan that follows it
};
