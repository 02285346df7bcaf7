#pragma once
// The main window: card library, playlist being built, and its storage on the card. It shows
// the card session's models; the advanced window edits its targets through the session.

#include "advanced/frmAdv.h"
#include "card/card_files.h"
#include "card/cue_sheet.h"
#include "editor/drive_list.h"
#include "session/navigator.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <memory>

class CardKeeping;
class CardTransfer;
class DriveFollower;
class frmCheck;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QAbstractItemView;
class QListView;
class QVBoxLayout;
class QPushButton;
class PlaylistTiming;
class frmRehearse;
class frmCopyShow;
namespace media {
class Player;
class TrackScanCache;
class TrackScanner;
} // namespace media
namespace session {
class CardSession;
class PlaylistModel;
} // namespace session
namespace editor {
class PreviewSound;
} // namespace editor

class frmMain : public QMainWindow, public session::Navigator {
    Q_OBJECT
public:
    // volumes: where the drive box's list comes from (empty: the computer's mounted volumes).
    // Without a session the window makes its own.
    explicit frmMain(QWidget* parent = nullptr, VolumeSource volumes = {},
                     session::CardSession* cardSession = nullptr);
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
    QListView* lstCard = nullptr;
    QPushButton* cmdCardAdvanced = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdAddAll = nullptr;
    QListView* lstList = nullptr;
    QListView* lstListAdv = nullptr; // the playlist's advanced strings, hidden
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
    QAction* mnuLevelCard = nullptr; // File → "Level Card Files…"
    QAction* mnuHelp = nullptr;
    QAction* mnuPlaylist = nullptr;
    QAction* mnuPlayer = nullptr;
    QAction* mnuAdvanced = nullptr;

    // The card being set up, which the window shows.
    session::CardSession* session() const { return m_session; }
    // The chosen card root: what the drive box shows once chosen, never text only typed there.
    QString cardRoot() const;
    // Places for the labels that features add: above the library, under the playlist name.
    QVBoxLayout* libraryColumn() const { return m_libraryColumn; }

    // The advanced window, one at a time: a second call re-prepares the open one.
    // fileName: the card file or entry's file the string is for (empty: read from the string).
    void showAdvanced(const QString& advString, bool bCard, const QString& fileName = {});
    frmAdv* advWindow() const { return m_adv; }
    void closeAdvanced(); // closes without storing

    // The session's scanner of track lengths and envelopes.
    media::TrackScanner* trackScanner();
    // What the window and the windows it opens play through (editor/preview_sound.h).
    media::Player* player();
    // The lengths already scanned, shared by every window that scans the card's tracks.
    std::shared_ptr<media::TrackScanCache> scanCache() const;

    // Reads the drives afresh into the drive box (none chosen) and lists the library.
    void DriveRefresh();
    // Lists the library from the card root and writes the library file; a failure shows the
    // listing message and keeps what was listed.
    void BrowseFiles();
    // Writes the library file from the library; nothing when the library is empty.
    card::CardStatus SaveRootDir();
    // The card file's advanced string; on failure returns "" and fills error when given.
    QString AdvStringCard(const QString& mp3Filename, std::optional<card::CardError>* error = nullptr);
    static QString DimaTrim(const QString& strString);
    void PrintList(const QAbstractItemView* lstPrint, qint16 intCopies, const QString& strTitle);
    static QString ExtractFilename(const QString& strAdvString, bool* ok = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override; // the unload
    void paintEvent(QPaintEvent* event) override;

private:
    void buildControls();
    void buildLayout();
    void buildMenus();
    void connectHandlers();

    void listDrives(); // the drive box's items read afresh, none chosen
    void drvCard_Choose();
    void choose(const QString& root); // lists the root's library, or shows why it could not
    void cmdAdd_Click();
    void cmdAddAll_Click();
    void cmdRemove_Click();
    void cmdClear_Click();
    void cmdMoveUp_Click();
    void cmdMoveDown_Click();
    void txtList_Change();
    void cmdUp_Click();
    void cmdDown_Click();
    void cmdSave_Click();
    void cmdLoad_Click();
    void cmdDelete_Click();
    void cmdPreview_Click();
    void cmdStop_Click();
    void cmdPrint_Click();
    void mnuPrintRoot_Click();
    void cmdCardAdvanced_Click();
    QString selectedLibraryName() const; // empty when no library file is selected
    void cmdListAdanced_Click();
    void retargetAdvanced(); // a playlist entry's window follows the selected entry

    // The playlist number if it may name a file, else shows why not.
    std::optional<QString> storableNumber();
    // The card root when one is chosen and present, else shows why not (naming relativePath).
    std::optional<QString> usableRoot(const QString& relativePath, const QString& what);
    bool choosePrinter(qint16& copies); // the printer dialog; false when cancelled

    QPointer<frmAdv> m_adv;
    session::CardSession* m_session = nullptr;
    QVBoxLayout* m_libraryColumn = nullptr;
    QVBoxLayout* m_nameColumn = nullptr;
    editor::PreviewSound* m_preview = nullptr;

    // Cards in and out: adding MP3 files, following mounts, ejecting.
public:
    CardTransfer* cardTransfer() const { return m_cardTransfer; }
    // Started on first use, or a moment after the window's first frame is painted: it reads the
    // mount table and starts threads that frame need not wait for.
    DriveFollower* driveFollower();

private:
    CardTransfer* m_cardTransfer = nullptr;
    DriveFollower* m_driveFollower = nullptr;
    bool m_followerAsked = false;

    // Track timing: the playlist's total, library lengths, what the preview plays.
    PlaylistTiming* m_timing = nullptr;

    // Mended faults: the card root last chosen, which the drive box shows again when its field is
    // left without a choice.
    void drvCard_Left();

    // Editing: undo and redo, settings copied between entries, drag and drop, what is not saved.
public:
    QAction* mnuEdit = nullptr;
    QAction* mnuUndo = nullptr;
    QAction* mnuRedo = nullptr;
    QLabel* lblUnsaved = nullptr;
    session::PlaylistModel* playlist() const { return m_edits; }
    void showStatus(const QString& text);

private:
    void setUpEditing();
    void copyEntrySettings();
    void pasteEntrySettings();
    void playlistSaved(const QString& number);
    void playlistOpened(const QString& number);
    void playlistDeleted(const QString& number);
    session::PlaylistModel* m_edits = nullptr;

    // Check Card
public:
    QAction* mnuCheckCard = nullptr;
    QLabel* lblLibraryNote = nullptr; // MP3 files the library leaves out, and why
    // The one check window, made and shown on first use; a check starts each time it is shown.
    void showCheck();
    frmCheck* checkWindow() const { return m_check; }

private:
    void buildCheckCard();
    frmCheck* m_check = nullptr;

    // Places the check window sends the user to.
public:
    bool showPlaylistEntry(const QString& number, int line) override;
    bool showPlaylistEntrySettings() override;
    bool showLibraryFile(const QString& name, bool openSettings) override;
    void focusTimeSlot(const card::SlotRef& slot) override;

private:
    // Rehearsal: the device played on the computer (frmMain_rehearse.cpp).
public:
    QAction* mnuRehearse = nullptr;
    QAction* mnuRehearseHelp = nullptr;
    // Opens the one rehearsal window on the playlist number typed here.
    void showRehearse();
    frmRehearse* rehearseWindow() const;

private:
    void addRehearsal();
    QPointer<frmRehearse> m_rehearse;

    // Keeping the show safe: the card's history, backing up and restoring (editor/card_keeping.h).
public:
    CardKeeping* cardKeeping() const { return m_cardKeeping; }

private:
    CardKeeping* m_cardKeeping = nullptr;
    // The cue sheet on paper and the playlist as a spreadsheet (frmMain_cue_sheet.cpp).
public:
    QAction* mnuPrintCueSheet = nullptr;
    QAction* mnuExportCueSheet = nullptr;
    QAction* mnuExportCsv = nullptr;
    QAction* mnuImportCsv = nullptr;
    // The menus' work once a file is chosen. The PDF and the CSV are written whole or not at all;
    // the import opens its preview (frmImportCsv) and changes only the playlist being edited.
    bool exportCueSheetPdf(const QString& path);
    bool exportPlaylistCsv(const QString& path);
    void importPlaylistCsv(const QString& path);
    // The cue sheet of the playlist being edited, its tracks read off the window's thread;
    // nullopt when there is no card or the reading was cancelled.
    std::optional<card::CueSheet> cueSheetOfEdits(bool withEnvelopes);

private:
    void addCueSheet();
    void printCueSheet();
    // Copy Show to Other Cards (frmMain_copy_show.cpp).
public:
    QAction* mnuCopyShow = nullptr;
    // Opens the one copy window on the chosen card's show.
    void showCopyShow();
    frmCopyShow* copyShowWindow() const;

private:
    void addCopyShow();
    QPointer<frmCopyShow> m_copyShow;
};
