/*
 * Each factory creates its control through named, which passes the parent and sets the objectName,
 * then applies the shared settings. The readers and selectRow go through the view's selection
 * model, so they work for list widgets and model views alike.
 */
#include "ui/widget_kit.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace ui {

QPushButton* button(QWidget* parent, QAnyStringView name, const QString& caption, const QString& toolTip,
                    const QKeySequence& shortcut) {
    auto* b = named<QPushButton>(parent, name, caption);
    // With both off, a dialog never presses this button on Enter by itself; only a filter such as
    // pressButtonsOnEnter does.
    b->setAutoDefault(false);
    b->setDefault(false);
    if (!shortcut.isEmpty())
        b->setShortcut(shortcut);
    // With a shortcut the tip names it in the platform's own text, as in "Delete (Del)"; with no
    // tip none is set, even with a shortcut.
    if (!toolTip.isEmpty())
        b->setToolTip(shortcut.isEmpty()
                          ? toolTip
                          : toolTip + u" ("_s + shortcut.toString(QKeySequence::NativeText) + u')');
    return b;
}

QListWidget* listBox(QWidget* parent, QAnyStringView name) {
    auto* l = named<QListWidget>(parent, name);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    // Uniform rows let the view size every row from one, which keeps long lists cheap.
    l->setUniformItemSizes(true);
    return l;
}

QListView* listView(QWidget* parent, QAnyStringView name) {
    auto* l = named<QListView>(parent, name);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setUniformItemSizes(true);
    // Rows are read-only; no click or key opens an editor.
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return l;
}

QLabel* plainLabel(QWidget* parent, QAnyStringView name, const QString& text) {
    auto* l = named<QLabel>(parent, name);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    return l;
}

QAction* action(QObject* parent, QAnyStringView name, const QString& caption) {
    auto* a = new QAction(caption, parent);
    a->setObjectName(name);
    return a;
}

int selectedRow(const QListWidget* list) {
    // In a single-selection list every selected index shares one row, so the first gives it.
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

namespace {
// A list view shows only its model column, so the index must use that column; other views use
// column 0.
int columnOf(const QAbstractItemView* view) {
    const auto* list = qobject_cast<const QListView*>(view);
    return list ? list->modelColumn() : 0;
}
} // namespace

int selectedRow(const QAbstractItemView* view) {
    // Returns the row of the first selected index, or -1 when none is selected.
    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void selectRow(QAbstractItemView* view, int row) {
    QItemSelectionModel* selection = view->selectionModel();
    // A row past the end yields an invalid index and is handled like -1.
    const QModelIndex at = row < 0 ? QModelIndex() : view->model()->index(row, columnOf(view));
    if (!at.isValid()) {
        selection->clearSelection();
        // NoUpdate moves the current index to none without touching the already cleared selection.
        selection->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        return;
    }
    // ClearAndSelect replaces any selection with this one index and makes it current.
    selection->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    view->scrollTo(at);
}

QStringList itemTexts(const QListWidget* list) {
    QStringList texts;
    texts.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

QPixmap settingsBadge(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x60, 0xa0));
    // Corner radius is a quarter of the side: size 32 gives radius 8.
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 4.0, size / 4.0);
    QFont font = painter.font();
    font.setBold(true);
    // Integer division: size 32 gives a 24 pixel letter, size 10 gives 7.
    font.setPixelSize(size * 3 / 4);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("S"));
    return pixmap;
}

} // namespace ui
