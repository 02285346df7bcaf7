#include "editor/playlist_drop.h"

#include "ui/widget_kit.h"

#include <QAbstractItemView>
#include <QDropEvent>

namespace editor {

PlaylistDrop::PlaylistDrop(QAbstractItemView* playlist, QAbstractItemView* library, Move move, Add add)
    : QObject(playlist), m_playlist(playlist), m_library(library), m_move(std::move(move)),
      m_add(std::move(add)) {
    playlist->setDragEnabled(true);
    playlist->setAcceptDrops(true);
    playlist->setDropIndicatorShown(true);
    playlist->setDragDropMode(QAbstractItemView::InternalMove);
    library->setDragEnabled(true);
    library->setDragDropMode(QAbstractItemView::DragOnly);
    library->setDefaultDropAction(Qt::CopyAction);
    m_viewport = playlist->viewport();
    m_viewport->installEventFilter(this);
}

int PlaylistDrop::dropRow(const QPoint& pos) const {
    const QModelIndex index = m_playlist->indexAt(pos);
    if (!index.isValid())
        return m_playlist->model()->rowCount();
    const QRect rect = m_playlist->visualRect(index);
    return pos.y() > rect.center().y() ? index.row() + 1 : index.row();
}

bool PlaylistDrop::dropAt(const QObject* source, int row) {
    row = std::clamp(row, 0, m_playlist->model()->rowCount());
    if (source == m_playlist) {
        const int from = ui::selectedRow(m_playlist);
        if (from < 0)
            return false;
        const int to = row > from ? row - 1 : row;
        if (to == from)
            return false;
        m_move(from, to);
        return true;
    }
    if (source == m_library) {
        const int libraryRow = ui::selectedRow(m_library);
        if (libraryRow < 0)
            return false;
        m_add(libraryRow, row);
        return true;
    }
    return false;
}

bool PlaylistDrop::eventFilter(QObject* watched, QEvent* event) {
    // Compared with the viewport kept at the start: events still arrive while the list is being
    // taken down, when it can no longer be asked for its viewport.
    if (watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->source() != m_library)
            return false; // the view shows where its own rows go
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        dropAt(drop->source(), dropRow(drop->position().toPoint()));
        // Copy, never Move: a moved drag would make the view take the dragged rows out itself.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        m_playlist->viewport()->update();
        return true;
    }
    default:
        return false;
    }
}

} // namespace editor
