#pragma once
// The plan shown before MP3 files are copied onto the card: each file's name on the card and
// why it differs, name clashes, files that are no MP3, and whether everything fits.

#include "card/name_plan.h"
#include "drives/card_copy.h"
#include "session/level_plan.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QThread;
class QWidget;

// The level target's box, as the add plan and Level Card Files both offer it (named spnTarget).
QDoubleSpinBox* levelTargetBox(QWidget* parent);

// Free bytes of the card at root; tests give a fixed number.
using FreeSpaceSource = std::function<qint64(const QString& root)>;

class frmAddFiles : public QDialog {
    Q_OBJECT
public:
    // The loudness columns come last in the model and are shown before the reasons.
    enum Column { ColFile, ColName, ColAction, ColWhy, ColLoudness, ColChange };

    frmAddFiles(QWidget* parent, const QString& cardRoot, const QStringList& paths);
    ~frmAddFiles() override; // stops the decoding check

    // Empty: QStorageInfo of the card root.
    static void setFreeSpaceSource(FreeSpaceSource source);

    QTableWidget* tblPlan = nullptr;
    QPushButton* cmdUseDeviceNames = nullptr;
    QComboBox* cboClash = nullptr;
    QLabel* lblSpace = nullptr;
    QLabel* lblNameProblem = nullptr;
    QCheckBox* chkLevel = nullptr;
    QDoubleSpinBox* spnTarget = nullptr;
    QLabel* lblMeasure = nullptr; // how far measuring has come
    QPushButton* cmdCopy = nullptr;
    QPushButton* cmdCancel = nullptr;

    const card::NamePlan& plan() const { return m_plan; }
    const QList<card::NameSource>& sources() const { return m_sources; }
    // The copies the plan makes, in the library's order.
    // Levelled when chkLevel is ticked: each file's gain changed on its way to the card.
    QList<drives::CopyJob> jobs() const;
    bool checking() const { return m_pending > 0; } // files still being decoded

private:
    void startChecks();
    void checked(int index, bool decodes, const QString& reason, const session::LevelMeasure& measure);
    void replan();
    void fillTable();
    void fitColumns();
    void nameEdited(int row, int column);
    void useDeviceNames();
    void whyClicked(int row, int column); // a warned name: takes the player-safe proposal
    void updateCopy();

    QString m_root;
    QList<card::NameSource> m_sources;
    QList<session::LevelMeasure> m_measures; // per source
    QList<QStringList> m_nameProblems;       // per source: why the typed name is not usable
    QStringList m_cardFiles;
    qint64 m_freeBytes = 0;
    qint64 m_clusterBytes = 0;
    card::NamePlan m_plan;
    int m_pending = 0;
    bool m_filling = false;
    bool m_replanQueued = false;
    std::atomic_bool m_stop{false};
    QThread* m_checker = nullptr;
};
