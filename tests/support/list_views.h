#pragma once
// Reading and driving the main window's list views as a user sees them: each row's text in the
// view's column, the selected row.

#include "ui/widget_kit.h"

#include <QAbstractItemModel>
#include <QListView>
#include <QStringList>

inline int rows(const QAbstractItemView* view) {
    return view->model() ? view->model()->rowCount() : 0;
}

inline QString textAt(const QAbstractItemView* view, int row) {
    const auto* list = qobject_cast<const QListView*>(view);
    return view->model()->index(row, list ? list->modelColumn() : 0).data().toString();
}

inline QStringList texts(const QAbstractItemView* view) {
    QStringList t;
    for (int i = 0; i < rows(view); ++i)
        t << textAt(view, i);
    return t;
}

inline QModelIndex indexAt(const QAbstractItemView* view, int row) {
    const auto* list = qobject_cast<const QListView*>(view);
    return view->model()->index(row, list ? list->modelColumn() : 0);
}

inline bool isSelected(const QAbstractItemView* view, int row) {
    return view->selectionModel()->isSelected(indexAt(view, row));
}
