/*
 * Is the main window for editing one numbered playlist of a chosen SD card: the card's MP3 library
 * on the left, the playlist on the right, and number, save, open, delete, preview and print
 * controls around them. Card state, the library model and the playlist model live in
 * session::CardSession. This window turns clicks into model edits, each carrying a label such as
 * "Add" or "Move Up", and sends card writes through the session's writeCard. The drive follower,
 * the card transfer and keeping helpers and the Level Card menu are attached after the widgets and
 * menus exist. The follower is started late, after the first paint.
 */
#include "editor/frmMain.h"

#include "advanced/frmAdv.h"
#include "editor/card_keeping.h"
#include "editor/card_transfer.h"
#include "editor/drive_edit.h"
#include "editor/drive_follower.h"
#include "editor/drive_list.h"
#include "editor/frmCheck.h"
#include "editor/frmLevelCard.h"
#include "editor/frmRehearse.h"
#include "editor/logo.h"
#include "editor/messages.h"
#include "editor/playlist_number.h"
#include "editor/playlist_timing.h"
#include "editor/preview_sound.h"
#include "help/help_windows.h"
#include "preview/MP3Player.h"
#include "preview/track_scanner.h"
#include "printing/PrintDialog.h"
#include "printing/print_list.h"
#include "session/card_session.h"
#include "session/library_model.h"
#include "session/playlist_model.h"
#include "ui/busy_cursor.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/widget_kit.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

using namespace Qt::StringLiterals;
using editor::showCardError;
using ui::action;
using ui::BusyCursor;
using ui::button;
using ui::named;
using ui::selectedRow;

// When no session is passed in, one is created with this window as its parent.
frmMain::frmMain(QWidget* parent, VolumeSource volumes, session::CardSession* cardSession)
    : QMainWindow(parent), m_session(cardSession ? cardSession : new session::CardSession(this)),
      m_preview(new editor::PreviewSound(this)) {
    m_edits = m_session->playlist();
    m_session->setPlayer(m_preview->player());
    setObjectName(u"frmMain"_s);
    setWindowTitle(u"Veltrio Playlist Setup"_s);
    // The order matters: PlaylistTiming needs lstCard from buildControls, and buildLayout places
    // the timing labels. The helpers built below need mnuFile and m_libraryColumn.
    buildControls();
    ui::showFocusFrames(this);
    m_timing = new PlaylistTiming(*m_session, this, lstCard);
    drvDrive->setVolumeSource(std::move(volumes));
    buildLayout();
    buildMenus();
    connectHandlers();
    setUpEditing();
    buildCheckCard();
    addRehearsal();
    addCueSheet();
    addCopyShow();
    // The window's load: the drives, none chosen. With nothing chosen yet there is nothing to
    // forget, and listing no card would only start a check of an empty library.
    if (!m_session->root().isEmpty() || m_session->library()->rowCount() > 0)
        DriveRefresh();
    else
        listDrives();
    // m_libraryColumn is created in buildLayout; the follower gets the drive widgets and that
    // column to manage.
    m_driveFollower = new DriveFollower(*m_session, {drvCard, drvDrive, cmdRefresh, m_libraryColumn}, this);
    // The transfer helper receives a lambda instead of the follower itself, so each use goes
    // through driveFollower(), which starts the follower.
    m_cardTransfer =
        new CardTransfer(*m_session, {this, mnuFile->menu(), lstCard, [this] { return driveFollower(); }});
    m_cardKeeping = new CardKeeping(*m_session, this, mnuFile->menu());
    mnuLevelCard = addLevelCardMenu(*m_session, this, mnuFile->menu());
}

// start is called on every request; callers always receive the follower after asking it to start.
DriveFollower* frmMain::driveFollower() {
    m_driveFollower->start();
    return m_driveFollower;
}

void frmMain::paintEvent(QPaintEvent* event) {
    QMainWindow::paintEvent(event);
    // m_followerAsked makes this a one-time request, made on the first paint only.
    if (!m_followerAsked) {
        m_followerAsked = true;
        // Not in the same pass as the first frame: its threads and reads would hold the window
        // back. It reads the mount table whole when it starts, so nothing mounted meanwhile is lost.
        QTimer::singleShot(200, this, &frmMain::driveFollower);
    }
}

frmMain::~frmMain() {
    // Focus leaves the drive box while the window is taken down: its callback must not run then.
    drvCard->lineEdit()->disconnect(this);
}

// Every widget is a child of the central widget, and the object names given through named and
// button identify them.
void frmMain::buildControls() {
    auto* c = new QWidget(this);
    c->setObjectName(u"centralWidget"_s);
    setCentralWidget(c);

    Picture1 = named<QLabel>(c, "Picture1");
    Picture1->setPixmap(editor::drawLogo());
    Picture1->setFixedSize(editor::kLogoWidth, editor::kLogoHeight);
    Label2 = named<QLabel>(c, "Label2", editor::makerName());
    QFont maker = Label2->font();
    maker.setBold(true);
    maker.setPointSizeF(maker.pointSizeF() * 1.4);
    Label2->setFont(maker);
    Label2->setAlignment(Qt::AlignCenter);
    Label1 = named<QLabel>(c, "Label1", u"SD Card "_s);
    Label3 = named<QLabel>(c, "Label3", u"Playlist"_s);
    // Only the two column headings are bold; Label2 gets its own larger bold font above.
    for (QLabel* heading : {Label1, Label3}) {
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
    }
    Frame1 = named<QFrame>(c, "Frame1");
    Frame1->setFrameShape(QFrame::StyledPanel);

    drvCard = named<QComboBox>(c, "drvCard");
    // The line edit makes the box editable; setEditable(true) would first build a line edit and a
    // popup only for them to be replaced.
    drvCard->setLineEdit(new DriveEdit(drvCard));
    // NoInsert keeps typed paths out of the drive list; a typed folder is only passed on through
    // drvCard_Choose.
    drvCard->setInsertPolicy(QComboBox::NoInsert);
    drvCard->setMinimumContentsLength(16);
    drvCard->setToolTip(u"The SD card: choose it from the list, or type its folder and press Enter"_s);
    drvDrive = new DriveList(c);
    cmdRefresh =
        button(c, "cmdRefresh", u"Refresh SD Card"_s, u"Read the drives again"_s, QKeySequence(Qt::Key_F5));

    lstCard = ui::listView(c, "lstCard");
    lstCard->setModel(m_session->library());
    lstCard->setToolTip(
        u"The MP3 files on the card. Double-click or press Enter to add one to the playlist"_s);
    cmdCardAdvanced =
        button(c, "cmdCardAdvanced", u"Advanced"_s, u"Advanced settings of the selected card file"_s);
    cmdAdd = button(c, "cmdAdd", u">"_s, u"Add the selected file to the playlist"_s,
                    QKeySequence(Qt::CTRL | Qt::Key_Right));
    cmdAddAll = button(c, "cmdAddAll", u">>>"_s, u"Add every file of the card to the playlist"_s,
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right));

    lstList = ui::listView(c, "lstList");
    lstList->setModel(m_session->playlist());
    lstList->setModelColumn(session::PlaylistModel::NameColumn);
    lstList->setToolTip(
        u"The playlist. Double-click or press Enter to preview an entry, Delete removes it"_s);
    // A hidden second view of the playlist model that shows the advanced column; PrintList checks
    // for this view to decide which column to print.
    lstListAdv = ui::listView(c, "lstListAdv");
    lstListAdv->setModel(m_session->playlist());
    lstListAdv->setModelColumn(session::PlaylistModel::AdvColumn);
    lstListAdv->hide();
    cmdListAdanced =
        button(c, "cmdListAdanced", u"Advanced"_s, u"Advanced settings of the selected playlist entry"_s);
    cmdPreview = button(c, "cmdPreview", u"Preview Selected MP3"_s, u"Play the selected entry"_s,
                        QKeySequence(Qt::CTRL | Qt::Key_Space));
    cmdStop =
        button(c, "cmdStop", u"Stop Music"_s, u"Stop the preview"_s, QKeySequence(Qt::CTRL | Qt::Key_Period));

    // The number box starts at "1"; txtList_Change keeps its text within editor::numberBoxRule.
    txtList = named<QLineEdit>(c, "txtList", u"1"_s);
    txtList->setAlignment(Qt::AlignCenter);
    txtList->setMaximumWidth(48);
    txtList->setToolTip(u"The playlist number, 1 to 9 or 0"_s);
    cmdUp = button(c, "cmdUp", u"Up"_s, u"Next playlist number, and open it"_s,
                   QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    cmdDown = button(c, "cmdDown", u"Down"_s, u"Previous playlist number, and open it"_s,
                     QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    txtName = named<QLineEdit>(c, "txtName");
    txtName->setPlaceholderText(u"Playlist name"_s);
    txtName->setMinimumWidth(200);
    txtName->setToolTip(u"The playlist's name"_s);

    cmdLoad = button(c, "cmdLoad", u"Open"_s, u"Open the playlist of this number from the card"_s,
                     QKeySequence(Qt::CTRL | Qt::Key_O));
    cmdSave = button(c, "cmdSave", u"Save"_s, u"Save the playlist under this number on the card"_s,
                     QKeySequence(Qt::CTRL | Qt::Key_S));
    cmdDelete = button(c, "cmdDelete", u"Delete"_s, u"Delete the playlist of this number from the card"_s);
    cmdMoveUp = button(c, "cmdMoveUp", u"Move Up"_s, u"Move the selected entry up"_s,
                       QKeySequence(Qt::CTRL | Qt::Key_Up));
    cmdMoveDown = button(c, "cmdMoveDown", u"Move Down"_s, u"Move the selected entry down"_s,
                         QKeySequence(Qt::CTRL | Qt::Key_Down));
    cmdRemove = button(c, "cmdRemove", u"Remove from List"_s,
                       u"Remove the selected entry (Delete in the playlist)"_s);
    cmdClear = button(c, "cmdClear", u"Clear List"_s, u"Empty the playlist"_s);
    cmdPrint = button(c, "cmdPrint", u"Print Playlist"_s, u"Print the playlist"_s,
                      QKeySequence(Qt::CTRL | Qt::Key_P));
}

void frmMain::buildLayout() {
    QWidget* c = centralWidget();

    // Frame1 stacks Down, the number box and Up, so Down sits above and Up below.
    auto* number = new QVBoxLayout(Frame1);
    number->setContentsMargins(6, 4, 6, 4);
    number->setSpacing(2);
    number->addWidget(cmdDown);
    number->addWidget(txtList, 0, Qt::AlignHCenter);
    number->addWidget(cmdUp);

    auto* right = new QVBoxLayout;
    right->addWidget(Label2);
    m_nameColumn = new QVBoxLayout; // the name, and the labels about the playlist under it
    m_nameColumn->addWidget(txtName);
    right->addLayout(m_nameColumn);
    right->addWidget(cmdPrint);

    auto* top = new QHBoxLayout;
    top->addWidget(Picture1, 0, Qt::AlignTop);
    top->addStretch(1);
    top->addWidget(Frame1);
    top->addStretch(1);
    top->addLayout(right, 1);

    auto* drive = new QHBoxLayout;
    drive->addWidget(drvCard, 1);
    drive->addWidget(cmdRefresh);
    auto* preview = new QHBoxLayout;
    preview->addWidget(cmdPreview, 1);
    preview->addWidget(cmdStop, 1);

    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(cmdAdd);
    middle->addWidget(cmdAddAll);
    middle->addStretch(1);

    auto* storage = new QVBoxLayout;
    for (QPushButton* b : {cmdLoad, cmdSave, cmdDelete, cmdMoveUp, cmdMoveDown, cmdRemove, cmdClear})
        storage->addWidget(b);
    storage->addStretch(1);

    // Column 0 holds the library, 1 the add buttons, 2 the playlist and 3 the storage buttons.
    // Only columns 0 and 2 and row 2 stretch, so the two lists take all the extra room.
    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Label3, 0, 2);
    grid->addLayout(drive, 1, 0);
    grid->addLayout(preview, 1, 2);
    m_libraryColumn = new QVBoxLayout; // labels about the card above the library
    m_libraryColumn->setSpacing(2);
    m_libraryColumn->addWidget(lstCard, 1);
    grid->addLayout(m_libraryColumn, 2, 0);
    grid->addLayout(middle, 2, 1);
    grid->addWidget(lstList, 2, 2);
    grid->addLayout(storage, 2, 3);
    grid->addWidget(cmdCardAdvanced, 3, 0);
    grid->addWidget(cmdListAdanced, 3, 2);
    lblLibraryNote = ui::plainLabel(c, "lblLibraryNote", {}); // Check Card
    grid->addWidget(lblLibraryNote, 4, 0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);
    grid->addWidget(m_timing->lblTotalTime, 4, 2);

    auto* page = new QVBoxLayout(c);
    page->addLayout(top);
    page->addSpacing(6);
    page->addLayout(grid, 1);
    page->addWidget(m_timing->lblNowPlaying);
    resize(860, 620);
}

// The File menu holds only Print Library at this point; the constructor later adds the transfer,
// keeping and Level Card items to it.
void frmMain::buildMenus() {
    QMenu* file = menuBar()->addMenu(u"&File"_s);
    mnuFile = file->menuAction();
    mnuFile->setObjectName(u"mnuFile"_s);
    mnuFile->setText(u"&File"_s);
    mnuPrintRoot = action(this, "mnuPrintRoot", u"Print Library"_s);
    file->addAction(mnuPrintRoot);

    QMenu* helpMenu = menuBar()->addMenu(u"&Help"_s);
    mnuHelp = helpMenu->menuAction();
    mnuHelp->setObjectName(u"mnuHelp"_s);
    mnuPlaylist = action(this, "mnuPlaylist", u"Playlist Setup"_s);
    mnuPlaylist->setShortcut(QKeySequence(Qt::Key_F1));
    mnuPlayer = action(this, "mnuPlayer", u"Player Operation"_s);
    mnuAdvanced = action(this, "mnuAdvanced", u"Advanced Options"_s);
    helpMenu->addActions({mnuPlaylist, mnuPlayer, mnuAdvanced});
}

void frmMain::connectHandlers() {
    auto* edit = static_cast<DriveEdit*>(drvCard->lineEdit());
    // An activation that arrives while the line edit is losing focus does not choose a card; the
    // left signal then runs drvCard_Left, which puts the chosen root back in the box.
    connect(drvCard, &QComboBox::activated, this, [this, edit] {
        if (!edit->losingFocus())
            drvCard_Choose();
    });
    connect(edit, &DriveEdit::chosen, this, &frmMain::drvCard_Choose);
    connect(edit, &DriveEdit::left, this, &frmMain::drvCard_Left);
    connect(cmdRefresh, &QPushButton::clicked, this, &frmMain::DriveRefresh);

    connect(cmdAdd, &QPushButton::clicked, this, &frmMain::cmdAdd_Click);
    connect(lstCard, &QListView::doubleClicked, this, &frmMain::cmdAdd_Click);
    connect(cmdAddAll, &QPushButton::clicked, this, &frmMain::cmdAddAll_Click);
    connect(cmdRemove, &QPushButton::clicked, this, &frmMain::cmdRemove_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmMain::cmdClear_Click);
    connect(cmdMoveUp, &QPushButton::clicked, this, &frmMain::cmdMoveUp_Click);
    connect(cmdMoveDown, &QPushButton::clicked, this, &frmMain::cmdMoveDown_Click);

    connect(txtList, &QLineEdit::textChanged, this, &frmMain::txtList_Change);
    connect(cmdUp, &QPushButton::clicked, this, &frmMain::cmdUp_Click);
    connect(cmdDown, &QPushButton::clicked, this, &frmMain::cmdDown_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmMain::cmdSave_Click);
    connect(cmdLoad, &QPushButton::clicked, this, &frmMain::cmdLoad_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmMain::cmdDelete_Click);

    connect(cmdPreview, &QPushButton::clicked, this, &frmMain::cmdPreview_Click);
    connect(lstList, &QListView::doubleClicked, this, &frmMain::cmdPreview_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmMain::cmdStop_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmMain::cmdPrint_Click);
    connect(mnuPrintRoot, &QAction::triggered, this, &frmMain::mnuPrintRoot_Click);
    connect(cmdCardAdvanced, &QPushButton::clicked, this, &frmMain::cmdCardAdvanced_Click);
    connect(cmdListAdanced, &QPushButton::clicked, this, &frmMain::cmdListAdanced_Click);

    connect(mnuPlaylist, &QAction::triggered, this, [] { help::showPlaylistHelp(); });
    connect(mnuPlayer, &QAction::triggered, this, [] { help::showPlayerHelp(); });
    connect(mnuAdvanced, &QAction::triggered, this, [] { help::showAdvHelp(); });

    // Keys that act on the list that has focus.
    auto listKey = [this](QListView* list, const QKeySequence& key, void (frmMain::*handler)()) {
        // WidgetShortcut means each key acts only while that list has focus. Return and keypad
        // Enter are different keys, so both are bound.
        auto* s = new QShortcut(key, list);
        s->setContext(Qt::WidgetShortcut);
        connect(s, &QShortcut::activated, this, handler);
    };
    listKey(lstCard, QKeySequence(Qt::Key_Return), &frmMain::cmdAdd_Click);
    listKey(lstCard, QKeySequence(Qt::Key_Enter), &frmMain::cmdAdd_Click);
    listKey(lstList, QKeySequence(Qt::Key_Return), &frmMain::cmdPreview_Click);
    listKey(lstList, QKeySequence(Qt::Key_Enter), &frmMain::cmdPreview_Click);
    listKey(lstList, QKeySequence(QKeySequence::Delete), &frmMain::cmdRemove_Click);

    // The playlist's number and name are the model's; the boxes show them and edit them.
    session::PlaylistModel* playlist = m_session->playlist();
    // The equality guard stops setText from running when nothing changed. For txtName this also
    // breaks the loop textChanged → setTitle → titleChanged → setText.
    connect(playlist, &session::PlaylistModel::numberChanged, txtList, [this](const QString& number) {
        if (txtList->text() != number)
            txtList->setText(number);
    });
    connect(playlist, &session::PlaylistModel::titleChanged, txtName, [this](const QString& title) {
        if (txtName->text() != title)
            txtName->setText(title);
    });
    connect(txtName, &QLineEdit::textChanged, playlist, &session::PlaylistModel::setTitle);
    connect(playlist, &session::PlaylistModel::currentWanted, lstList,
            [this](int row) { ui::selectRow(lstList, row); });
    // When an Advanced window is open for a playlist entry, it follows the selection.
    connect(lstList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &frmMain::retargetAdvanced);
    connect(m_session, &session::CardSession::statusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
    // A chosen root never leaves the box's text behind: the box shows what is chosen.
    connect(m_session, &session::CardSession::rootChanged, this, [this](const QString& root) {
        // The edit text is only replaced when it differs, so a root chosen from the box keeps the
        // text it already shows.
        if (drvCard->currentText() != root)
            drvCard->setEditText(root);
    });
}

QString frmMain::cardRoot() const {
    return m_session->root();
}

media::TrackScanner* frmMain::trackScanner() {
    return m_session->scanner();
}

std::shared_ptr<media::TrackScanCache> frmMain::scanCache() const {
    return m_session->scanCache();
}

// ---- Card library ------------------------------------------------------------------------------

void frmMain::DriveRefresh() {
    // Passes an empty root to choose after relisting, so after a refresh the window shows the
    // drives and no chosen card.
    listDrives();
    choose({});
}

void frmMain::listDrives() {
    drvDrive->refresh();
    drvCard->clear();
    drvCard->clearEditText();
    // The box is refilled from the drive list that was just refreshed; the edit text is cleared
    // both before and after.
    drvCard->addItems(drvDrive->drives());
    // Adding to an empty combo box makes its first item current; no drive is chosen yet.
    drvCard->setCurrentIndex(-1);
    drvCard->clearEditText();
}

void frmMain::drvCard_Choose() {
    choose(drvCard->currentText());
}

// The busy cursor lives only in the inner scope, so it is already restored when a failure message
// appears.
void frmMain::choose(const QString& root) {
    card::CardStatus failure;
    {
        BusyCursor busy;
        failure = m_session->choose(root);
    }
    if (failure)
        ui::information(this, editor::listingFailedText(),
                        {.informative = editor::listingDetail(cardRoot(), *failure)});
}

// Relists the library of the current root. The cursor and message handling match choose.
void frmMain::BrowseFiles() {
    card::CardStatus failure;
    {
        BusyCursor busy;
        failure = m_session->listLibrary();
    }
    if (failure)
        ui::information(this, editor::listingFailedText(),
                        {.informative = editor::listingDetail(cardRoot(), *failure)});
}

card::CardStatus frmMain::SaveRootDir() {
    BusyCursor busy;
    return m_session->saveLibraryFile();
}

// Returns an empty string when reading fails; error is optional and, when given, receives the
// failure, or an empty optional on success.
QString frmMain::AdvStringCard(const QString& mp3Filename, std::optional<card::CardError>* error) {
    card::CardResult<QString> result = card::AdvStringCard(cardRoot(), mp3Filename);
    if (error)
        *error = result.error;
    return result.ok() ? result.value : QString();
}

QString frmMain::DimaTrim(const QString& strString) {
    return card::DimaTrim(strString);
}

QString frmMain::selectedLibraryName() const {
    return m_session->library()->name(selectedRow(lstCard));
}

// Appends the selected library file at the end of the playlist. If its settings cannot be read,
// the playlist is left as it was.
void frmMain::cmdAdd_Click() {
    const QString name = selectedLibraryName();
    if (name.isEmpty())
        return;
    std::optional<card::CardError> error;
    const QString adv = AdvStringCard(name, &error);
    if (error) {
        showCardError(this,
                      u"Nothing was added to the playlist: the settings of this card file "
                      u"could not be read."_s,
                      *error);
        return;
    }
    m_edits->insert(m_edits->count(), {name}, {adv}, u"Add"_s);
}

// All or nothing: the strings are read for every name first, and the playlist changes only if
// every read succeeded.
void frmMain::cmdAddAll_Click() {
    const QStringList names = m_session->library()->names();
    if (names.isEmpty())
        return;
    card::CardResult<QStringList> advs;
    {
        BusyCursor busy;
        advs = card::advStringsCard(cardRoot(), names);
        if (advs.ok())
            m_edits->insert(m_edits->count(), names, advs.value, u"Add All"_s);
    }
    // The error is shown after the busy scope ends, so the normal cursor is back for the dialog.
    if (!advs.ok())
        showCardError(this,
                      u"Nothing was added to the playlist: the settings of a card file "
                      u"could not be read."_s,
                      *advs.error);
}

void frmMain::cmdRemove_Click() {
    const int i = selectedRow(lstList);
    if (i < 0)
        return;
    m_edits->remove(i, u"Remove"_s);
    // The selection is cleared after removal, so a second Remove does not take another row.
    ui::selectRow(lstList, -1);
}

void frmMain::cmdClear_Click() {
    m_edits->replaceAll({}, {}, u"Clear"_s);
}

void frmMain::cmdMoveUp_Click() {
    const int i = selectedRow(lstList);
    // Row 0 cannot move up, and -1 means nothing is selected; both return without an edit.
    if (i <= 0)
        return;
    m_edits->move(i, i - 1, u"Move Up"_s);
}

void frmMain::cmdMoveDown_Click() {
    const int i = selectedRow(lstList);
    // With 5 entries, row 4 gives 4 >= 4 and returns; -1 means nothing is selected.
    if (i == -1 || i >= m_edits->count() - 1)
        return;
    m_edits->move(i, i + 1, u"Move Down"_s);
}

// ---- Playlist number, save, open, delete -------------------------------------------------------

void frmMain::txtList_Change() {
    // setText emits textChanged again, which calls this method again; that stops once the rule
    // leaves the text as it is.
    const QString text = txtList->text();
    const QString ruled = editor::numberBoxRule(text);
    if (ruled != text)
        txtList->setText(ruled);
}

void frmMain::cmdUp_Click() {
    txtList->setText(editor::stepUp(txtList->text()));
    // The number is stepped first and then opened. If opening fails, the box keeps the new number.
    cmdLoad_Click();
}

void frmMain::cmdDown_Click() {
    txtList->setText(editor::stepDown(txtList->text()));
    cmdLoad_Click();
}

// Shows the error itself and returns nullopt, so callers only need to return.
std::optional<QString> frmMain::storableNumber() {
    const QString number = txtList->text();
    if (editor::isStorableNumber(number))
        return number;
    ui::critical(this, editor::badNumberText(number));
    return std::nullopt;
}

// Two failures are told apart: no card chosen, and a chosen folder that no longer exists. Each is
// reported against the playlist file's path.
std::optional<QString> frmMain::usableRoot(const QString& relativePath, const QString& what) {
    const QString root = cardRoot();
    if (root.isEmpty()) {
        showCardError(this, what, {relativePath, editor::noDriveReason()});
        return std::nullopt;
    }
    if (!QFileInfo(root).isDir()) {
        showCardError(this, what,
                      {card::cardPath(root, relativePath),
                       u"The SD card folder cannot be found. Is the card in the reader?"_s});
        return std::nullopt;
    }
    return root;
}

void frmMain::cmdSave_Click() {
    const auto number = storableNumber();
    if (!number)
        return;
    const QString what = u"The playlist could not be saved."_s;
    const auto root = usableRoot(card::playlistFile(*number), what);
    if (!root)
        return;
    // The programs folder is ensured before the overwrite question, so a card that cannot take it
    // fails before the user is asked anything.
    if (card::CardResult<QString> folder = card::ensureProgramsFolder(*root); !folder.ok()) {
        showCardError(this, what, *folder.error);
        return;
    }
    if (card::playlistExists(*root, *number) && !ui::askYesNo(this, editor::overwriteText()))
        return;
    card::CardStatus failure;
    {
        BusyCursor busy;
        // The writer receives the folder the session chooses and writes there, not to the checked
        // root.
        failure = m_session->writeCard([&](const QString& chosen) {
            return card::writePlaylist(chosen, *number, m_edits->advStrings(), txtName->text());
        });
    }
    if (failure) {
        showCardError(this, what, *failure);
    } else {
        // The number is stored in the model only after a successful write, so a failed save leaves
        // it unchanged.
        m_edits->setNumber(*number);
        playlistSaved(*number);
    }
}

void frmMain::cmdLoad_Click() {
    const auto number = storableNumber();
    if (!number)
        return;
    const QString what = u"The playlist could not be opened."_s;
    const auto root = usableRoot(card::playlistFile(*number), what);
    if (!root)
        return;
    card::CardResult<card::OpenedPlaylist> opened;
    {
        BusyCursor busy;
        // The model is filled inside the busy scope; messages come after the cursor is restored.
        opened = card::openPlaylist(*root, *number);
        if (opened.ok())
            m_edits->open(*number, opened.value.name, opened.value.fileNames, opened.value.advStrings,
                          opened.value.entries, u"Open"_s);
    }
    if (!opened.ok()) {
        // Only a missing playlist file empties the playlist; any other failure changes nothing.
        if (!card::playlistExists(*root, *number)) {
            // A missing file opens an empty playlist under that number and keeps the typed name;
            // markSaved makes it count as unchanged.
            m_edits->open(*number, txtName->text(), {}, {}, {}, u"Open"_s);
            m_edits->markSaved();
            ui::critical(this, editor::playlistMissingText());
        } else {
            showCardError(this, what, *opened.error);
        }
        return;
    }
    // Entries whose files could not be found are reported, but the rest of the playlist stays
    // open.
    if (!opened.value.missing.isEmpty())
        ui::critical(this, editor::omittedText(opened.value.missing));
    playlistOpened(*number);
}

void frmMain::cmdDelete_Click() {
    const auto number = storableNumber();
    if (!number)
        return;
    const QString what = u"The playlist could not be deleted."_s;
    const auto root = usableRoot(card::playlistFile(*number), what);
    if (!root)
        return;
    // Deleting a playlist that does not exist is reported before any question is asked.
    if (!card::playlistExists(*root, *number)) {
        ui::critical(this, editor::playlistMissingText());
        return;
    }
    if (!ui::askYesNo(this, editor::deleteQuestionText(*number)))
        return;
    if (card::CardStatus failure = m_session->writeCard(
            [&](const QString& chosen) { return card::deletePlaylist(chosen, *number); }))
        showCardError(this, what, *failure);
    else
        playlistDeleted(*number);
}

// ---- Preview, advanced settings, printing ------------------------------------------------------

void frmMain::cmdPreview_Click() {
    const int i = selectedRow(lstList);
    if (i < 0)
        return;
    // Any preview still playing is stopped before the next one starts, including when no card is
    // chosen.
    MP3Player::StopMP3();
    if (cardRoot().isEmpty()) {
        // No card chosen: the entry is nowhere to be found (never in the working directory).
        editor::PlayMP3(QString(), this);
        return;
    }
    // The card's file system ignores letter case: an entry Open found in another case plays too.
    const QString name = m_edits->name(i);
    // Only a plain name is looked up on the card without regard to case; any other name, or a
    // failed lookup, falls back to joining it onto the root.
    const auto onCard = card::isPlainName(name) ? card::resolveFile(cardRoot(), name) : std::nullopt;
    editor::PlayMP3(onCard.value_or(card::cardPath(cardRoot(), name)), this);
}

void frmMain::cmdStop_Click() {
    MP3Player::StopMP3();
}

media::Player* frmMain::player() {
    return m_preview->player();
}

void frmMain::cmdCardAdvanced_Click() {
    const QString name = selectedLibraryName();
    if (name.isEmpty())
        return;
    std::optional<card::CardError> error;
    const QString adv = AdvStringCard(name, &error);
    if (error) {
        showCardError(this, u"The settings of this card file could not be read."_s, *error);
        return;
    }
    showAdvanced(adv, true, name);
}

void frmMain::cmdListAdanced_Click() {
    const int row = selectedRow(lstList);
    // With no valid selection the string is expected to be empty, and then no window opens.
    const QString adv = m_edits->advString(row);
    if (adv.isEmpty())
        return;
    showAdvanced(adv, false, m_edits->name(row));
}

void frmMain::showAdvanced(const QString& advString, bool bCard, const QString& fileName) {
    // A playlist entry is the one selected; the selection moving on retargets the window.
    const int row = selectedRow(lstList);
    // The id is 0 for a card file, or when no playlist row is validly selected.
    const quint64 entry = !bCard && row >= 0 && row < m_edits->count() ? m_edits->row(row).id : 0;
    // One Advanced window is reused; InitForm points it at the new target.
    if (!m_adv) {
        m_adv = new frmAdv(*m_session, player(), this);
        // Forgotten as it closes, so the next click builds a fresh window even before this one is deleted.
        connect(m_adv, &frmAdv::closing, this, [this, adv = m_adv.data()] {
            // The captured pointer is compared, so a late closing signal from an older window
            // never clears a newer one.
            if (m_adv == adv)
                m_adv = nullptr;
        });
    }
    m_adv->InitForm(advString,
                    bCard ? AdvTarget::cardFile(fileName) : AdvTarget::playlistEntry(entry, fileName));
}

void frmMain::retargetAdvanced() {
    // A window opened for a card file keeps its target when the playlist selection changes.
    if (!m_adv || m_adv->isForCard())
        return;
    const int row = selectedRow(lstList);
    m_adv->retarget(row >= 0 && row < m_edits->count() ? m_edits->row(row).id : 0);
}

void frmMain::closeAdvanced() {
    if (m_adv)
        m_adv->close();
}

bool frmMain::choosePrinter(qint16& copies) {
    copies = 0;
    // The dialog offers no selection range and no printing to a file; copies is set by the call.
    qint32 flags = PrintDialog::PD_NOSELECTION | PrintDialog::PD_DISABLEPRINTTOFILE;
    return PrintDialog::SelectPrinter(this, copies, flags);
}

void frmMain::cmdPrint_Click() {
    qint16 copies = 0;
    if (choosePrinter(copies))
        PrintList(lstList, copies, txtName->text());
}

void frmMain::mnuPrintRoot_Click() {
    // The library is printed under a "Directory of" heading naming the card root.
    qint16 copies = 0;
    if (choosePrinter(copies))
        PrintList(lstCard, copies, u"Directory of "_s + cardRoot());
}

void frmMain::PrintList(const QAbstractItemView* lstPrint, qint16 intCopies, const QString& strTitle) {
    QStringList lines;
    const QAbstractItemModel* model = lstPrint->model();
    // The hidden advanced view prints the advanced column; any other view prints column 0 of its
    // model.
    const int column = lstPrint == lstListAdv ? session::PlaylistModel::AdvColumn : 0;
    for (int i = 0; i < model->rowCount(); ++i)
        lines.append(model->index(i, column).data().toString());
    printing::PrintList(this, lines, intCopies, strTitle);
}

QString frmMain::ExtractFilename(const QString& strAdvString, bool* ok) {
    return printing::ExtractFilename(strAdvString, ok);
}

// ---- Mended faults -----------------------------------------------------------------------------

void frmMain::drvCard_Left() {
    // Typed but not chosen: the box names the card the library shows again.
    if (drvCard->currentText() != cardRoot())
        drvCard->setEditText(cardRoot());
}

// ---- Unload ------------------------------------------------------------------------------------

void frmMain::closeEvent(QCloseEvent* event) {
    MP3Player::StopMP3();
    // A failed library write is reported, but closing still goes ahead, because the event is
    // always accepted.
    if (card::CardStatus failure = SaveRootDir())
        showCardError(this, u"The library file could not be written."_s, *failure);
    // Child windows and help are closed along with the main window.
    closeAdvanced();
    if (m_rehearse)
        m_rehearse->close();
    if (m_check)
        m_check->close();
    help::closeAll();
    event->accept();
}
