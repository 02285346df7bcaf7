#pragma once
// File → "Level Card Files…": the card's tracks with their loudness, peak and the gain change
// that brings them to a target; the ticked ones are rewritten through the safe copy (a temporary,
// flushed, read back, then renamed over the old file).

#include "session/level_plan.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <atomic>

class QAction;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QThread;
namespace drives {
class CardCopy;
}
namespace session {
class CardSession;
}

class frmLevelCard : public QDialog {
    Q_OBJECT
public:
    enum Column { ColFile, ColLoudness, ColPeak, ColChange };

    frmLevelCard(session::CardSession& session, QWidget* parent);
    ~frmLevelCard() override; // stops measuring and levelling

    QTableWidget* tblTracks = nullptr;
    QDoubleSpinBox* spnTarget = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* prgLevel = nullptr;
    QPushButton* cmdLevel = nullptr;
    QPushButton* cmdCancel = nullptr; // stops levelling; closes the window otherwise

    bool measuring() const { return m_pending > 0; }
    bool levelling() const;
    const QStringList& files() const { return m_files; }

signals:
    void levelled(); // a levelling run ended, whatever its outcome

private:
    void measure(const QList<int>& rows);
    void measured(int row, const session::LevelMeasure& m);
    void fillRow(int row);
    void fillTable();
    void level();
    void finished();
    void cancelOrClose();
    void updateButtons();

    session::CardSession& m_session;
    QString m_root;
    QStringList m_files;
    QList<session::LevelMeasure> m_measures;
    QList<int> m_levelledRows;
    QString m_note;      // the outcome of the last levelling
    int m_pending = 0;   // files still being measured
    int m_measuring = 0; // of so many
    std::atomic_bool m_stop{false};
    QThread* m_measurer = nullptr;
    drives::CardCopy* m_copy = nullptr;
};

// Puts "Level Card Files…" into fileMenu; the window opens for the session's chosen card.
QAction* addLevelCardMenu(session::CardSession& session, QWidget* window, QMenu* fileMenu);
