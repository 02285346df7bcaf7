#include "advanced/adv_editing.h"

#include "advanced/frmAdv.h"
#include "advanced/frmApplyTo.h"
#include "advanced/settings_text.h"
#include "card/card_files.h"
#include "session/card_session.h"
#include "session/library_model.h"
#include "session/playlist_model.h"
#include "session/track_settings_model.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/widget_kit.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace {

// The time boxes as the window shows them: the pause row, outputs 1 to 8, then ALL.
QLineEdit* boxAt(const frmAdv& w, int row, int column) {
    if (row == 0)
        return w.pauseBox(column);
    if (row <= card::kOutputs)
        return w.outputBox(row, column);
    return w.allOutputsBox(column);
}
constexpr int kRows = card::kOutputs + 2;

} // namespace

AdvEditing::AdvEditing(frmAdv& window)
    : QObject(&window), m_window(window), m_stack(window.model()->stack()) {
    buildControls();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < card::kSlots; ++c)
            boxAt(m_window, r, c)->installEventFilter(this);

    auto* undo = new QShortcut(QKeySequence::Undo, &m_window);
    connect(undo, &QShortcut::activated, m_stack, &QUndoStack::undo);
    auto* redo = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &m_window);
    connect(redo, &QShortcut::activated, m_stack, &QUndoStack::redo);
    auto* redoY = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &m_window);
    connect(redoY, &QShortcut::activated, m_stack, &QUndoStack::redo);
    // Esc is Cancel: closes without storing.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &m_window);
    connect(escape, &QShortcut::activated, m_window.cmdCancel, &QPushButton::click);
    ui::pressButtonsOnEnter(&m_window);
}

void AdvEditing::buildControls() {
    QWidget* w = &m_window;
    cmdCopySettings = ui::button(w, u"cmdCopySettings"_s, u"Copy Settings"_s,
                                 u"Copy the mode, volume and every time as text"_s);
    cmdPasteSettings = ui::button(w, u"cmdPasteSettings"_s, u"Paste Settings"_s,
                                  u"Fill the window from settings copied as text"_s);
    cmdApplyTo = ui::button(w, u"cmdApplyTo"_s, u"Apply to…"_s, u"Give these settings to other tracks"_s);
    txtShift = ui::named<QSpinBox>(w, u"txtShift"_s);
    txtShift->setRange(-32767, 32767);
    txtShift->setSuffix(u" s"_s);
    txtShift->setToolTip(u"Seconds to move every time by (negative: earlier)"_s);
    txtShift->setAccessibleName(u"Seconds to shift"_s);
    cmdShiftTimes =
        ui::button(w, u"cmdShiftTimes"_s, u"Shift Times"_s, u"Move every time by the seconds beside"_s);

    connect(cmdCopySettings, &QPushButton::clicked, this, &AdvEditing::copySettings);
    connect(cmdPasteSettings, &QPushButton::clicked, this, &AdvEditing::pasteSettings);
    connect(cmdApplyTo, &QPushButton::clicked, this, &AdvEditing::applyTo);
    connect(cmdShiftTimes, &QPushButton::clicked, this, &AdvEditing::shiftTimes);

    auto* row = new QHBoxLayout;
    row->addWidget(cmdCopySettings);
    row->addWidget(cmdPasteSettings);
    row->addWidget(cmdApplyTo);
    row->addStretch(1);
    row->addWidget(txtShift);
    row->addWidget(cmdShiftTimes);
    // Above the Save / Clear All / Cancel row.
    if (auto* page = qobject_cast<QBoxLayout*>(m_window.layout()))
        page->insertLayout(page->count() - 1, row);
}

void AdvEditing::copySettings() {
    const adv::SettingsText copied = adv::settingsText(m_window.settings());
    if (!copied.refusal.isEmpty()) {
        ui::critical(&m_window, u"The settings were not copied.\n"_s + copied.refusal);
        return;
    }
    QGuiApplication::clipboard()->setText(copied.text);
}

void AdvEditing::pasteSettings() {
    const QString text = QGuiApplication::clipboard()->text();
    const auto read = adv::readSettingsText(text, m_window.lblName->text());
    if (!read) {
        ui::critical(&m_window, u"The clipboard holds no track settings, nothing was changed.\n"
                                u"Settings read like \"6V5 P10 1A0 3+10 3-20\"."_s);
        return;
    }
    m_window.model()->paste(*read);
}

void AdvEditing::shiftTimes() {
    const int seconds = txtShift->value();
    if (seconds == 0)
        return;
    const adv::Shifted shifted = adv::shiftTimes(m_window.settings(), seconds);
    if (!shifted.refusal.isEmpty()) {
        ui::critical(&m_window, u"The times were not shifted.\n"_s + shifted.refusal);
        return;
    }
    m_window.model()->shift(shifted.settings);
}

void AdvEditing::applyTo() {
    const card::TrackSettings settings = m_window.settings();
    if (const adv::SettingsText checked = adv::settingsText(settings); !checked.refusal.isEmpty()) {
        ui::critical(&m_window, u"The settings were not applied.\n"_s + checked.refusal);
        return;
    }
    const bool toCard = m_window.isForCard();
    session::CardSession& session = m_window.session();
    const QStringList names = toCard ? session.library()->names() : session.playlist()->names();
    if (names.isEmpty()) {
        ui::information(&m_window,
                        toCard ? u"The card's library has no files."_s : u"The playlist is empty."_s);
        return;
    }
    frmApplyTo chooser(&m_window, names);
    if (chooser.exec() != QDialog::Accepted)
        return;
    const QList<int> rows = chooser.checkedRows();
    if (rows.isEmpty())
        return;
    if (toCard)
        applyToCard(settings, names, rows);
    else
        applyToPlaylist(settings, rows);
}

void AdvEditing::applyToPlaylist(const card::TrackSettings& settings, const QList<int>& rows) {
    session::CardSession& session = m_window.session();
    const QStringList advs = session.playlist()->advStrings();
    QList<int> applied;
    QStringList composed, skipped;
    for (int row : rows) {
        if (row >= advs.size())
            continue;
        const QString name = card::trackNameOf(advs[row]);
        const card::ComposeResult result = adv::composeFor(settings, name);
        if (!result.ok()) {
            skipped << u"%1 (%2 characters)"_s.arg(name).arg(result.length);
            continue;
        }
        applied << row;
        composed << result.text;
    }
    if (!applied.isEmpty() && !session.playlist()->setAdvStrings(applied, composed, u"Apply Settings"_s)) {
        ui::critical(&m_window, u"The settings were not applied: the playlist changed meanwhile."_s);
        return;
    }
    session.showStatus(u"Settings applied to %1 playlist entries"_s.arg(applied.size()));
    if (!skipped.isEmpty())
        ui::information(&m_window, u"Applied to %1 entries. These were skipped, their settings would pass "
                                   u"%2 characters:\n%3"_s.arg(applied.size())
                                       .arg(card::kMaxAdvLength)
                                       .arg(skipped.join(u'\n')));
}

void AdvEditing::applyToCard(const card::TrackSettings& settings, const QStringList& names,
                             const QList<int>& rows) {
    session::CardSession& session = m_window.session();
    QStringList skipped, failed;
    int applied = 0;
    session.writeCard([&](const QString& chosen) {
        for (int row : rows) {
            const QString& name = names[row];
            const card::ComposeResult result = adv::composeFor(settings, name);
            if (!result.ok()) {
                skipped << u"%1 (%2 characters)"_s.arg(name).arg(result.length);
                continue;
            }
            if (const card::CardStatus error = card::writeTrackSettings(chosen, name, result.text))
                failed << error->text();
            else
                ++applied;
        }
        return card::CardStatus();
    });
    session.showStatus(u"Settings saved to the card for %1 files"_s.arg(applied));
    QStringList lines;
    if (!skipped.isEmpty())
        lines << u"These were skipped, their settings would pass %1 characters:\n%2"_s
                     .arg(card::kMaxAdvLength)
                     .arg(skipped.join(u'\n'));
    if (!failed.isEmpty())
        lines << u"These could not be saved:\n"_s + failed.join(u'\n');
    if (!lines.isEmpty())
        ui::information(&m_window, u"Applied to %1 files. "_s.arg(applied) + lines.join(u"\n\n"_s));
}

bool AdvEditing::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* box = qobject_cast<QLineEdit*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!box)
        return false;
    // The box's own typing is undone first; then the window's steps.
    if (key->matches(QKeySequence::Undo) && !box->isUndoAvailable() && m_stack->canUndo()) {
        m_stack->undo();
        return true;
    }
    const QKeyCombination combination = key->keyCombination();
    const bool redo = key->matches(QKeySequence::Redo) ||
                      combination == QKeyCombination(Qt::ControlModifier, Qt::Key_Y) ||
                      combination == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
    if (redo && !box->isRedoAvailable() && m_stack->canRedo()) {
        m_stack->redo();
        return true;
    }
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    return arrowKey(box, key->key());
}

bool AdvEditing::arrowKey(QLineEdit* box, int key) {
    int row = -1, column = -1;
    for (int r = 0; r < kRows && row < 0; ++r)
        for (int c = 0; c < card::kSlots; ++c)
            if (boxAt(m_window, r, c) == box) {
                row = r;
                column = c;
                break;
            }
    if (row < 0)
        return false;
    switch (key) {
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    case Qt::Key_Left:
        if (box->cursorPosition() > 0 || box->hasSelectedText())
            return false;
        --column;
        break;
    case Qt::Key_Right:
        if (box->cursorPosition() < box->text().size() || box->hasSelectedText())
            return false;
        ++column;
        break;
    default:
        return false;
    }
    if (row < 0 || row >= kRows || column < 0 || column >= card::kSlots)
        return true; // at the edge: stay
    QLineEdit* next = boxAt(m_window, row, column);
    next->setFocus(Qt::OtherFocusReason);
    next->selectAll();
    return true;
}
