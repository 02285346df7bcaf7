/*
 * Builds the dialog that picks which tracks receive one track's settings: one checkable row per
 * name, with a badge icon and tooltip on rows whose hasSettings flag is true, and buttons to tick
 * all or none. Apply accepts and Cancel rejects. After the dialog closes, the caller reads the
 * ticked rows through checkedRows. Those row numbers index the names list it passed in, because
 * rows are added in that order.
 */
#include "advanced/frmApplyTo.h"

#include "ui/keyboard.h"
#include "ui/widget_kit.h"

#include <QBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

using namespace Qt::StringLiterals;

frmApplyTo::frmApplyTo(QWidget* parent, const QStringList& names, const QList<bool>& hasSettings)
    : QDialog(parent) {
    setObjectName(u"frmApplyTo"_s);
    setWindowTitle(u"Apply Settings To"_s);
    auto* label = ui::plainLabel(this, u"lblApplyTo"_s, u"Tick the tracks that get these settings:"_s);
    lstApplyTo = ui::named<QListWidget>(this, u"lstApplyTo"_s);
    lstApplyTo->setUniformItemSizes(true);
    const QIcon mark(ui::settingsBadge(16));
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto* item = new QListWidgetItem(names[i], lstApplyTo);
        // The flags leave out Qt::ItemIsEditable, so a name cannot be edited and ticking is the
        // only change a user can make.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // hasSettings may be shorter than names: rows past its end count as having no settings, so
        // the default empty list marks none.
        const bool has = i < hasSettings.size() && hasSettings[i];
        // The flag is stored on the item as well as shown by the icon, so it can be read back
        // through HasSettingsRole.
        item->setData(HasSettingsRole, has);
        if (has) {
            item->setIcon(mark);
            item->setToolTip(u"Has settings of its own: applying replaces them"_s);
        }
    }
    label->setBuddy(lstApplyTo);
    cmdCheckAll = ui::button(this, u"cmdCheckAll"_s, u"Tick All"_s);
    cmdCheckNone = ui::button(this, u"cmdCheckNone"_s, u"Tick None"_s);
    cmdApply = ui::button(this, u"cmdApply"_s, u"Apply"_s);
    // As the default button, Apply is what Enter triggers in the dialog.
    cmdApply->setDefault(true);
    cmdCancel = ui::button(this, u"cmdCancel"_s, u"Cancel"_s);
    connect(cmdCheckAll, &QPushButton::clicked, this, [this] { checkAll(true); });
    connect(cmdCheckNone, &QPushButton::clicked, this, [this] { checkAll(false); });
    connect(cmdApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdCheckAll);
    buttons->addWidget(cmdCheckNone);
    buttons->addStretch(1);
    buttons->addWidget(cmdApply);
    buttons->addWidget(cmdCancel);
    auto* page = new QVBoxLayout(this);
    page->addWidget(label);
    page->addWidget(lstApplyTo, 1);
    page->addLayout(buttons);
    resize(420, 460);
    ui::showFocusFrames(this);
}

// Row numbers match positions in the names given to the constructor; the list is empty when
// nothing is ticked.
QList<int> frmApplyTo::checkedRows() const {
    QList<int> rows;
    for (int i = 0; i < lstApplyTo->count(); ++i)
        if (lstApplyTo->item(i)->checkState() == Qt::Checked)
            rows.append(i);
    return rows;
}

void frmApplyTo::checkAll(bool on) {
    for (int i = 0; i < lstApplyTo->count(); ++i)
        lstApplyTo->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}
