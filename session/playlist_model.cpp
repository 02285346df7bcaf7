/*
 * Holds the playlist's rows and makes every edit an undoable step on the model's own QUndoStack.
 * Each public edit checks its input, builds a step that holds what it needs both ways, and pushes
 * it; the push runs its redo at once. Steps change rows only through PlaylistEditor, which wraps
 * each change in the model calls a view follows and then refreshes the jump marks of rows whose
 * previous entry changed. Loudness is stored by entry name, and the marks are worked out in data()
 * from each row and the one before it. The saved state follows the stack's clean index.
 */
#include "session/playlist_model.h"

#include "card/advanced_string.h"
#include "preview/loudness.h"

#include <QUndoStack>

#include <cmath>

using namespace Qt::StringLiterals;

namespace session {

// What the steps do to the rows, in model calls a view follows.
class PlaylistEditor {
public:
    explicit PlaylistEditor(PlaylistModel& m) : m(m) {}

    void insert(int at, const QList<PlaylistRow>& rows) {
        if (rows.isEmpty())
            return;
        // Default rows are inserted first and then overwritten in place, all between begin and
        // end, so a view sees one insertion of the whole block.
        m.beginInsertRows({}, at, at + int(rows.size()) - 1);
        m.m_rows.insert(at, rows.size(), {});
        std::copy(rows.begin(), rows.end(), m.m_rows.begin() + at);
        m.endInsertRows();
        m.marksChanged(at + int(rows.size()), at + int(rows.size())); // its entry before is another
    }
    void erase(int at, int count) {
        if (count <= 0)
            return;
        m.beginRemoveRows({}, at, at + count - 1);
        m.m_rows.remove(at, count);
        m.endRemoveRows();
        // Row at now follows the row before the removed block, so its mark may change; when the
        // last rows went, at equals count and emitMarks drops it.
        m.marksChanged(at, at);
        emit m.currentWanted(-1);
    }
    // A reset tells views every row changed, so no separate mark refresh is needed.
    void replace(const QList<PlaylistRow>& rows) {
        m.beginResetModel();
        m.m_rows = rows;
        m.endResetModel();
    }
    void move(int from, int to) {
        // The destination is the row it lands before in the old order, so a move down needs to +
        // 1: moving row 1 to 3 passes 4, while QList::move(1, 3) leaves it at index 3.
        m.beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        m.m_rows.move(from, to);
        m.endMoveRows();
        // Every row from the lower end to one past the higher end has a new entry before it;
        // moving 1 to 3 refreshes rows 1 to 4.
        m.marksChanged(std::min(from, to), std::max(from, to) + 1);
        emit m.currentWanted(to);
    }
    void setAdv(int row, const QString& adv) {
        m.m_rows[row].adv = adv;
        // Only the advanced string's cell is announced as changed.
        const QModelIndex at = m.index(row, PlaylistModel::AdvColumn);
        emit m.dataChanged(at, at);
        m.marksChanged(row, row + 1); // the volume digits in the tips
    }
    QList<PlaylistRow> rows(int at, int count) const { return m.m_rows.mid(at, count); }

    PlaylistModel& m;
};

namespace {

// Counts each string as if it held its own characters, plus one row struct per row, so shared
// strings are counted again.
qsizetype rowBytes(const QList<PlaylistRow>& rows) {
    qsizetype bytes = 0;
    for (const PlaylistRow& r : rows)
        bytes += (r.name.size() + r.adv.size()) * qsizetype(sizeof(QChar)) + qsizetype(sizeof(PlaylistRow));
    return bytes;
}

qsizetype textBytes(const QStringList& texts) {
    qsizetype bytes = 0;
    for (const QString& t : texts)
        bytes += t.size() * qsizetype(sizeof(QChar)) + qsizetype(sizeof(QString));
    return bytes;
}

// storedBytes casts every command on the stack to Step, so every command pushed on the model's
// stack has to derive from it.
class Step : public QUndoCommand {
public:
    Step(PlaylistModel& model, const QString& text) : QUndoCommand(text), m_edit(model) {}
    virtual qsizetype bytes() const = 0;

protected:
    PlaylistEditor m_edit;
};

// Rows inserted at a place, or (removing) taken from it; they keep their ids both ways.
class RowsStep : public Step {
public:
    RowsStep(PlaylistModel& model, const QString& text, int at, QList<PlaylistRow> rows, bool removing)
        : Step(model, text), m_at(at), m_rows(std::move(rows)), m_removing(removing) {}
    // The same stored rows serve both ways; removing only swaps which of put and take is redo.
    void redo() override { m_removing ? take() : put(); }
    void undo() override { m_removing ? put() : take(); }
    qsizetype bytes() const override { return sizeof(*this) + rowBytes(m_rows); }

private:
    void put() { m_edit.insert(m_at, m_rows); }
    // Removes as many rows as the step holds, starting at m_at, which is where put placed them.
    void take() { m_edit.erase(m_at, int(m_rows.size())); }
    int m_at;
    QList<PlaylistRow> m_rows;
    bool m_removing;
};

class MoveStep : public Step {
public:
    MoveStep(PlaylistModel& model, const QString& text, int from, int to)
        : Step(model, text), m_from(from), m_to(to) {}
    void redo() override { m_edit.move(m_from, m_to); }
    // A one-row move is undone by the move with its two ends swapped.
    void undo() override { m_edit.move(m_to, m_from); }
    qsizetype bytes() const override { return sizeof(*this); }

private:
    int m_from, m_to;
};

// Everything replaced (Clear, Open); Open also brings a number and a name.
class ReplaceStep : public Step {
public:
    struct State {
        QList<PlaylistRow> rows;
        QString number, title;
    };
    ReplaceStep(PlaylistModel& model, const QString& text, State before, State after, bool titled)
        : Step(model, text), m_before(std::move(before)), m_after(std::move(after)), m_titled(titled) {}
    void redo() override { put(m_after); }
    void undo() override { put(m_before); }
    qsizetype bytes() const override {
        return sizeof(*this) + rowBytes(m_before.rows) + rowBytes(m_after.rows) +
               (m_before.title.size() + m_after.title.size()) * qsizetype(sizeof(QChar));
    }

private:
    // Number and title are set only for Open steps; replaceAll passes the current ones in both
    // states, and they are ignored there.
    void put(const State& s) {
        m_edit.replace(s.rows);
        if (m_titled) {
            m_edit.m.setNumber(s.number);
            m_edit.m.setTitle(s.title);
        }
    }
    State m_before, m_after;
    bool m_titled;
};

class AdvStep : public Step {
public:
    AdvStep(PlaylistModel& model, const QString& text, QList<quint64> ids, QStringList before,
            QStringList after)
        : Step(model, text), m_ids(std::move(ids)), m_before(std::move(before)), m_after(std::move(after)) {}
    void redo() override { put(m_after); }
    void undo() override { put(m_before); }
    qsizetype bytes() const override {
        return sizeof(*this) + m_ids.size() * qsizetype(sizeof(quint64)) + textBytes(m_before) +
               textBytes(m_after);
    }

private:
    // By id: the entry keeps its settings wherever later steps moved it.
    void put(const QStringList& texts) {
        for (qsizetype i = 0; i < m_ids.size(); ++i) {
            const int row = m_edit.m.rowOfId(m_ids[i]);
            // An id that no row holds is skipped, so the other entries still get their text.
            if (row >= 0)
                m_edit.setAdv(row, texts[i]);
        }
    }
    QList<quint64> m_ids;
    QStringList m_before, m_after;
};

} // namespace

PlaylistModel::PlaylistModel(QObject* parent) : QAbstractTableModel(parent), m_stack(new QUndoStack(this)) {
    // Past kUndoLimit steps the stack drops its oldest ones, and the clean state is passed on as
    // savedChanged.
    m_stack->setUndoLimit(kUndoLimit);
    connect(m_stack, &QUndoStack::cleanChanged, this, &PlaylistModel::savedChanged);
}

int PlaylistModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int PlaylistModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const PlaylistRow& r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return index.column() == AdvColumn ? r.adv : r.name;
    case LoudnessJumpRole:
    case Qt::DecorationRole:
    case Qt::ToolTipRole: {
        // The jump roles belong to the name column only, and each has a value only when
        // loudnessJump finds a jump.
        if (index.column() != NameColumn)
            return {};
        const std::optional<double> jump = loudnessJump(index.row());
        if (!jump)
            return {};
        if (role == LoudnessJumpRole)
            return *jump;
        if (role == Qt::ToolTipRole)
            return jumpTip(index.row());
        // Without an icon function set, the decoration is empty.
        return m_jumpIconFor ? m_jumpIconFor(*jump > 0) : QVariant();
    }
    default:
        return {};
    }
}

Qt::ItemFlags PlaylistModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    // Rows can be dragged, and only the invalid index (the space of the view, not a row) accepts
    // drops.
    return index.isValid() ? base | Qt::ItemIsDragEnabled : base | Qt::ItemIsDropEnabled;
}

Qt::DropActions PlaylistModel::supportedDropActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

QStringList PlaylistModel::names() const {
    QStringList out;
    out.reserve(count());
    for (const PlaylistRow& r : m_rows)
        out.append(r.name);
    return out;
}

QStringList PlaylistModel::advStrings() const {
    QStringList out;
    out.reserve(count());
    for (const PlaylistRow& r : m_rows)
        out.append(r.adv);
    return out;
}

int PlaylistModel::rowOfId(quint64 id) const {
    for (int i = 0; i < count(); ++i)
        if (m_rows[i].id == id)
            return i;
    return -1;
}

int PlaylistModel::rowOfLine(int line) const {
    // A line of 0 or less means the entry was added here, so the loop condition ends the search at
    // once.
    for (int i = 0; line > 0 && i < count(); ++i)
        if (m_rows[i].line == line)
            return i;
    return -1;
}

void PlaylistModel::setLoudness(const QList<std::pair<QString, std::optional<double>>>& known) {
    bool changed = false;
    for (const auto& [name, lufs] : known) {
        // A finite value is stored or updated; nullopt, NaN and infinity remove the name. Values
        // equal to the stored ones change nothing, so a batch that only repeats them emits no
        // signal.
        if (lufs && std::isfinite(*lufs)) {
            const auto was = m_loudness.constFind(name);
            if (was != m_loudness.cend() && *was == *lufs)
                continue;
            m_loudness.insert(name, *lufs);
            changed = true;
        } else {
            changed = m_loudness.remove(name) || changed;
        }
    }
    // One signal for the batch, without looking for the rows: a view repaints what it shows.
    if (changed)
        emitMarks(0, count() - 1);
}

void PlaylistModel::clearLoudness() {
    // Nothing stored means no marks to clear, so no signal.
    if (m_loudness.isEmpty())
        return;
    m_loudness.clear();
    emitMarks(0, count() - 1);
}

std::optional<double> PlaylistModel::loudnessOf(const QString& name) const {
    const auto found = m_loudness.constFind(name);
    return found == m_loudness.cend() ? std::nullopt : std::optional(*found);
}

std::optional<double> PlaylistModel::loudnessJump(int row) const {
    // The first row has no entry before it, and with no loudness stored no row can have a jump.
    if (row < 1 || row >= count() || m_loudness.isEmpty())
        return std::nullopt;
    const auto now = loudnessOf(m_rows[row].name);
    // The previous entry is looked up only when this one's loudness is known.
    const auto before = now ? loudnessOf(m_rows[row - 1].name) : std::nullopt;
    // Both levels must be known and differ by at least media::LoudnessJumpLu; before -14.0 and now
    // -8.0 gives +6.0 if the limit is no more than 6.
    if (!before || std::abs(*now - *before) < media::LoudnessJumpLu)
        return std::nullopt;
    return *now - *before;
}

namespace {
QString lufsText(double value) {
    // One decimal, with the leading hyphen replaced by the minus sign U+2212; -9.0 becomes "−9.0
    // LUFS".
    QString text = QString::number(value, 'f', 1);
    if (text.startsWith(u'-'))
        text.replace(0, 1, u'\u2212');
    return text + u" LUFS"_s;
}
} // namespace

QString PlaylistModel::jumpTip(int row) const {
    const std::optional<double> jump = loudnessJump(row);
    if (!jump)
        return {};
    // Both levels are surely stored here, since loudnessJump returned a value only when both were
    // found.
    const double now = *loudnessOf(m_rows[row].name);
    const double before = *loudnessOf(m_rows[row - 1].name);
    // Before -14.0 and now -8.0 gives "Plays 6.0 LU louder than the entry before it (−14.0 LUFS,
    // then −8.0 LUFS)."
    QString tip = u"Plays %1 LU %2 than the entry before it (%3, then %4)."_s.arg(
        QString::number(std::abs(*jump), 'f', 1), *jump > 0 ? u"louder"_s : u"quieter"_s, lufsText(before),
        lufsText(now));
    // The device's volume curve is unknown: the digits are told, not weighed.
    const QString volumeBefore = card::readAdvStringView(m_rows[row - 1].adv).volume.toString();
    const QString volumeNow = card::readAdvStringView(m_rows[row].adv).volume.toString();
    // The volume line is added only when the two texts differ.
    if (volumeBefore != volumeNow)
        tip += u"\nThe volume digits differ too: %1, then %2."_s.arg(volumeBefore, volumeNow);
    return tip;
}

void PlaylistModel::marksChanged(int first, int last) {
    // With no loudness stored no row shows a mark, so the edit steps send nothing.
    if (!m_loudness.isEmpty())
        emitMarks(first, last);
}

void PlaylistModel::emitMarks(int first, int last) {
    // The range is clamped to existing rows; an empty model gives last -1, and nothing is sent.
    first = std::max(first, 0);
    last = std::min(last, count() - 1);
    if (first > last)
        return;
    // Only the name column and the three mark roles are announced, so the text cells are not asked
    // again.
    emit dataChanged(index(first, NameColumn), index(last, NameColumn),
                     {Qt::DecorationRole, Qt::ToolTipRole, LoudnessJumpRole});
}

void PlaylistModel::setNumber(const QString& number) {
    // An unchanged value sends no signal.
    if (number == m_number)
        return;
    m_number = number;
    emit numberChanged(number);
}

void PlaylistModel::setTitle(const QString& title) {
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged(title);
}

QList<PlaylistRow> PlaylistModel::rowsFrom(const QStringList& names, const QStringList& advs,
                                           const QList<int>& lines) {
    Q_ASSERT(names.size() == advs.size());
    QList<PlaylistRow> rows;
    rows.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        rows.append({m_nextId++, names[i], advs[i], i < lines.size() ? lines[i] : 0});
    return rows;
}

QList<PlaylistRow> PlaylistModel::sharedRows(QList<PlaylistRow> rows) const {
    // Entries the current rows already hold at the same place take their text from them.
    const qsizetype n = std::min(rows.size(), m_rows.size());
    for (qsizetype i = 0; i < n; ++i) {
        PlaylistRow& r = rows[i];
        const PlaylistRow& old = m_rows[i];
        if (r.name == old.name)
            r.name = old.name;
        if (r.adv == old.adv)
            r.adv = old.adv;
    }
    return rows;
}

void PlaylistModel::insert(int at, const QStringList& names, const QStringList& advStrings,
                           const QString& text) {
    // at may equal count, which appends.
    if (names.isEmpty() || at < 0 || at > count())
        return;
    m_stack->push(new RowsStep(*this, text, at, rowsFrom(names, advStrings, {}), false));
}

void PlaylistModel::remove(int row, const QString& text) {
    if (row < 0 || row >= count())
        return;
    // The removed row is stored with its id, so undoing puts the same entry back.
    m_stack->push(new RowsStep(*this, text, row, m_rows.mid(row, 1), true));
}

void PlaylistModel::move(int from, int to, const QString& text) {
    const int n = count();
    // Both ends must be existing rows; to is the row's index after the move.
    if (from == to || from < 0 || to < 0 || from >= n || to >= n)
        return;
    m_stack->push(new MoveStep(*this, text, from, to));
}

void PlaylistModel::replaceAll(const QStringList& names, const QStringList& advStrings, const QString& text) {
    // Clearing an empty playlist pushes nothing.
    if (count() == 0 && names.isEmpty())
        return;
    m_stack->push(new ReplaceStep(*this, text, {m_rows, m_number, m_title},
                                  {rowsFrom(names, advStrings, {}), m_number, m_title}, false));
}

void PlaylistModel::open(const QString& number, const QString& title, const QStringList& names,
                         const QStringList& advStrings, const QList<int>& lines, const QString& text) {
    // No step only when there is nothing to open and both number and title stay the same.
    if (count() == 0 && names.isEmpty() && number == m_number && title == m_title)
        return;
    QList<int> counted = lines;
    // Lines missing from the end are numbered by position: no lines with three names gives 1, 2,
    // 3, and lines {5} gives 5, 2, 3.
    for (qsizetype i = counted.size(); i < names.size(); ++i)
        counted.append(int(i) + 1);
    // Opening the same entries again (a reload) keeps the rows as they are, so the undo stack does
    // not hold a second copy of a large playlist each time.
    const bool same = names.size() == count() && [&] {
        for (qsizetype i = 0; i < names.size(); ++i) {
            const PlaylistRow& r = m_rows[i];
            // An entry counts as the same only when its line, name and advanced string all match.
            if (r.line != counted[i] || r.name != names[i] || r.adv != advStrings[i])
                return false;
        }
        return true;
    }();
    // The step is pushed even when the rows are the same; they then keep their ids, and only
    // number and title may change.
    m_stack->push(new ReplaceStep(
        *this, text, {m_rows, m_number, m_title},
        {same ? m_rows : sharedRows(rowsFrom(names, advStrings, counted)), number, title}, true));
}

bool PlaylistModel::setAdvStrings(const QList<int>& rows, const QStringList& advStrings,
                                  const QString& text) {
    Q_ASSERT(rows.size() == advStrings.size());
    QStringList before;
    QList<quint64> ids;
    for (int row : rows) {
        // One bad row returns false before anything is pushed.
        if (row < 0 || row >= count())
            return false;
        before.append(m_rows[row].adv);
        ids.append(m_rows[row].id);
    }
    // The whole list is compared in order; no step when every text is already the same.
    if (before != advStrings)
        m_stack->push(new AdvStep(*this, text, ids, before, advStrings));
    return true;
}

void PlaylistModel::markSaved() {
    m_stack->setClean();
}

void PlaylistModel::markUnsaved() {
    // After resetClean no index is clean, so undoing back to where the file was saved does not
    // count as saved until markSaved.
    m_stack->resetClean();
    emit savedChanged(false);
}

bool PlaylistModel::isSaved() const {
    return m_stack->isClean();
}

qsizetype PlaylistModel::storedBytes() const {
    qsizetype bytes = 0;
    // Adds up each step's own estimate; the stack holds at most kUndoLimit steps.
    for (int i = 0; i < m_stack->count(); ++i)
        bytes += static_cast<const Step*>(m_stack->command(i))->bytes();
    return bytes;
}

} // namespace session
