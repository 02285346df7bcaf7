#pragma once
// The main window: card library, playlist being built, and its storage on the card.
// Its controls are the program's model: other windows read and write them directly.

#include <QMainWindow>
#include <QPointer>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class frmAdv;
class DriveList;

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // Controls, named as their objectName.
    QLabel* Picture1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QFrame* Frame1 = nullptr;
    QComboBox* drvCard = nullptr;
    DriveList* drvDrive = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QListWidget* lstCard = nullptr;
    QPushButton* cmdCardAdvanced = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdAddAll = nullptr;
    QListWidget* lstList = nullptr;
    QListWidget* lstListAdv = nullptr;
    QPushButton* cmdListAdanced = nullptr;
    QPushButton* cmdPreview = nullptr;
    QPushButton* cmdStop = nullptr;
    QLineEdit* txtList = nullptr;
    QPushButton* cmdUp = nullptr;
    QPushButton* cmdDown = nullptr;
    QLineEdit* txtName = nullptr;
    QPushButton* cmdLoad = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdMoveUp = nullptr;
    QPushButton* cmdMoveDown = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdPrint = nullptr;
    QAction* mnuFile = nullptr;
    QAction* mnuPrintRoot = nullptr;
    QAction* mnuHelp = nullptr;
    QAction* mnuPlaylist = nullptr;
    QAction* mnuPlayer = nullptr;
    QAction* mnuAdvanced = nullptr;

    // The card root as the drive box reads now.
    QString cardRoot() const;

    void DriveRefresh();
    void BrowseFiles();
    void SaveRootDir();
    QString AdvStringCard(const QString& mp3Filename);
    static QString DimaTrim(const QString& strString);
    void PrintList(const QListWidget* lstPrint, qint16 intCopies, const QString& strTitle);
    static QString ExtractFilename(const QString& strAdvString, bool* ok = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override; // the unload
};

// The short product title that captions every message box.
QString programTitle();
