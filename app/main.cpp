#include "editor/frmMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("veltrio-setup"));
    QApplication::setApplicationDisplayName(QStringLiteral("Veltrio Setup"));
    frmMain window;
    window.show();
    return QApplication::exec();
}
