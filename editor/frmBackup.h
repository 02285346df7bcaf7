#pragma once
// File → Back Up Card…: where the backup file goes, whether the music goes in too (its size
// shown), and the backup written off the window's thread with progress and Cancel.

#include <QDialog>
#include <QPointer>

class BackgroundWork;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
namespace session {
class CardSession;
}

class frmBackup : public QDialog {
    Q_OBJECT
public:
    explicit frmBackup(session::CardSession& session, QWidget* parent = nullptr);

    QLabel* lblBackupCard = nullptr;
    QLineEdit* txtBackupFile = nullptr;
    QPushButton* cmdBrowseBackup = nullptr;
    QCheckBox* chkIncludeMusic = nullptr;
    QProgressBar* prgBackup = nullptr;
    QLabel* lblBackupState = nullptr;
    QPushButton* cmdStartBackup = nullptr;
    QPushButton* cmdCancelBackup = nullptr;

    // The card's music and a proposed file name, read afresh for the chosen card.
    void prepare();
    QFileDialog* fileDialog() const { return m_fileDialog; }
    bool isWorking() const;
    QString lastResult() const { return m_result; } // the last backup's outcome, as shown

signals:
    void finished(bool ok);

protected:
    void reject() override; // Esc or the title bar's close: cancels work first

private:
    void browse();
    void start();
    void done(const QString& file, const QString& error, int texts, int music);

    session::CardSession& m_session;
    BackgroundWork* m_work;
    QPointer<QFileDialog> m_fileDialog;
    QString m_result;
    int m_sizing = 0; // music sizes of an earlier card are dropped
};
