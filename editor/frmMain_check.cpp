// frmMain's part of Check Card: the File menu's entry, its window, the library's marks, and the
// places the check window sends the user to.

#include "advanced/frmAdv.h"
#include "card/advanced_string.h"
#include "editor/frmCheck.h"
#include "editor/frmMain.h"
#include "session/card_session.h"
#include "session/library_model.h"
#include "session/playlist_model.h"
#include "ui/message_box.h"
#include "ui/widget_kit.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

// Made once: 10,000 names share two or three icons.
QVariant iconFor(bool warning, bool settings) {
    // The icons are made on the first call and then reused for every row. The combined icon is the
    // 16×16 warning pixmap with an 8×8 settings badge drawn at (8,8), which covers its lower-right
    // quarter.
    static const QIcon warningIcon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    static const QIcon settingsIcon(ui::settingsBadge(16));
    static const QIcon both = [] {
        QPixmap pixmap = warningIcon.pixmap(16, 16);
        QPainter painter(&pixmap);
        painter.drawPixmap(8, 8, ui::settingsBadge(8));
        return QIcon(pixmap);
    }();
    // A warning always shows, with the badge added when the file also has settings. Settings alone
    // give the badge icon. Neither gives an empty QVariant, so the row shows no icon.
    if (warning)
        return settings ? both : warningIcon;
    return settings ? QVariant(settingsIcon) : QVariant();
}

// The playlist's loudness jump: which way it goes.
QVariant jumpIconFor(bool louder) {
    static const QIcon up = QApplication::style()->standardIcon(QStyle::SP_ArrowUp);
    static const QIcon down = QApplication::style()->standardIcon(QStyle::SP_ArrowDown);
    return louder ? up : down;
}

} // namespace

void frmMain::buildCheckCard() {
    mnuCheckCard = ui::action(this, "mnuCheckCard", u"Check Card…"_s);
    mnuCheckCard->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    if (QMenu* file = mnuFile->menu())
        file->addAction(mnuCheckCard);
    connect(mnuCheckCard, &QAction::triggered, this, &frmMain::showCheck);

    lblLibraryNote->setWordWrap(true);
    lblLibraryNote->hide();
    // The models call these functions for each row they decorate, so the icons above are shared by
    // every row.
    m_session->library()->setIconFor(iconFor);
    m_session->playlist()->setJumpIconFor(jumpIconFor);
    // The note label is shown only while the session's note has text; an empty note hides it
    // again.
    connect(m_session, &session::CardSession::libraryNoteChanged, lblLibraryNote,
            [this](const QString& note) {
                lblLibraryNote->setText(note);
                lblLibraryNote->setVisible(!note.isEmpty());
            });
}

void frmMain::showCheck() {
    // The window is made once and owned by this window. Every call shows it and starts a fresh
    // check, even if it was already open.
    if (!m_check)
        m_check = new frmCheck(*m_session, *this, this);
    m_check->show();
    m_check->raise();
    m_check->activateWindow();
    m_check->startCheck();
}

bool frmMain::showPlaylistEntry(const QString& number, int line) {
    // Opening it again loses nothing when the window holds that playlist as saved.
    const bool holdsIt = m_edits->number() == number && m_edits->isSaved();
    // The question is parented to the check window when there is one, so it appears over the
    // window the user is working in.
    if (!holdsIt &&
        !ui::askYesNo(
            m_check ? static_cast<QWidget*>(m_check) : this,
            u"Open playlist %1? It replaces the playlist being edited in the main window."_s.arg(number)))
        return false;
    txtList->setText(number);
    // Opening goes through the Load button, so that handler's own checks and messages apply. If
    // the number box no longer reads number afterwards, the playlist is taken as not opened.
    cmdLoad->click();
    if (txtList->text() != number)
        return false;
    // The check counts the file's entries; Open leaves out those not on the card, so the row is
    // found by the entry it came from.
    const int row = m_edits->number() == number ? m_edits->rowOfLine(line) : -1;
    ui::selectRow(lstList, row);
    ui::selectRow(lstListAdv, row);
    activateWindow();
    if (row >= 0)
        lstList->setFocus(Qt::OtherFocusReason);
    return true;
}

bool frmMain::showPlaylistEntrySettings() {
    // The settings open for whichever playlist row is selected; an empty advanced string returns
    // false and opens nothing.
    const int row = ui::selectedRow(lstList);
    const QString adv = m_edits->advString(row);
    if (adv.isEmpty())
        return false;
    showAdvanced(adv, false, m_edits->name(row));
    return true;
}

bool frmMain::showLibraryFile(const QString& name, bool openSettings) {
    const int row = m_session->library()->rowOf(name);
    if (row < 0)
        return false;
    ui::selectRow(lstCard, row);
    activateWindow();
    lstCard->setFocus(Qt::OtherFocusReason);
    if (!openSettings)
        return true;
    std::optional<card::CardError> error;
    // A card file whose advanced string cannot be read leaves the library row selected but opens
    // no window.
    const QString adv = AdvStringCard(name, &error);
    if (error)
        return false;
    showAdvanced(adv, true, name);
    return true;
}

void frmMain::focusTimeSlot(const card::SlotRef& slot) {
    // This does nothing unless an advanced window is already open, and nothing more when that
    // window has no box for the slot.
    frmAdv* adv = advWindow();
    if (!adv)
        return;
    adv->activateWindow();
    if (QLineEdit* box = adv->box(slot)) {
        box->setFocus(Qt::OtherFocusReason);
        box->selectAll();
    }
}
