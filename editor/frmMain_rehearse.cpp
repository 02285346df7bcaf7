// The main window's part in rehearsal: its menu entries and its one rehearsal window.

#include "editor/frmMain.h"
#include "editor/frmRehearse.h"
#include "help/help_windows.h"
#include "session/card_session.h"
#include "session/playlist_model.h"
#include "ui/widget_kit.h"

#include <QLineEdit>
#include <QMenu>

using namespace Qt::StringLiterals;

void frmMain::addRehearsal() {
    mnuRehearse = ui::action(this, "mnuRehearse", u"Rehearse Playlist…"_s);
    mnuRehearse->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    mnuFile->menu()->addAction(mnuRehearse);
    mnuRehearseHelp = ui::action(this, "mnuRehearseHelp", u"Rehearsal"_s);
    mnuHelp->menu()->addAction(mnuRehearseHelp);
    connect(mnuRehearse, &QAction::triggered, this, &frmMain::showRehearse);
    connect(mnuRehearseHelp, &QAction::triggered, this,
            [] { help::showRehearseHelp(frmRehearse::notesText()); });
}

frmRehearse* frmMain::rehearseWindow() const {
    return m_rehearse;
}

void frmMain::showRehearse() {
    if (!m_rehearse) {
        // Lengths come from the scans every window shares; a file not scanned yet is counted here.
        const rehearsal::LengthLookup lengthOf = [cardSession = m_session](const QString& path) {
            return cardSession->lengthOf(path);
        };
        m_rehearse = new frmRehearse(
            this, [this] { return cardRoot(); }, lengthOf, player());
        connect(m_rehearse, &frmRehearse::helpRequested, this,
                [] { help::showRehearseHelp(frmRehearse::notesText()); });
        // The playlist Save would write under the number typed here, while it differs from the card.
        m_rehearse->setUnsavedEdits([this]() -> std::optional<frmRehearse::Edits> {
            if (m_edits->isSaved())
                return std::nullopt;
            return frmRehearse::Edits{txtList->text().trimmed(), m_edits->advStrings()};
        });
    }
    m_rehearse->rehearse(txtList->text().trimmed());
}
