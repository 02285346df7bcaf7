#pragma once
// The playlist being edited: one row per entry (an id that stays with it, the file name, the
// advanced string and the line of the playlist file it came from), its number and name, and every
// change as an undoable step. Column 0 is the file name, column 1 the advanced string. Column 0
// also marks an entry that plays much louder or quieter than the one before it, from the loudness
// of the entries' files as it is told (session/playlist_loudness.h measures it).

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class QUndoStack;

namespace session {

struct PlaylistRow {
    quint64 id = 0;
    QString name;
    QString adv;
    int line = 0; // 1-based entry of the playlist file it was opened from; 0: added here
};

class PlaylistModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kUndoLimit = 100;
    enum Column { NameColumn = 0, AdvColumn = 1 };
    enum Role {
        // Of column 0: LU the entry plays louder (+) or quieter (-) than the one before it, when
        // that is a jump; no value otherwise.
        LoudnessJumpRole = Qt::UserRole + 1,
    };
    // The jump mark's icon, louder or quieter. Set by the window (Gui only here).
    using JumpIconFor = std::function<QVariant(bool louder)>;

    explicit PlaylistModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;

    int count() const { return int(m_rows.size()); }
    const PlaylistRow& row(int r) const { return m_rows[r]; }
    QString name(int r) const { return r >= 0 && r < count() ? m_rows[r].name : QString(); }
    QString advString(int r) const { return r >= 0 && r < count() ? m_rows[r].adv : QString(); }
    QStringList names() const;
    QStringList advStrings() const;
    int rowOfId(quint64 id) const; // -1 when no entry has it
    int rowOfLine(int line) const; // -1 when no entry came from that line

    // The playlist's number and name as the window shows them; not steps of their own.
    QString number() const { return m_number; }
    QString title() const { return m_title; }
    void setNumber(const QString& number);
    void setTitle(const QString& title);

    QUndoStack* stack() const { return m_stack; }

    void setJumpIconFor(JumpIconFor iconFor) { m_jumpIconFor = std::move(iconFor); }
    // The integrated loudness (LUFS) of the file each name plays; nullopt when it has none (no
    // such file, silence, not audio). The views are told once per call.
    void setLoudness(const QList<std::pair<QString, std::optional<double>>>& known);
    void clearLoudness();
    std::optional<double> loudnessOf(const QString& name) const;
    // LU from the entry before, when row's entry plays that much louder or quieter (first entry,
    // unknown loudness: none).
    std::optional<double> loudnessJump(int row) const;
    // The jump mark's tool tip: the difference, both levels, and the volume digits when they differ.
    QString jumpTip(int row) const;

    // Each pushes one step named text (as the Edit menu shows it); nothing when it changes nothing.
    void insert(int at, const QStringList& names, const QStringList& advStrings, const QString& text);
    void remove(int row, const QString& text);
    void move(int from, int to, const QString& text);
    void replaceAll(const QStringList& names, const QStringList& advStrings, const QString& text);
    // The entries of a playlist file, with its number and name; undone, all three come back.
    // lines: each entry's line of the file (empty: counted from 1).
    void open(const QString& number, const QString& title, const QStringList& names,
              const QStringList& advStrings, const QList<int>& lines, const QString& text);
    // False (and no step) when a row holds no entry; no step when nothing would change.
    bool setAdvStrings(const QList<int>& rows, const QStringList& advStrings, const QString& text);

    // The entries as last saved or opened; the marker of unsaved changes follows this.
    void markSaved();
    void markUnsaved();
    bool isSaved() const;

    // The bytes the stored steps hold (strings' characters and row numbers).
    qsizetype storedBytes() const;

signals:
    void savedChanged(bool saved);
    void numberChanged(const QString& number);
    void titleChanged(const QString& title);
    // A step asks for this row to be the current one (-1: none).
    void currentWanted(int row);

private:
    friend class PlaylistEditor;
    QList<PlaylistRow> rowsFrom(const QStringList& names, const QStringList& advs, const QList<int>& lines);
    QList<PlaylistRow> sharedRows(QList<PlaylistRow> rows) const;
    // The marks of rows first..last (clamped) may have changed.
    void marksChanged(int first, int last);
    void emitMarks(int first, int last);

    QList<PlaylistRow> m_rows;
    QString m_number = QStringLiteral("1");
    QString m_title;
    quint64 m_nextId = 1;
    QUndoStack* m_stack;
    QHash<QString, double> m_loudness; // by entry name; names without a loudness are left out
    JumpIconFor m_jumpIconFor;
};

} // namespace session
