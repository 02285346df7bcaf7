// Placeholder: controls exist with their names; layout and handlers come with the editor.
#include "editor/frmMain.h"

#include "advanced/frmAdv.h"
#include "help/help_windows.h"
#include "preview/MP3Player.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

QString programTitle() { return QStringLiteral("Veltrio Setup"); }

namespace {
template <typename W>
W* named(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}
} // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Veltrio Playlist Setup"));
    auto* c = new QWidget(this);
    setCentralWidget(c);
    drvCard = named<QComboBox>(c, "drvCard");
    lstCard = named<QListWidget>(c, "lstCard");
    lstList = named<QListWidget>(c, "lstList");
    lstListAdv = named<QListWidget>(c, "lstListAdv");
    lstListAdv->hide();
    txtList = named<QLineEdit>(c, "txtList");
    txtList->setText(QStringLiteral("1"));
    txtName = named<QLineEdit>(c, "txtName");
}

frmMain::~frmMain() = default;

QString frmMain::cardRoot() const { return drvCard->currentText(); }

void frmMain::DriveRefresh() {}
void frmMain::BrowseFiles() {}
void frmMain::SaveRootDir() {}
QString frmMain::AdvStringCard(const QString& mp3Filename) { return mp3Filename; }
QString frmMain::DimaTrim(const QString& strString) { return strString; }
void frmMain::PrintList(const QListWidget*, qint16, const QString&) {}
QString frmMain::ExtractFilename(const QString& strAdvString, bool* ok) {
    if (ok)
        *ok = true;
    return strAdvString;
}

void frmMain::closeEvent(QCloseEvent* event) {
    MP3Player::StopMP3();
    SaveRootDir();
    frmAdv::closeInstance();
    help::closeAll();
    event->accept();
}
