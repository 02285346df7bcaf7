#pragma once
// The advanced window's editing: copy and paste of settings, applying them to other tracks,
// shifting every time, undo of those edits, and moving between time boxes with the arrow keys.

#include "card/advanced_string.h"

#include <QObject>

class QLineEdit;
class QPushButton;
class QSpinBox;
class QUndoStack;
class frmAdv;

class AdvEditing : public QObject {
    Q_OBJECT
public:
    explicit AdvEditing(frmAdv& window);

    // The window's steps: those of its settings model.
    QUndoStack* stack() const { return m_stack; }

    QPushButton* cmdCopySettings = nullptr;
    QPushButton* cmdPasteSettings = nullptr;
    QPushButton* cmdApplyTo = nullptr;
    QPushButton* cmdShiftTimes = nullptr;
    QSpinBox* txtShift = nullptr;

    void copySettings();
    void pasteSettings();
    void applyTo();
    void shiftTimes();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    bool arrowKey(QLineEdit* box, int key);
    QList<bool> cardFilesWithSettings(const QStringList& names) const;
    QList<bool> entriesWithSettings() const;
    // False: nothing is applied. rows loses the tracks the user skips.
    bool skipPastEnd(const card::TrackSettings& settings, const QStringList& names, QList<int>& rows);
    bool replaceSettings(const QStringList& names, const QList<bool>& has, const QList<int>& rows);
    void applyToCard(const card::TrackSettings& settings, const QStringList& names, const QList<int>& rows);
    void applyToPlaylist(const card::TrackSettings& settings, const QList<int>& rows);

    frmAdv& m_window;
    QUndoStack* m_stack;
};
