// The main window's editing: the Edit menu, the unsaved marker, status lines, copy and paste of
// an entry's settings, drag and drop.

#include "advanced/settings_text.h"
#include "editor/frmMain.h"
#include "editor/messages.h"
#include "editor/playlist_drop.h"
#include "session/card_session.h"
#include "session/library_model.h"
#include "session/playlist_model.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/widget_kit.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QStatusBar>
#include <QUndoStack>

using namespace Qt::StringLiterals;

namespace {

// Event filter that takes the Copy and Paste key sequences away from the watched widget and calls
// the given functions instead.
class ClipboardKeys : public QObject {
public:
    ClipboardKeys(QObject* parent, std::function<void()> copy, std::function<void()> paste)
        : QObject(parent), m_copy(std::move(copy)), m_paste(std::move(paste)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool copy = key->matches(QKeySequence::Copy);
        if (!copy && !key->matches(QKeySequence::Paste))
            return false;
        // Accepting the override keeps a window shortcut for the same keys from taking them, so
        // the key press itself reaches this filter next.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // the key is the list's
            return true;
        }
        (copy ? m_copy : m_paste)();
        return true;
    }

private:
    std::function<void()> m_copy, m_paste;
};

} // namespace

void frmMain::setUpEditing() {
    // Put before the Help menu.
    auto* edit = new QMenu(u"&Edit"_s, this);
    menuBar()->insertMenu(mnuHelp, edit);
    mnuEdit = edit->menuAction();
    mnuEdit->setObjectName(u"mnuEdit"_s);
    // The undo stack's actions enable, disable and retitle themselves to match the step they would
    // undo or redo.
    mnuUndo = m_edits->stack()->createUndoAction(this, u"Undo"_s);
    mnuUndo->setObjectName(u"mnuUndo"_s);
    mnuUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnuRedo = m_edits->stack()->createRedoAction(this, u"Redo"_s);
    mnuRedo->setObjectName(u"mnuRedo"_s);
    mnuRedo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    edit->addActions({mnuUndo, mnuRedo});
    addActions({mnuUndo, mnuRedo}); // the keys work while the menu bar is hidden too

    // Hidden at first, then shown or hidden as the model's savedChanged reports.
    lblUnsaved = ui::plainLabel(centralWidget(), u"lblUnsaved"_s, u"● not saved"_s);
    lblUnsaved->setToolTip(u"The playlist differs from what was last saved or opened"_s);
    QPalette red = lblUnsaved->palette();
    red.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
    lblUnsaved->setPalette(red);
    lblUnsaved->hide();
    m_nameColumn->addWidget(lblUnsaved); // under the playlist name
    connect(m_edits, &session::PlaylistModel::savedChanged, lblUnsaved,
            [this](bool saved) { lblUnsaved->setVisible(!saved); });
    statusBar()->setObjectName(u"statusBar"_s);

    // Before the view's own copy, which would copy the entry's name only.
    lstList->installEventFilter(new ClipboardKeys(
        lstList, [this] { copyEntrySettings(); }, [this] { pasteEntrySettings(); }));

    // Parented to lstList. A drag within the playlist becomes one undoable move named Drag.
    new editor::PlaylistDrop(
        lstList, lstCard, [this](int from, int to) { m_edits->move(from, to, u"Drag"_s); },
        [this](int libraryRow, int at) {
            // A dropped library file is read for its settings first. If they cannot be read, an
            // error box is shown and the playlist stays as it was; otherwise one entry is inserted
            // at the drop row as an undoable Drop.
            const QString name = m_session->library()->name(libraryRow);
            std::optional<card::CardError> error;
            const QString adv = AdvStringCard(name, &error);
            if (error) {
                editor::showCardError(this,
                                      u"Nothing was added to the playlist: the settings of this card file "
                                      u"could not be read."_s,
                                      *error);
                return;
            }
            m_edits->insert(at, {name}, {adv}, u"Drop"_s);
        });

    ui::pressButtonsOnEnter(this);
}

void frmMain::showStatus(const QString& text) {
    m_session->showStatus(text); // which may add a note of its own
}

void frmMain::copyEntrySettings() {
    // With no row selected, nothing is copied.
    const int row = ui::selectedRow(lstList);
    if (row < 0)
        return;
    const adv::SettingsText copied = adv::settingsText(card::readAdvString(m_edits->advString(row)));
    // A refusal leaves the clipboard as it was.
    if (!copied.refusal.isEmpty()) {
        ui::critical(this, u"The settings were not copied.\n"_s + copied.refusal);
        return;
    }
    QGuiApplication::clipboard()->setText(copied.text);
    showStatus(u"Settings of \"%1\" copied"_s.arg(m_edits->name(row)));
}

void frmMain::pasteEntrySettings() {
    const int row = ui::selectedRow(lstList);
    // With no row selected, nothing is pasted.
    if (row < 0)
        return;
    const QString name = card::trackNameOf(m_edits->advString(row));
    // The clipboard text is read as settings for the track named in the row's current advanced
    // string.
    const auto read = adv::readSettingsText(QGuiApplication::clipboard()->text(), name);
    if (!read) {
        ui::critical(this, u"The clipboard holds no track settings, nothing was changed.\n"
                           u"Settings read like \"6V5 P10 1A0 3+10 3-20\"."_s);
        return;
    }
    const card::ComposeResult composed = card::composeAdvString(*read);
    // Settings that read but cannot be composed, as with too many times, are refused with their
    // message, and the row is unchanged.
    if (!composed.ok()) {
        ui::critical(this, card::tooManyTimesMessage(composed));
        return;
    }
    m_edits->setAdvStrings({row}, {composed.text}, u"Paste Settings"_s);
}

namespace {
// For number 3 this gives Playlist 3 with no name, and Playlist 3 "Road" with the name Road.
QString playlistTitle(const QString& number, const QString& name) {
    return name.isEmpty() ? u"Playlist %1"_s.arg(number) : u"Playlist %1 \"%2\""_s.arg(number, name);
}
} // namespace

void frmMain::playlistSaved(const QString& number) {
    // The window now matches the card, so the playlist counts as saved.
    m_edits->markSaved();
    // The title fills %1, then the second arg fills %2 with the entry count.
    showStatus(u"%1 saved to the card: %2 entries"_s.arg(playlistTitle(number, txtName->text()))
                   .arg(m_edits->count()));
}

void frmMain::playlistOpened(const QString& number) {
    m_edits->markSaved();
    showStatus(u"%1 opened from the card: %2 entries"_s.arg(playlistTitle(number, txtName->text()))
                   .arg(m_edits->count()));
}

void frmMain::playlistDeleted(const QString& number) {
    // The card no longer holds what the window shows.
    if (m_edits->count() > 0)
        m_edits->markUnsaved();
    showStatus(u"Playlist %1 deleted from the card"_s.arg(number));
}
