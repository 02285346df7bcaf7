/*
 * Opens the help windows, keeping at most one of each kind. Each kind is held in a QPointer that
 * Qt sets to null when the window is deleted. Every window deletes itself on close, so the next
 * request builds a fresh one. HelpWindow puts a framed picture on a white page inside a scroll
 * area, and addNotes lays plain text under the picture. hlpRehearse instead puts the picture
 * beside a read-only text box, and each new request replaces its notes.
 */
#include "help/help_windows.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>

#include <algorithm>

// Outside any namespace, as Q_INIT_RESOURCE requires; a static library's resources are
// otherwise dropped by the linker.
static void initHelpResources() {
    // A function-local static is initialised once, even across threads, so the resources are
    // registered a single time however many windows are built.
    static const bool done = [] {
        Q_INIT_RESOURCE(help_pictures);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// One slot per kind of window. Closing a window deletes it through WA_DeleteOnClose, and that
// deletion empties its slot here.
QPointer<hlpPlaylist> g_playlist;
QPointer<hlpPlayer> g_player;
QPointer<hlpAdv> g_adv;
QPointer<hlpRehearse> g_rehearse;

// Builds the window when its slot is empty; otherwise brings the open one forward instead of
// making a second.
template <typename W> void showOne(QPointer<W>& slot) {
    if (!slot) {
        slot = new W;
        slot->show();
        return;
    }
    // Clears only the minimized bit, so a maximized window comes back maximized.
    slot->setWindowState(slot->windowState() & ~Qt::WindowMinimized);
    slot->show();
    slot->raise();
    slot->activateWindow();
}

template <typename W> void closeOne(QPointer<W>& slot) {
    if (slot)
        slot->close();
}

} // namespace

// With no parent the window is top-level and is not deleted along with any other widget.
HelpWindow::HelpWindow(const Layout& layout) : QWidget(nullptr) {
    initHelpResources();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf16(layout.caption));

    // The scroll area, the page and the picture below get this white palette too;
    // autoFillBackground makes a widget paint its Window colour at all.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // The picture scrolls when the screen is smaller than it.
    auto* area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("scrPicture"));
    area->setFrameShape(QFrame::NoFrame);
    area->setPalette(white);
    // The page has no layout: the picture and any notes sit at fixed positions, and the page's
    // size is what the scroll area scrolls over.
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("pagPicture"));
    m_page->setPalette(white);
    m_page->setAutoFillBackground(true);
    auto* picture = new QLabel(m_page);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setPalette(white);
    picture->setAutoFillBackground(true);
    picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picture->setLineWidth(2);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setAccessibleName(windowTitle());
    const QPixmap pixmap(QString::fromUtf16(layout.picture));
    picture->setPixmap(pixmap);
    // The sunken panel takes frameWidth on each side. For example, a 600×400 picture with a frame
    // width of 2 gets a 604×404 label.
    const int border = 2 * picture->frameWidth();
    picture->setFixedSize(pixmap.deviceIndependentSize().toSize() + QSize(border, border));
    picture->move(layout.picturePos);
    // The page is at least the client area. It is also at least the picture plus right and bottom
    // margins equal to its left and top offset. For example, at {8, 8} a picture 604 wide ends at
    // x 611, so the page is at least 620 wide.
    m_page->resize(
        layout.clientArea.expandedTo(QSize(picture->geometry().right() + 1 + layout.picturePos.x(),
                                           picture->geometry().bottom() + 1 + layout.picturePos.y())));
    area->setWidget(m_page);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(area);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // The window opens at the client area's size whatever the page's size. With no primary screen,
    // its position is left to the window system.
    resize(layout.clientArea);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(help::centredPosition(layout.clientArea, screen->availableGeometry()));
}

// This needs the picture the constructor placed. The notes go 4 pixels right of the picture's left
// edge and 12 below its bottom. The page then grows, never shrinks, to keep 12 pixels beside and
// below them. Plain text keeps the notes from being read as markup.
void HelpWindow::addNotes(const QString& text) {
    auto* notes = new QLabel(m_page);
    notes->setObjectName(QStringLiteral("lblNotes"));
    notes->setTextFormat(Qt::PlainText);
    notes->setText(text);
    notes->adjustSize();
    const QRect picture = m_page->findChild<QLabel*>(QStringLiteral("Picture1"))->geometry();
    notes->move(picture.left() + 4, picture.bottom() + 12);
    m_page->resize(
        m_page->size().expandedTo(QSize(notes->geometry().right() + 12, notes->geometry().bottom() + 12)));
}

// Its picture sits 8 pixels in from the page's corner; the other two windows put it at the corner.
hlpPlaylist::hlpPlaylist() : HelpWindow({u"Playlist Setup", help::kPlaylistPicture, {874, 624}, {8, 8}}) {
    setObjectName(QStringLiteral("hlpPlaylist"));
    addNotes(QStringLiteral(
        "Editing keys\n"
        "Ctrl+Z  Undo the last change to the playlist (Edit menu)\n"
        "Ctrl+Shift+Z or Ctrl+Y  Redo\n"
        "Ctrl+C / Ctrl+V in the playlist  Copy an entry's settings / give them to the selected entry\n"
        "Drag an entry  Move it; drag a card file into the playlist  Add it there\n"
        "Advanced window: Copy Settings, Paste Settings, Apply to..., Shift Times; Ctrl+Z undoes them;\n"
        "    arrow keys move between the time boxes; Esc is Cancel\n"
        "Enter presses the focused button; Esc closes a help window\n"
        "\n"
        "An arrow beside a playlist entry marks a jump in loudness: the entry plays 3 LU or more\n"
        "    louder (up) or quieter (down) than the one before it, and its tool tip gives both figures\n"
        "    and says when the two entries' volume digits differ too.\n"
        "\n"
        "Keeping the show safe\n"
        "Before the program changes the card, the card's playlists, names and settings are kept on this\n"
        "    computer (its history); nothing is written to the card for this.\n"
        "File > Card History...  Earlier versions and what changed; a playlist or settings file then and\n"
        "    now, side by side; Restore This Version puts back that file or the whole version\n"
        "File > Back Up Card...  The show in one zip file (tick Include the music for the MP3 files too)\n"
        "File > Restore Card...  What a backup would change on the card; Restore makes those changes"));
}

hlpPlayer::hlpPlayer() : HelpWindow({u"Player Operation", help::kPlayerPicture, {1014, 652}, {0, 0}}) {
    setObjectName(QStringLiteral("hlpPlayer"));
}

hlpAdv::hlpAdv() : HelpWindow({u"Advanced Help", help::kAdvPicture, {865, 618}, {0, 0}}) {
    setObjectName(QStringLiteral("hlpAdv"));
    addNotes(QStringLiteral(
        "The line under the timeline gives the track's length, then its loudness and its peak, e.g.\n"
        "    Length 3:24 (204 s) \u00b7 \u221214.2 LUFS \u00b7 peak \u22120.7 dB\n"
        "Loudness is the integrated loudness of EBU R128 (ITU-R BS.1770), in LUFS: tracks at the same "
        "figure\n"
        "sound equally loud. A mono file is measured as the player plays it, on both sides. The peak is the\n"
        "highest sample, in dB below full scale; above 0 dB the track clips."));
}

// This is not a HelpWindow: there is no scroll area, white page or Esc shortcut. A horizontal
// layout holds the picture, aligned to the top, and the text, which takes the spare width.
hlpRehearse::hlpRehearse(const QString& notes) : QWidget(nullptr) {
    initHelpResources();
    setObjectName(QStringLiteral("hlpRehearse"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Rehearsal"));
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picture->setLineWidth(2);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setAccessibleName(windowTitle());
    const QPixmap pixmap(QString::fromUtf16(help::kRehearsePicture));
    picture->setPixmap(pixmap);
    const int border = 2 * picture->frameWidth();
    picture->setFixedSize(pixmap.deviceIndependentSize().toSize() + QSize(border, border));
    auto* text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("txtNotes"));
    text->setReadOnly(true);
    text->setAccessibleName(QStringLiteral("How this rehearsal models the device"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(picture, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    setNotes(notes);
    // A 480×600 picture gives a 940×624 window; a short picture still gets the 520 height.
    const QSize size(picture->width() + 460, qMax(picture->height() + 24, 520));
    resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(help::centredPosition(size, screen->availableGeometry()));
}

void hlpRehearse::setNotes(const QString& notes) {
    findChild<QPlainTextEdit*>(QStringLiteral("txtNotes"))->setPlainText(notes);
}

namespace help {

// For example, a 1014×800 window on a 1280×720 screen at (0, 0) centres at (133, −40) and opens at
// (133, 0).
QPoint centredPosition(QSize window, const QRect& screen) {
    const QRect centred = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window, screen);
    // On a screen smaller than the window the title bar must stay reachable.
    return {std::max(centred.x(), screen.x()), std::max(centred.y(), screen.y())};
}

void showPlaylistHelp() {
    showOne(g_playlist);
}
void showPlayerHelp() {
    showOne(g_player);
}
void showAdvHelp() {
    showOne(g_adv);
}

// Unlike showOne, this passes the notes in when it builds the window and otherwise replaces the
// open window's notes before bringing it forward.
void showRehearseHelp(const QString& notes) {
    if (!g_rehearse)
        g_rehearse = new hlpRehearse(notes);
    else
        g_rehearse->setNotes(notes);
    g_rehearse->setWindowState(g_rehearse->windowState() & ~Qt::WindowMinimized);
    g_rehearse->show();
    g_rehearse->raise();
    g_rehearse->activateWindow();
}

// Each open window is closed and so deleted; empty slots are skipped.
void closeAll() {
    closeOne(g_rehearse);
    closeOne(g_adv);
    closeOne(g_player);
    closeOne(g_playlist);
}

} // namespace help
