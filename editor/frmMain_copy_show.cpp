// The main window's part in copying the show to other cards: its menu entry and its one window.

#include "editor/frmCopyShow.h"
#include "editor/frmMain.h"
#include "ui/widget_kit.h"

#include <QMenu>

using namespace Qt::StringLiterals;

void frmMain::addCopyShow() {
    mnuCopyShow = ui::action(this, "mnuCopyShow", u"Copy Show to Other Cards…"_s);
    mnuFile->menu()->addAction(mnuCopyShow);
    connect(mnuCopyShow, &QAction::triggered, this, &frmMain::showCopyShow);
}

frmCopyShow* frmMain::copyShowWindow() const {
    return m_copyShow;
}

void frmMain::showCopyShow() {
    if (!m_copyShow) {
        // The cards are the drive box's list, read afresh each time the window is shown.
        m_copyShow = new frmCopyShow([this] { return cardRoot(); },
                                     [this] {
                                         drvDrive->refresh();
                                         return drvDrive->drives();
                                     },
                                     this);
    } else {
        m_copyShow->refresh();
    }
    m_copyShow->show();
    m_copyShow->raise();
    m_copyShow->activateWindow();
}
