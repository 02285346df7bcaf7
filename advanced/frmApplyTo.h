#pragma once
// Chooses the tracks one track's settings go to: every playlist entry or library file, each
// with a check box.

#include <QDialog>
#include <QList>
#include <QStringList>

class QListWidget;
class QPushButton;

class frmApplyTo : public QDialog {
    Q_OBJECT
public:
    frmApplyTo(QWidget* parent, const QStringList& names);

    // The rows ticked, in list order.
    QList<int> checkedRows() const;

    QListWidget* lstApplyTo = nullptr;
    QPushButton* cmdCheckAll = nullptr;
    QPushButton* cmdCheckNone = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void checkAll(bool on);
};
