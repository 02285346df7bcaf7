#pragma once
// Drag and drop onto the playlist: its own entries dragged to another place, library files
// dragged in at the drop position. The lists are never changed by the view itself, only through
// the callbacks, so the hidden list of advanced strings follows every move.

#include <QObject>

#include <functional>

class QAbstractItemView;
class QPoint;

namespace editor {

class PlaylistDrop : public QObject {
    Q_OBJECT
public:
    using Move = std::function<void(int from, int to)>;
    using Add = std::function<void(int libraryRow, int at)>;

    PlaylistDrop(QAbstractItemView* playlist, QAbstractItemView* library, Move move, Add add);

    // The row a drop at this viewport position goes before (the count: at the end).
    int dropRow(const QPoint& pos) const;
    // What a drop from source (the playlist or the library) before row does; false when nothing.
    bool dropAt(const QObject* source, int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* m_playlist;
    QObject* m_viewport = nullptr;
    QAbstractItemView* m_library;
    Move m_move;
    Add m_add;
};

} // namespace editor
