#pragma once
// One track's settings being edited, for the advanced window: its time slots change as undoable
// steps (typed, stamped, pasted, shifted, cleared); the name, mode, tick and volume change as the
// window shows them, without steps of their own.

#include "card/advanced_string.h"

#include <QObject>

class QUndoStack;

namespace session {

class TrackSettingsModel : public QObject {
    Q_OBJECT
public:
    explicit TrackSettingsModel(QObject* parent = nullptr);

    const card::TrackSettings& settings() const { return m_settings; }
    // The slot's text; empty for a slot that is not there.
    QString slot(const card::SlotRef& ref) const;
    QUndoStack* stack() const { return m_stack; }
    // The settings differ from those last loaded.
    bool isChanged() const { return m_settings != m_loaded; }

    // A fresh track: no step of the one before is undoable into it.
    void load(const card::TrackSettings& settings);
    // Takes these settings as they are, with no step; the steps stored stay.
    void adopt(const card::TrackSettings& settings);

    // Each is one step (nothing when nothing changes). Typing on in the same slot adds to its step.
    void type(const card::SlotRef& ref, const QString& text);
    void stamp(const card::SlotRef& ref, const QString& text);
    void paste(const card::TrackSettings& settings);
    void shift(const card::TrackSettings& shifted);
    void clearTimes();

signals:
    // The settings changed (a step, its undo or redo, a load or adopt).
    void changed();

private:
    friend class SettingsStep;
    void set(const card::TrackSettings& settings);
    void push(const card::TrackSettings& after, const QString& text, int mergeId = -1);

    card::TrackSettings m_settings;
    card::TrackSettings m_loaded;
    QUndoStack* m_stack;
};

} // namespace session
