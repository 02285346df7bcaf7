/*
 * Holds one track's settings and an undo stack of whole-settings steps. Each edit builds a changed
 * copy, and push stores the current settings and that copy in a SettingsStep; the push runs its
 * redo, which sets the model and emits changed. Typing carries an id per slot, so typing on in the
 * same slot merges into one step, and load clears the stack and keeps the baseline that isChanged
 * compares against.
 */
#include "session/track_settings_model.h"
#include "card/settings_slots.h"

#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace session {

namespace {

// Typing steps merge by slot: one id per slot.
int typingId(const card::SlotRef& ref) {
    // Kind 1, output 2, slot 3 gives 1123; the other steps use -1, which QUndoStack never merges.
    return 1000 + ref.kind * 100 + ref.output * 10 + ref.slot;
}

} // namespace

class SettingsStep : public QUndoCommand {
public:
    SettingsStep(TrackSettingsModel& model, card::TrackSettings before, card::TrackSettings after,
                 const QString& text, int mergeId)
        : QUndoCommand(text), m_model(model), m_before(std::move(before)), m_after(std::move(after)),
          m_id(mergeId) {}
    void redo() override { m_model.set(m_after); }
    void undo() override { m_model.set(m_before); }
    int id() const override { return m_id; }
    bool mergeWith(const QUndoCommand* other) override {
        // Only SettingsSteps are pushed on this stack, and merging happens only with the same id,
        // so the cast holds.
        const auto* next = static_cast<const SettingsStep*>(other);
        // The merged step keeps its own before and takes the later after.
        m_after = next->m_after;
        setObsolete(m_after == m_before); // typed back to where it started: no step
        return true;
    }

private:
    TrackSettingsModel& m_model;
    card::TrackSettings m_before, m_after;
    int m_id;
};

TrackSettingsModel::TrackSettingsModel(QObject* parent) : QObject(parent), m_stack(new QUndoStack(this)) {}

QString TrackSettingsModel::slot(const card::SlotRef& ref) const {
    // slotText takes settings it can change, so a copy is used.
    card::TrackSettings copy = m_settings;
    const QString* text = card::slotText(copy, ref);
    return text ? *text : QString();
}

void TrackSettingsModel::load(const card::TrackSettings& settings) {
    // Clearing first means no stored step can set the track before this one back; m_loaded becomes
    // the baseline.
    m_stack->clear();
    m_loaded = settings;
    set(settings);
}

void TrackSettingsModel::adopt(const card::TrackSettings& settings) {
    set(settings);
}

void TrackSettingsModel::set(const card::TrackSettings& settings) {
    m_settings = settings;
    emit changed();
}

void TrackSettingsModel::push(const card::TrackSettings& after, const QString& text, int mergeId) {
    // The current settings become the step's before; nothing is pushed when nothing changes.
    if (after != m_settings)
        m_stack->push(new SettingsStep(*this, m_settings, after, text, mergeId));
}

void TrackSettingsModel::type(const card::SlotRef& ref, const QString& text) {
    card::TrackSettings after = m_settings;
    QString* slotText = card::slotText(after, ref);
    if (!slotText)
        return;
    *slotText = text;
    push(after, u"Typing"_s, typingId(ref));
}

void TrackSettingsModel::stamp(const card::SlotRef& ref, const QString& text) {
    card::TrackSettings after = m_settings;
    QString* slotText = card::slotText(after, ref);
    if (!slotText)
        return;
    *slotText = text;
    push(after, u"Stamp"_s);
}

void TrackSettingsModel::paste(const card::TrackSettings& settings) {
    push(settings, u"Paste Settings"_s);
}

void TrackSettingsModel::shift(const card::TrackSettings& shifted) {
    push(shifted, u"Shift Times"_s);
}

void TrackSettingsModel::clearTimes() {
    card::TrackSettings after = m_settings;
    // Only the time slots are emptied; the other settings stay as they are.
    after.pauses = {};
    after.allOutputs = {};
    after.outputs = {};
    push(after, u"Clear All"_s);
}

} // namespace session
