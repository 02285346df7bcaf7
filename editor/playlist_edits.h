#pragma once
// Every change to the playlist being edited, as undoable steps over the two lists (names and
// advanced strings) kept in step. Steps store only what they change; Open and Clear, which
// replace everything, store the replaced lists once.

#include <QList>
#include <QObject>
#include <QStringList>

class QListWidget;
class QUndoStack;

namespace editor {

class PlaylistEdits : public QObject {
    Q_OBJECT
public:
    static constexpr int kUndoLimit = 100;

    PlaylistEdits(QListWidget* names, QListWidget* advStrings, QObject* parent = nullptr);

    QUndoStack* stack() const { return m_stack; }

    // Each pushes one step named text (as the Edit menu shows it); nothing when it changes nothing.
    void insert(int at, const QStringList& names, const QStringList& advStrings, const QString& text);
    void remove(int row, const QString& text);
    void move(int from, int to, const QString& text);
    void replaceAll(const QStringList& names, const QStringList& advStrings, const QString& text);
    // False (and no step) when a row holds no entry.
    bool setAdvStrings(const QList<int>& rows, const QStringList& advStrings, const QString& text);

    // The lists as last saved or opened; the marker of unsaved changes follows this.
    void markSaved();
    void markUnsaved();
    bool isSaved() const;

    // The bytes the stored steps hold (strings' characters and row numbers).
    qsizetype storedBytes() const;

signals:
    void savedChanged(bool saved);

private:
    QListWidget* m_names;
    QListWidget* m_advs;
    QUndoStack* m_stack;
};

} // namespace editor
