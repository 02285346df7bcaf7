#pragma once
// File → Card History…: the chosen card's snapshots with what changed, one file of a snapshot
// beside the card's file now, and "Restore This Version" for that file or the whole snapshot.
// A view of session::CardHistory.

#include "session/card_history.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTreeWidget;

class frmHistory : public QWidget {
    Q_OBJECT
public:
    explicit frmHistory(session::CardSession& session, QWidget* parent = nullptr);

    QLabel* lblHistoryCard = nullptr;
    QTreeWidget* lstSnapshots = nullptr;     // When | What changed, newest first
    QListWidget* lstSnapshotFiles = nullptr; // the files of the chosen snapshot
    QTableWidget* tblCompare = nullptr;      // Then | Now, differences marked
    QRadioButton* optRestoreFile = nullptr;
    QRadioButton* optRestoreSnapshot = nullptr;
    QPushButton* cmdRestoreVersion = nullptr;
    QPushButton* cmdCloseHistory = nullptr;
    QLabel* lblHistoryState = nullptr;

    // Reads the chosen card's history again and shows its newest snapshot.
    void reload();
    session::CardHistory& history() { return m_history; }

private:
    void snapshotChosen();
    void fileChosen();
    void restoreVersion();
    int snapshotIndex() const;
    QString filePath() const;

    session::CardSession& m_session;
    session::CardHistory m_history;
    QString m_shownId; // the version shown, kept across reloads
};
