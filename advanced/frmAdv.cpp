#include "advanced/frmAdv.h"

#include "editor/frmMain.h"

#include <QPointer>

namespace {
QPointer<frmAdv> g_instance;
}

frmAdv::frmAdv(frmMain& main) : QWidget(nullptr), m_main(main) {
    setObjectName(QStringLiteral("frmAdv"));
    setAttribute(Qt::WA_DeleteOnClose);
}

frmAdv* frmAdv::instance() { return g_instance; }

void frmAdv::showFor(frmMain& main, const QString& curFile, bool bCard) {
    if (!g_instance)
        g_instance = new frmAdv(main);
    g_instance->InitForm(curFile, bCard);
}

void frmAdv::closeInstance() {
    if (g_instance)
        g_instance->close();
}

void frmAdv::InitForm(const QString& curFile, bool bCard) {
    Q_UNUSED(curFile);
    m_bCard = bCard;
    show();
}
