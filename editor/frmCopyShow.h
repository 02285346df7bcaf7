#pragma once
// Copy Show to Other Cards: the chosen card's show onto the cards ticked in the drive list, each
// with its plan before and its report after, one progress bar for all of them. The plans and the
// copy are backup::planShowCopy and backup::ShowCopier; this window only shows them.

#include "backup/copy_show.h"

#include <QMap>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class frmCopyShow : public QWidget {
    Q_OBJECT
public:
    using Roots = std::function<QStringList()>;
    // A window of its own, owned by parent: sourceRoot is the card the show comes from, cards the
    // drive list's cards.
    frmCopyShow(std::function<QString()> sourceRoot, Roots cards, QWidget* parent);
    ~frmCopyShow() override;

    // Reads the source and the cards afresh (not while copying).
    void refresh();
    // Ticks a card (added to the list when it is not there); while copying it joins the copy.
    void tickCard(const QString& root);
    void startCopy();
    bool isCopying() const;
    // A card's top line in treeCopyPlan: its plan before the copy, its report after.
    QString cardLine(const QString& root) const;

    // Controls, named as their objectName.
    QLabel* lblCopySource = nullptr;
    QListWidget* lstCopyCards = nullptr;
    QPushButton* cmdAddCard = nullptr;
    QCheckBox* chkMakeIdentical = nullptr;
    QTreeWidget* treeCopyPlan = nullptr;
    QProgressBar* prgCopyShow = nullptr;
    QLabel* lblCopyStatus = nullptr;
    QPushButton* cmdCopyShow = nullptr;
    QPushButton* cmdCancelCopy = nullptr;
    QPushButton* cmdClose = nullptr;

signals:
    void copyFinished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void itemChanged(QListWidgetItem* item);
    void cmdAddCard_Click();
    void replanAll();
    void plan(const QString& root);
    void showPlan(const backup::CopyShowPlan& plan);
    void showReport(const backup::CopyShowReport& report);
    void copyDone();
    QTreeWidgetItem* cardItem(const QString& root);
    QStringList tickedCards() const;
    void updateButtons();

    std::function<QString()> m_sourceRoot;
    Roots m_cards;
    QString m_source;
    QThreadPool m_planner;
    int m_planRun = 0; // plans of an earlier source or setting are dropped
    QPointer<backup::ShowCopier> m_copier;
    int m_copied = 0, m_failed = 0;
};
