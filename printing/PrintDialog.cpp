#include "printing/PrintDialog.h"

#include <QPrinter>

namespace PrintDialog {
QPrinter& currentPrinter() {
    static QPrinter printer;
    return printer;
}
bool SelectPrinter(QWidget* owner, qint16& copies, qint32& flags) {
    Q_UNUSED(owner);
    Q_UNUSED(copies);
    Q_UNUSED(flags);
    return false;
}
} // namespace PrintDialog
