#pragma once
// The Check Card window: the check's findings by severity, each a double-click away from its
// place in the main or advanced window. The check runs on the pool; the window stays usable.

#include "check/card_check.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <memory>

namespace session {
class CardSession;
class Navigator;
} // namespace session
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class frmCheck : public QWidget {
    Q_OBJECT
public:
    // A window of its own, owned by parent; closing hides it and cancels a running check. It checks
    // the session's card and sends the user to findings' places through navigator.
    frmCheck(session::CardSession& cardSession, session::Navigator& navigator, QWidget* parent);
    ~frmCheck() override;

    // Checks the card afresh; a check already running is cancelled first.
    void startCheck();
    void cancelCheck();
    bool isChecking() const { return m_checking; }
    const check::Report& report() const { return m_report; }

    // Goes to the finding's place; false when it has none the windows can show.
    bool jumpTo(const check::Finding& finding);
    // Writes the plain-text report whole, or shows why it could not.
    bool saveReport(const QString& path);

    // Controls, named as their objectName.
    QLabel* lblCheckStatus = nullptr;
    QTreeWidget* treeFindings = nullptr;
    QLabel* lblFindingDetail = nullptr; // the current finding's place and whole text
    QProgressBar* prgCheck = nullptr;
    QPushButton* cmdCheckAgain = nullptr;
    QPushButton* cmdCancelCheck = nullptr;
    QPushButton* cmdSaveReport = nullptr;
    QPushButton* cmdPrintReport = nullptr;
    QPushButton* cmdClose = nullptr;

signals:
    void checkFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showProgress(int run, int done, int total);
    void checkDone();
    void showReport();
    void itemActivated(QTreeWidgetItem* item);
    void cmdSaveReport_Click();
    void cmdPrintReport_Click();
    void setChecking(bool checking);

    session::CardSession& m_session;
    session::Navigator& m_navigator;
    QString m_unsavedNote; // what the check read, when the window's playlist differs from the card's
    QThreadPool m_runner;
    QFutureWatcher<check::Report> m_watcher;
    // Shared with the running check, which may outlive a cancelled start.
    std::shared_ptr<std::atomic<bool>> m_cancel;
    check::Report m_report;
    int m_run = 0;           // progress of an earlier check is ignored
    bool m_checking = false; // until its report is shown
};
