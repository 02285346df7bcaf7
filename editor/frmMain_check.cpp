// frmMain's part of Check Card: the File menu's entry, its window, and the library's marks.

#include "editor/frmCheck.h"
#include "editor/frmMain.h"
#include "editor/library_marks.h"
#include "ui/widget_kit.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

using namespace Qt::StringLiterals;

void frmMain::buildCheckCard() {
    mnuCheckCard = ui::action(this, "mnuCheckCard", u"Check Card…"_s);
    mnuCheckCard->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    if (QMenu* file = mnuFile->menu())
        file->addAction(mnuCheckCard);
    connect(mnuCheckCard, &QAction::triggered, this, &frmMain::showCheck);

    lblLibraryNote->setWordWrap(true);
    lblLibraryNote->hide();
    m_libraryMarks = new LibraryMarks(
        lstCard, lblLibraryNote, [this] { return cardRoot(); }, m_scanner);
}

void frmMain::showCheck() {
    if (!m_check)
        m_check = new frmCheck(*this);
    m_check->show();
    m_check->raise();
    m_check->activateWindow();
    m_check->startCheck();
}
