#pragma once
// Chooses the tracks one track's settings go to: every playlist entry or library file, each
// with a check box; those with settings of their own carry the library's "S" mark.

#include <QDialog>
#include <QList>
#include <QStringList>

class QListWidget;
class QPushButton;

class frmApplyTo : public QDialog {
    Q_OBJECT
public:
    // An item's mark, as a bool: the track has settings of its own.
    static constexpr int HasSettingsRole = Qt::UserRole + 1;

    // hasSettings: item for item (missing items: none).
    frmApplyTo(QWidget* parent, const QStringList& names, const QList<bool>& hasSettings = {});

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
