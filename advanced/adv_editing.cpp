/*
 * Adds editing to the advanced window: a row of copy, paste, apply and shift controls, undo and
 * redo keys for the settings model's undo stack, and arrow-key moves between time boxes. Copy,
 * paste and shift turn the window's settings into text or shifted settings through the adv
 * helpers, then hand the result to the model. Apply to… checks the settings, lets the user pick
 * tracks, asks about tracks that end too early and about replacing existing settings, then writes
 * playlist entries in one call or card settings files, pushing a CardSettingsStep so the card
 * writes can be undone. The window must have built its boxes and page layout before the
 * constructor runs, since it filters every box and inserts its row into that layout.
 */
#include "advanced/adv_editing.h"

#include "advanced/frmAdv.h"
#include "advanced/frmApplyTo.h"
#include "advanced/settings_text.h"
#include "card/card_files.h"
#include "session/card_session.h"
#include "session/library_model.h"
#include "session/playlist_model.h"
#include "session/track_settings_model.h"
#include "timeline/timeline_model.h"
#include "ui/busy_cursor.h"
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
#include <QUndoCommand>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace {

// The time boxes as the window shows them: the pause row, outputs 1 to 8, then ALL.
QLineEdit* boxAt(const frmAdv& w, int row, int column) {
    // Row 0 is the pause row, rows 1 to kOutputs are the outputs, and the row after them is ALL;
    // with 8 outputs, row 9 gives the ALL box.
    if (row == 0)
        return w.pauseBox(column);
    if (row <= card::kOutputs)
        return w.outputBox(row, column);
    return w.allOutputsBox(column);
}
// The pause row and the ALL row are added to the output rows: 8 outputs give 10 rows.
constexpr int kRows = card::kOutputs + 2;

} // namespace

AdvEditing::AdvEditing(frmAdv& window)
    : QObject(&window), m_window(window), m_stack(window.model()->stack()) {
    buildControls();
    // Every time box is filtered so undo, redo and the arrow keys reach eventFilter before the box
    // acts on them.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < card::kSlots; ++c)
            boxAt(m_window, r, c)->installEventFilter(this);

    // Window-wide shortcuts send undo and redo to the model's stack; redo is bound to both
    // Ctrl+Shift+Z and Ctrl+Y.
    auto* undo = new QShortcut(QKeySequence::Undo, &m_window);
    connect(undo, &QShortcut::activated, m_stack, &QUndoStack::undo);
    auto* redo = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &m_window);
    connect(redo, &QShortcut::activated, m_stack, &QUndoStack::redo);
    auto* redoY = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &m_window);
    connect(redoY, &QShortcut::activated, m_stack, &QUndoStack::redo);
    // Esc closes without storing; changed settings are not lost to a stray key.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &m_window);
    connect(escape, &QShortcut::activated, &m_window, &frmAdv::escape);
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
    // A signed range of at most 32767 seconds either way.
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
    // A non-empty refusal means the settings cannot be written as text; the clipboard is then left
    // as it was.
    const adv::SettingsText copied = adv::settingsText(m_window.settings());
    if (!copied.refusal.isEmpty()) {
        ui::critical(&m_window, u"The settings were not copied.\n"_s + copied.refusal);
        return;
    }
    QGuiApplication::clipboard()->setText(copied.text);
}

void AdvEditing::pasteSettings() {
    const QString text = QGuiApplication::clipboard()->text();
    // The shown track name goes with the text; text that cannot be read leaves the model
    // untouched, and readable text is handed to the model as a whole.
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
    // Zero seconds would change nothing, so no step is made.
    if (seconds == 0)
        return;
    // A refusal leaves the model as it was; otherwise the shifted settings replace the window's in
    // one call to the model.
    const adv::Shifted shifted = adv::shiftTimes(m_window.settings(), seconds);
    if (!shifted.refusal.isEmpty()) {
        ui::critical(&m_window, u"The times were not shifted.\n"_s + shifted.refusal);
        return;
    }
    m_window.model()->shift(shifted.settings);
}

namespace {

// For example, 1 gives "1 file", while 0 or 3 give "0 files" or "3 files".
QString countOf(qsizetype n, const QString& one, const QString& many) {
    return n == 1 ? u"1 "_s + one : u"%1 "_s.arg(n) + many;
}

// A playlist entry has settings of its own when they differ from those a new entry of its file gets.
bool entryHasSettings(const QString& adv) {
    // An entry whose string reads the same as a fresh default string for its own track counts as
    // having no settings of its own.
    card::TrackSettings own = card::readAdvString(adv);
    return own != card::readAdvString(card::defaultAdvString(own.trackName));
}

// The latest time the settings hold, in seconds; nothing when they hold none.
std::optional<double> latestTime(const card::TrackSettings& s) {
    // Boxes that secondsOf cannot read, such as empty ones, are skipped; with none readable the
    // result stays empty.
    std::optional<double> latest;
    auto take = [&latest](const QString& text) {
        if (const auto at = timeline::secondsOf(text); at && (!latest || *at > *latest))
            latest = at;
    };
    for (int i = 0; i < card::kSlots; ++i) {
        take(s.pauses[i]);
        take(s.allOutputs[i]);
        for (int d = 0; d < card::kOutputs; ++d)
            take(s.outputs[d][i]);
    }
    return latest;
}

QString namesList(const QStringList& names) {
    // With 25 names, the first 20 are listed, followed by "… and 5 more".
    constexpr qsizetype kShown = 20; // a screenful
    QStringList shown = names.first(std::min(names.size(), kShown));
    if (names.size() > kShown)
        shown << u"… and %1 more"_s.arg(names.size() - kShown);
    return shown.join(u'\n');
}

} // namespace

// Card files' settings given by Apply to…: undone, each file's settings file is as it was before
// (its old bytes, or none).
class CardSettingsStep : public QUndoCommand {
public:
    // before holds the settings file's old bytes, or nothing when the file had none; after is the
    // composed string that was written.
    struct File {
        QString name;
        std::optional<QByteArray> before;
        QString after;
    };
    CardSettingsStep(frmAdv& window, QString root, QString identity, QList<File> files)
        : QUndoCommand(u"Apply Settings"_s), m_window(window), m_root(std::move(root)),
          m_identity(std::move(identity)), m_files(std::move(files)) {}

    // QUndoStack::push calls redo at once, but applyToCard has already written the files, so the
    // first call only marks the step; later redos write again.
    void redo() override {
        if (m_written) // pushed after its first writing
            put(true);
        m_written = true;
    }
    void undo() override { put(false); }

private:
    // Writes only to the card the step was made on; with another root or identity chosen, nothing
    // is written, yet the stack still treats the step as done or undone.
    void put(bool after) {
        session::CardSession& session = m_window.session();
        if (session.root() != m_root || session.identity() != m_identity) {
            ui::critical(&m_window, u"The settings files were not changed: they are on the card at %1, "
                                    u"which is not the card chosen now."_s.arg(m_root));
            return;
        }
        QStringList failed;
        int done = 0;
        session.writeCard([&](const QString&) {
            for (const File& f : std::as_const(m_files)) {
                // Redo writes the composed string; undo writes the old bytes back under the
                // settings name, or removes the settings file when there were none.
                const card::CardStatus error =
                    after      ? card::writeTrackSettings(m_root, f.name, f.after)
                    : f.before ? card::writeCardFile(m_root, card::trackSettingsName(f.name), *f.before)
                               : card::removeTrackSettings(m_root, f.name);
                if (error) {
                    failed << error->text();
                    continue;
                }
                ++done;
                // The library shows settings for the file when they were written, or when old
                // settings were put back.
                session.library()->setHasSettings(session.library()->rowOf(f.name), after || f.before);
            }
            // The callback returns no error even when files failed, so each failure is collected
            // and reported after the status line.
            return card::CardStatus();
        });
        const QString files = countOf(done, u"file"_s, u"files"_s);
        session.showStatus(after ? u"Settings saved to the card for %1"_s.arg(files)
                                 : u"Earlier settings back on the card for %1"_s.arg(files));
        if (!failed.isEmpty())
            ui::critical(&m_window, u"These settings files could not be changed:\n"_s + failed.join(u'\n'));
    }

    frmAdv& m_window;
    QString m_root, m_identity;
    QList<File> m_files;
    bool m_written = false;
};

void AdvEditing::applyTo() {
    const card::TrackSettings settings = m_window.settings();
    // The same check as copying: settings that cannot be written as text stop before any dialog
    // opens.
    if (const adv::SettingsText checked = adv::settingsText(settings); !checked.refusal.isEmpty()) {
        ui::critical(&m_window, u"The settings were not applied.\n"_s + checked.refusal);
        return;
    }
    const bool toCard = m_window.isForCard();
    session::CardSession& session = m_window.session();
    // Card mode lists the library's files, playlist mode the playlist's names; the chooser's rows
    // index into this list.
    const QStringList names = toCard ? session.library()->names() : session.playlist()->names();
    if (names.isEmpty()) {
        ui::information(&m_window,
                        toCard ? u"The card's library has no files."_s : u"The playlist is empty."_s);
        return;
    }
    // has is read by row; replaceSettings checks its size, since the playlist's strings are a
    // separate list from its names.
    const QList<bool> has = toCard ? cardFilesWithSettings(names) : entriesWithSettings();
    frmApplyTo chooser(&m_window, names, has);
    if (chooser.exec() != QDialog::Accepted)
        return;
    QList<int> rows = chooser.checkedRows();
    // skipPastEnd may drop rows and is false on Cancel or when every row was skipped;
    // replaceSettings is false when the user declines.
    if (rows.isEmpty() || !skipPastEnd(settings, names, rows) || !replaceSettings(names, has, rows))
        return;
    if (toCard)
        applyToCard(settings, names, rows);
    else
        applyToPlaylist(settings, rows);
}

QList<bool> AdvEditing::cardFilesWithSettings(const QStringList& names) const {
    // One listing of the card, not one look-up per file.
    const card::CardResult<card::CardFolder> folder = card::CardFolder::read(m_window.session().root());
    QList<bool> has;
    has.reserve(names.size());
    for (const QString& name : names) {
        const QString settingsName = card::trackSettingsName(name);
        // A settings name equal to the track's own name, or not a plain name, counts as no
        // settings file.
        has << (folder.ok() && settingsName != name && card::isPlainName(settingsName) &&
                folder.value.findFile(settingsName).has_value());
    }
    return has;
}

QList<bool> AdvEditing::entriesWithSettings() const {
    QList<bool> has;
    for (const QString& adv : m_window.session().playlist()->advStrings())
        has << entryHasSettings(adv);
    return has;
}

bool AdvEditing::skipPastEnd(const card::TrackSettings& settings, const QStringList& names,
                             QList<int>& rows) {
    const std::optional<double> latest = latestTime(settings);
    // Settings without any time cannot pass a track's end, so every row is kept.
    if (!latest)
        return true;
    session::CardSession& session = m_window.session();
    QList<int> past;
    QStringList named;
    {
        // The busy cursor lasts only while lengths are looked up, ending with this block.
        ui::BusyCursor busy;
        for (int row : std::as_const(rows)) {
            const QString path = session.pathOf(card::trackNameOf(names[row]));
            // A track with no known path or length is never counted as ending early.
            const std::optional<qint64> length = path.isEmpty() ? std::nullopt : session.lengthOf(path);
            if (length && timeline::isPastEnd(QString::number(*latest), *length)) {
                past << row;
                named << u"%1 (%2)"_s.arg(names[row], timeline::lengthText(*length));
            }
        }
    }
    if (past.isEmpty())
        return true;
    const auto answer = ui::showBox(
        &m_window, QMessageBox::Question,
        u"%1 before the last time of these settings (%2 s). The player never acts on a time at or "
        u"after a track's end.\nSkip them?"_s
            .arg(past.size() == 1 ? u"1 track ends"_s : u"%1 tracks end"_s.arg(past.size()))
            .arg(*latest),
        {.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         .informative = namesList(named),
         .defaultButton = QMessageBox::Yes});
    // Cancel stops everything, No keeps every row, and Yes drops the early-ending rows; if that
    // empties the list, nothing is applied.
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Yes)
        rows.removeIf([&past](int row) { return past.contains(row); });
    return !rows.isEmpty();
}

bool AdvEditing::replaceSettings(const QStringList& names, const QList<bool>& has, const QList<int>& rows) {
    QStringList replaced;
    // A row past the end of has counts as a track without settings.
    for (int row : rows)
        if (row < has.size() && has[row])
            replaced << names[row];
    if (replaced.isEmpty())
        return true;
    const QString text =
        replaced.size() == 1
            ? u"1 of these tracks already has settings of its own. Replace them with these?"_s
            : u"%1 of these tracks already have settings of their own. Replace them with "
              u"these?"_s.arg(replaced.size());
    return ui::showBox(&m_window, QMessageBox::Question, text,
                       {.buttons = QMessageBox::Yes | QMessageBox::No,
                        .informative = namesList(replaced),
                        .defaultButton = QMessageBox::No}) == QMessageBox::Yes;
}

void AdvEditing::applyToPlaylist(const card::TrackSettings& settings, const QList<int>& rows) {
    session::CardSession& session = m_window.session();
    const QStringList advs = session.playlist()->advStrings();
    QList<int> applied;
    QStringList composed, skipped;
    for (int row : rows) {
        // A row beyond the playlist's current strings is skipped without a message.
        if (row >= advs.size())
            continue;
        const QString name = card::trackNameOf(advs[row]);
        // Each entry's string is composed for its own track name; one too long is skipped with its
        // length shown.
        const card::ComposeResult result = adv::composeFor(settings, name);
        if (!result.ok()) {
            skipped << u"%1 (%2 characters)"_s.arg(name).arg(result.length);
            continue;
        }
        applied << row;
        composed << result.text;
    }
    // All composed strings go to the playlist in one call under one step name; a false result
    // means nothing is reported as applied.
    if (!applied.isEmpty() && !session.playlist()->setAdvStrings(applied, composed, u"Apply Settings"_s)) {
        ui::critical(&m_window, u"The settings were not applied: the playlist changed meanwhile."_s);
        return;
    }
    const QString entries = countOf(applied.size(), u"entry"_s, u"entries"_s);
    session.showStatus(
        u"Settings applied to %1"_s.arg(countOf(applied.size(), u"playlist entry"_s, u"playlist entries"_s)));
    if (!skipped.isEmpty())
        ui::information(&m_window, u"Applied to %1. These were skipped, their settings would pass "
                                   u"%2 characters:\n%3"_s.arg(entries)
                                       .arg(card::kMaxAdvLength)
                                       .arg(skipped.join(u'\n')));
}

void AdvEditing::applyToCard(const card::TrackSettings& settings, const QStringList& names,
                             const QList<int>& rows) {
    session::CardSession& session = m_window.session();
    QStringList skipped, failed;
    QList<CardSettingsStep::File> written;
    QString root = session.root();
    // writeCard hands over the root it writes to; that root is kept for the undo step.
    session.writeCard([&](const QString& chosen) {
        root = chosen;
        for (int row : rows) {
            const QString& name = names[row];
            const card::ComposeResult result = adv::composeFor(settings, name);
            if (!result.ok()) {
                skipped << u"%1 (%2 characters)"_s.arg(name).arg(result.length);
                continue;
            }
            // The old settings are kept to be put back; a file that cannot be read is not replaced.
            CardSettingsStep::File file{name, std::nullopt, result.text};
            const QString settingsName = card::trackSettingsName(name);
            // Old settings are looked up only for a plain settings name; a name that is not plain
            // is written with before left empty.
            if (const auto old = card::isPlainName(settingsName) ? card::resolveFile(chosen, settingsName)
                                                                 : std::nullopt) {
                const card::CardResult<QByteArray> bytes =
                    card::readBounded(*old, card::kMaxFirstLineFileBytes);
                if (!bytes.ok()) {
                    failed << bytes.error->text();
                    continue;
                }
                file.before = bytes.value;
            }
            if (const card::CardStatus error = card::writeTrackSettings(chosen, name, result.text)) {
                failed << error->text();
                continue;
            }
            session.library()->setHasSettings(session.library()->rowOf(name), true);
            written << file;
        }
        return card::CardStatus();
    });
    const QString files = countOf(written.size(), u"file"_s, u"files"_s);
    if (!written.isEmpty())
        m_stack->push(new CardSettingsStep(m_window, root, session.identity(), written));
    // The status line is shown even when no file was written, then reads "0 files".
    session.showStatus(u"Settings saved to the card for %1"_s.arg(files));
    QStringList lines;
    if (!skipped.isEmpty())
        lines << u"These were skipped, their settings would pass %1 characters:\n%2"_s
                     .arg(card::kMaxAdvLength)
                     .arg(skipped.join(u'\n'));
    if (!failed.isEmpty())
        lines << u"These could not be saved:\n"_s + failed.join(u'\n');
    if (!lines.isEmpty())
        ui::information(&m_window, u"Applied to %1. "_s.arg(files) + lines.join(u"\n\n"_s));
}

bool AdvEditing::eventFilter(QObject* watched, QEvent* event) {
    // Events other than key presses pass through to the box unchanged.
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
    // Redo is recognised in its standard form and as Ctrl+Y or Ctrl+Shift+Z, matching the window's
    // shortcuts.
    const bool redo = key->matches(QKeySequence::Redo) ||
                      combination == QKeyCombination(Qt::ControlModifier, Qt::Key_Y) ||
                      combination == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
    if (redo && !box->isRedoAvailable() && m_stack->canRedo()) {
        m_stack->redo();
        return true;
    }
    // Any modifier except the keypad one leaves the key to the box, so Shift+arrow still selects
    // text.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    return arrowKey(box, key->key());
}

bool AdvEditing::arrowKey(QLineEdit* box, int key) {
    int row = -1, column = -1;
    // The box's row and column are found by search; a box not in the grid leaves the key to
    // itself.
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
        // Left moves only with the caret at the start and nothing selected; otherwise the box
        // moves its caret.
        if (box->cursorPosition() > 0 || box->hasSelectedText())
            return false;
        --column;
        break;
    case Qt::Key_Right:
        // Right moves only with the caret at the end and nothing selected.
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
    // Selecting the whole text lets typing replace the time in the box just reached.
    next->selectAll();
    return true;
}
