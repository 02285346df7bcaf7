/*
 * Holds the library rows for a list view: each row's name and its marks (length tip, the check's
 * own findings, the settings flag), plus scanner findings kept by name in m_audio. Roles, tool tip
 * and icon are made from these parts on each request. Each setter reports one row or one range
 * through dataChanged with the same set of roles. setNames replaces every row and row mark but
 * keeps m_audio, and rowOf rebuilds the name-to-row index lazily.
 */
#include "session/library_model.h"

#include "card/mp3_names.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace session {

LibraryModel::LibraryModel(QObject* parent) : QAbstractListModel(parent) {}

int LibraryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= m_names.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case NameRole:
        return m_names[row];
    case LengthRole:
        return m_marks[row].lengthTip;
    // The codes of the row's own findings, followed by its scanner finding when it has one.
    case FindingsRole: {
        QStringList codes;
        for (const check::Finding& f : findings(row))
            codes.append(f.code);
        return codes;
    }
    case HasSettingsRole:
        return m_marks[row].settings;
    case Qt::ToolTipRole: {
        const QString tip = toolTip(row);
        // An empty tip gives a null value, so the view shows no tip at all.
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::DecorationRole:
        if (!m_iconFor)
            return {};
        return m_iconFor(hasFindings(row), m_marks[row].settings);
    default:
        return {};
    }
}

Qt::ItemFlags LibraryModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags base = QAbstractListModel::flags(index);
    return index.isValid() ? base | Qt::ItemIsDragEnabled : base;
}

void LibraryModel::setNames(QStringList names) {
    beginResetModel();
    m_names = std::move(names);
    m_rows.clear();
    // One default Marks per name keeps every row below the name count valid in m_marks; m_rows is
    // emptied and rebuilt on the next rowOf.
    m_marks = QList<Marks>(m_names.size());
    endResetModel();
}

int LibraryModel::rowOf(const QString& name) const {
    // With duplicate names the later row wins in the hash; an empty library or an unknown name
    // gives -1.
    if (m_rows.isEmpty() && !m_names.isEmpty()) {
        m_rows.reserve(m_names.size());
        for (int i = 0; i < m_names.size(); ++i)
            m_rows.insert(m_names[i], i);
    }
    return m_rows.value(name, -1);
}

void LibraryModel::setMarks(int row, const QList<check::Finding>& findings, bool hasSettings) {
    if (row < 0 || row >= m_names.size())
        return;
    m_marks[row].own = findings;
    m_marks[row].settings = hasSettings;
    changed(row);
}

void LibraryModel::setHasSettings(int row, bool hasSettings) {
    if (row < 0 || row >= m_names.size() || m_marks[row].settings == hasSettings)
        return;
    m_marks[row].settings = hasSettings;
    changed(row);
}

void LibraryModel::setAllMarks(const QList<QList<check::Finding>>& findings, const QList<bool>& hasSettings) {
    // Only the rows that all three lists cover are set: with 5 names and 3 findings, rows 0 to 2
    // change and rows 3 and 4 keep their marks.
    const int rows = int(std::min({m_names.size(), findings.size(), hasSettings.size()}));
    if (rows == 0)
        return;
    for (int i = 0; i < rows; ++i) {
        m_marks[i].own = findings[i];
        m_marks[i].settings = hasSettings[i];
    }
    emit dataChanged(index(0), index(rows - 1),
                     {Qt::ToolTipRole, Qt::DecorationRole, LengthRole, FindingsRole, HasSettingsRole});
}

void LibraryModel::setAudioFinding(const QString& name, const std::optional<check::Finding>& finding) {
    // A finding replaces any earlier one for the name; removing a name that had none sends no
    // change.
    if (finding)
        m_audio.insert(name, *finding);
    else if (!m_audio.remove(name))
        return;
    // A name not in the listing gives row -1, which changed ignores; the finding is still kept for
    // a later listing.
    changed(rowOf(name));
}

void LibraryModel::setLengthTip(int row, const QString& text) {
    if (row < 0 || row >= m_names.size() || m_marks[row].lengthTip == text)
        return;
    m_marks[row].lengthTip = text;
    changed(row);
}

QList<check::Finding> LibraryModel::findings(int row) const {
    if (row < 0 || row >= m_names.size())
        return {};
    QList<check::Finding> all = m_marks[row].own;
    if (const auto audio = m_audio.constFind(m_names[row]); audio != m_audio.cend())
        all.append(*audio);
    return all;
}

bool LibraryModel::hasFindings(int row) const {
    return !m_marks[row].own.isEmpty() || m_audio.contains(m_names[row]);
}

QString LibraryModel::toolTip(int row) const {
    if (row < 0 || row >= m_names.size())
        return {};
    QStringList notes;
    for (const check::Finding& f : findings(row))
        notes.append(f.message);
    if (m_marks[row].settings)
        notes.append(u"Has its own track settings (%1)."_s.arg(card::trackSettingsName(m_names[row])));
    const QString length = m_marks[row].lengthTip;
    const QString marks = notes.join(u"\n\n"_s);
    // When either part is empty the other stands alone, with no blank-line separator.
    if (length.isEmpty() || marks.isEmpty())
        return length + marks;
    return length + u"\n\n"_s + marks;
}

void LibraryModel::changed(int row) {
    if (row < 0 || row >= m_names.size())
        return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at,
                     {Qt::ToolTipRole, Qt::DecorationRole, LengthRole, FindingsRole, HasSettingsRole});
}

} // namespace session
