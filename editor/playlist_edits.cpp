/*
 * Keeps the playlist's two row-aligned lists, names and advanced strings, behind a QUndoStack.
 * Every change is pushed as a Step that edits the same rows of both lists, and push runs it at
 * once. The stack's clean state is what the editor treats as saved and is forwarded through
 * savedChanged. storedBytes adds up the size each kept step reports. The public methods check rows
 * before pushing, so the steps do no range checks of their own.
 */
#include "editor/playlist_edits.h"

#include <QListWidget>
#include <QUndoStack>

namespace editor {

namespace {

// An estimate rather than a measurement: two bytes per character plus one QString each, so "abc"
// counts 6 bytes plus sizeof(QString).
qsizetype textBytes(const QStringList& texts) {
    qsizetype bytes = 0;
    for (const QString& t : texts)
        bytes += t.size() * qsizetype(sizeof(QChar)) + qsizetype(sizeof(QString));
    return bytes;
}

struct Lists {
    QListWidget* names;
    QListWidget* advs;

    void insert(int at, const QStringList& n, const QStringList& a) const {
        names->insertItems(at, n);
        advs->insertItems(at, a);
    }
    // One model call per list, so that 10,000 rows go as fast as they came.
    void erase(int at, int count) const {
        // Removing every row clears both lists in one call each.
        if (at == 0 && count == names->count()) {
            names->clear();
            advs->clear();
            return;
        }
        names->model()->removeRows(at, count);
        advs->model()->removeRows(at, count);
    }
    void replace(const QStringList& n, const QStringList& a) const {
        names->clear();
        advs->clear();
        insert(0, n, a);
    }
};

// Base of every command pushed here. storedBytes casts each command on the stack to Step to ask
// for bytes().
class Step : public QUndoCommand {
public:
    Step(const Lists& lists, const QString& text) : QUndoCommand(text), m_lists(lists) {}
    virtual qsizetype bytes() const = 0;

protected:
    Lists m_lists;
};

// Rows inserted at a place, or (removing) taken from it.
class RowsStep : public Step {
public:
    RowsStep(const Lists& lists, const QString& text, int at, QStringList names, QStringList advs,
             bool removing)
        : Step(lists, text), m_at(at), m_names(std::move(names)), m_advs(std::move(advs)),
          m_removing(removing) {}
    // The same rows serve both ways: redo of an insert puts them in and redo of a removal takes
    // them out, while undo does the opposite.
    void redo() override { m_removing ? take() : put(); }
    void undo() override { m_removing ? put() : take(); }
    qsizetype bytes() const override { return sizeof(*this) + textBytes(m_names) + textBytes(m_advs); }

private:
    void put() { m_lists.insert(m_at, m_names, m_advs); }
    void take() {
        m_lists.erase(m_at, int(m_names.size()));
        // Clearing the selection and current row leaves no index pointing at rows that are gone.
        m_lists.names->clearSelection();
        m_lists.names->setCurrentRow(-1);
    }
    int m_at;
    QStringList m_names, m_advs;
    bool m_removing;
};

class MoveStep : public Step {
public:
    MoveStep(const Lists& lists, const QString& text, int from, int to)
        : Step(lists, text), m_from(from), m_to(to) {}
    void redo() override { shift(m_from, m_to); }
    void undo() override { shift(m_to, m_from); }
    qsizetype bytes() const override { return sizeof(*this); }

private:
    void shift(int from, int to) {
        // to is the row after the item is taken out. Moving 1 to 3 in A B C D takes B out, leaving
        // A C D, then inserts it at 3, giving A C D B. Undo takes row 3 and puts it back at 1.
        m_lists.names->insertItem(to, m_lists.names->takeItem(from));
        m_lists.advs->insertItem(to, m_lists.advs->takeItem(from));
        // The moved entry stays the current row.
        m_lists.names->setCurrentRow(to);
    }
    int m_from, m_to;
};

class ReplaceStep : public Step {
public:
    ReplaceStep(const Lists& lists, const QString& text, QStringList oldNames, QStringList oldAdvs,
                QStringList names, QStringList advs)
        : Step(lists, text), m_old{std::move(oldNames), std::move(oldAdvs)}, m_new{std::move(names),
                                                                                   std::move(advs)} {}
    // Both whole lists are kept, so undo restores exactly what was there before.
    void redo() override { m_lists.replace(m_new[0], m_new[1]); }
    void undo() override { m_lists.replace(m_old[0], m_old[1]); }
    qsizetype bytes() const override {
        return sizeof(*this) + textBytes(m_old[0]) + textBytes(m_old[1]) + textBytes(m_new[0]) +
               textBytes(m_new[1]);
    }

private:
    QStringList m_old[2], m_new[2];
};

class AdvStep : public Step {
public:
    AdvStep(const Lists& lists, const QString& text, QList<int> rows, QStringList before, QStringList after)
        : Step(lists, text), m_rows(std::move(rows)), m_before(std::move(before)), m_after(std::move(after)) {
    }
    void redo() override { put(m_after); }
    void undo() override { put(m_before); }
    qsizetype bytes() const override {
        return sizeof(*this) + m_rows.size() * qsizetype(sizeof(int)) + textBytes(m_before) +
               textBytes(m_after);
    }

private:
    // texts[i] is the text for row m_rows[i]; the names list is not touched.
    void put(const QStringList& texts) {
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            m_lists.advs->item(m_rows[i])->setText(texts[i]);
    }
    QList<int> m_rows;
    QStringList m_before, m_after;
};

QStringList texts(const QListWidget* list, int at, int count) {
    QStringList t;
    t.reserve(count);
    for (int i = at; i < at + count; ++i)
        t.append(list->item(i)->text());
    return t;
}

} // namespace

PlaylistEdits::PlaylistEdits(QListWidget* names, QListWidget* advStrings, QObject* parent)
    : QObject(parent), m_names(names), m_advs(advStrings), m_stack(new QUndoStack(this)) {
    // Steps older than kUndoLimit are dropped, which also bounds what storedBytes counts.
    m_stack->setUndoLimit(kUndoLimit);
    connect(m_stack, &QUndoStack::cleanChanged, this, &PlaylistEdits::savedChanged);
}

void PlaylistEdits::insert(int at, const QStringList& names, const QStringList& advStrings,
                           const QString& text) {
    Q_ASSERT(names.size() == advStrings.size());
    // An empty insert, or an at outside 0 to count, is ignored; at equal to count appends.
    if (names.isEmpty() || at < 0 || at > m_names->count())
        return;
    m_stack->push(new RowsStep({m_names, m_advs}, text, at, names, advStrings, false));
}

void PlaylistEdits::remove(int row, const QString& text) {
    if (row < 0 || row >= m_names->count())
        return;
    m_stack->push(
        new RowsStep({m_names, m_advs}, text, row, texts(m_names, row, 1), texts(m_advs, row, 1), true));
}

void PlaylistEdits::move(int from, int to, const QString& text) {
    const int n = m_names->count();
    // Both rows must exist, and a move onto itself pushes nothing.
    if (from == to || from < 0 || to < 0 || from >= n || to >= n)
        return;
    m_stack->push(new MoveStep({m_names, m_advs}, text, from, to));
}

void PlaylistEdits::replaceAll(const QStringList& names, const QStringList& advStrings, const QString& text) {
    Q_ASSERT(names.size() == advStrings.size());
    const int n = m_names->count();
    // Replacing an empty list with nothing pushes no step.
    if (n == 0 && names.isEmpty())
        return;
    m_stack->push(new ReplaceStep({m_names, m_advs}, text, texts(m_names, 0, n), texts(m_advs, 0, n), names,
                                  advStrings));
}

bool PlaylistEdits::setAdvStrings(const QList<int>& rows, const QStringList& advStrings,
                                  const QString& text) {
    Q_ASSERT(rows.size() == advStrings.size());
    QStringList before;
    // Every row is checked before anything is pushed, so one bad row returns false and leaves both
    // lists unchanged.
    for (int row : rows) {
        if (row < 0 || row >= m_advs->count())
            return false;
        before.append(m_advs->item(row)->text());
    }
    // Unchanged texts push no step, so the playlist does not become unsaved, and the call still
    // returns true.
    if (before != advStrings)
        m_stack->push(new AdvStep({m_names, m_advs}, text, rows, before, advStrings));
    return true;
}

void PlaylistEdits::markSaved() {
    m_stack->setClean();
}

void PlaylistEdits::markUnsaved() {
    // After resetClean no position on the stack counts as saved, so undoing back does not clear
    // the mark until markSaved runs again.
    m_stack->resetClean();
    emit savedChanged(false);
}

bool PlaylistEdits::isSaved() const {
    return m_stack->isClean();
}

qsizetype PlaylistEdits::storedBytes() const {
    qsizetype bytes = 0;
    // Counts only the steps the stack still holds.
    for (int i = 0; i < m_stack->count(); ++i)
        bytes += static_cast<const Step*>(m_stack->command(i))->bytes();
    return bytes;
}

} // namespace editor
