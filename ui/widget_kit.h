#pragma once
// Small factories and readers the windows share. Every control gets its objectName here,
// because tests and help pictures find controls by that name.

#include <QAnyStringView>
#include <QKeySequence>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

class QAction;
class QLabel;
class QAbstractItemView;
class QListView;
class QListWidget;
class QPushButton;

namespace ui {

template <typename W, typename... Args> W* named(QWidget* parent, QAnyStringView name, Args&&... args) {
    auto* w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(name);
    return w;
}

// A button that Enter never presses by itself; the shortcut, if any, is named in the tool tip.
QPushButton* button(QWidget* parent, QAnyStringView name, const QString& caption, const QString& toolTip = {},
                    const QKeySequence& shortcut = {});
// A single-selection list of uniform rows (cheap with 10,000 names).
QListWidget* listBox(QWidget* parent, QAnyStringView name);
// The same look as a view of a model the window does not own.
QListView* listView(QWidget* parent, QAnyStringView name);
// A label that shows its text as typed, never as rich text.
QLabel* plainLabel(QWidget* parent, QAnyStringView name, const QString& text);
QAction* action(QObject* parent, QAnyStringView name, const QString& caption);

// The selected row of a single-selection list, or -1 when nothing is selected.
int selectedRow(const QListWidget* list);
QStringList itemTexts(const QListWidget* list);
int selectedRow(const QAbstractItemView* view);
// Selects the row (none: -1) and makes it current.
void selectRow(QAbstractItemView* view, int row);

// The library's mark of a file with track settings of its own: a white "S" on blue.
QPixmap settingsBadge(int size);

} // namespace ui
