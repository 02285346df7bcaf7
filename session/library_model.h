#pragma once
// The card's library, one row per MP3 file in the order the window shows them. Each row keeps
// what its authors said apart (the track's length, the card check's findings, whether it has
// track settings); the tool tip and icon are made from them here, so no author overwrites another.

#include "check/findings.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>

namespace session {

class LibraryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1, // the file name, as shown
        LengthRole,                  // the length part of the tool tip ("" until scanned)
        FindingsRole,                // the codes of the file's findings (QStringList)
        HasSettingsRole,             // it has a track settings file (bool)
    };
    // The row's icon: a warning, a settings mark, both or none. Set by the window (Gui only here).
    using IconFor = std::function<QVariant(bool warning, bool settings)>;

    explicit LibraryModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setIconFor(IconFor iconFor) { m_iconFor = std::move(iconFor); }

    // A new listing: every row and every mark go, except what the scanner said of a name.
    void setNames(QStringList names);
    void clear() { setNames({}); }
    const QStringList& names() const { return m_names; }
    QString name(int row) const { return row >= 0 && row < m_names.size() ? m_names[row] : QString(); }
    int rowOf(const QString& name) const;

    // The file's own findings and settings mark, from the check of the library.
    void setMarks(int row, const QList<check::Finding>& findings, bool hasSettings);
    // Only the settings mark: the file's settings were written or taken back here.
    void setHasSettings(int row, bool hasSettings);
    // The same for the first rows at once, from a check of the whole library: one change for the
    // view, not one per row.
    void setAllMarks(const QList<QList<check::Finding>>& findings, const QList<bool>& hasSettings);
    // The scanner's word on the file: a finding when it does not play, else none.
    void setAudioFinding(const QString& name, const std::optional<check::Finding>& finding);
    void setLengthTip(int row, const QString& text);

    QList<check::Finding> findings(int row) const;
    QString toolTip(int row) const;

private:
    struct Marks {
        QString lengthTip;
        QList<check::Finding> own;
        bool settings = false;
    };
    void changed(int row);
    bool hasFindings(int row) const;

    QStringList m_names;
    // Rows by name, made when first asked: most listings are shown long before a name is looked up.
    mutable QHash<QString, int> m_rows;
    QList<Marks> m_marks;
    QHash<QString, check::Finding> m_audio; // by name; kept across listings of the same card
    IconFor m_iconFor;
};

} // namespace session
