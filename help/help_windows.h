#pragma once
// The three help windows: one instance each, modeless, without an owner.
// Each shows one instruction picture at its natural size, one image pixel per
// device-independent pixel; Qt's high-DPI scaling enlarges it on denser screens.

#include <QWidget>

namespace help {
void showPlaylistHelp(); // hlpPlaylist, "Playlist Setup"
void showPlayerHelp();   // hlpPlayer, "Player Operation"
void showAdvHelp();      // hlpAdv, "Advanced Help"
void closeAll();         // hlpRehearse, hlpAdv, hlpPlayer, hlpPlaylist, in that order
// hlpRehearse, "Rehearsal": its picture beside notes, the text the rehearsal gives.
void showRehearseHelp(const QString& notes);

// Where a window of this size opens: centred on the screen, its top left corner kept on it.
QPoint centredPosition(QSize window, const QRect& screen);

// Resource paths of the pictures.
inline constexpr const char16_t* kPlaylistPicture = u":/help/playlist-setup.jpg";
inline constexpr const char16_t* kPlayerPicture = u":/help/player-operation.jpg";
inline constexpr const char16_t* kAdvPicture = u":/help/advanced-options.jpg";
inline constexpr const char16_t* kRehearsePicture = u":/help/rehearsal.jpg";
} // namespace help

// One window showing one picture in the sunken box Picture1, which is not fitted to the
// window: what does not fit scrolls. Esc closes the window.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    struct Layout {
        const char16_t* caption;
        const char16_t* picture;
        QSize clientArea;
        QPoint picturePos;
    };

protected:
    explicit HelpWindow(const Layout& layout);
    // A short text under the picture.
    void addNotes(const QString& text);

private:
    QWidget* m_page = nullptr; // what scrolls: the picture and its notes
};

class hlpPlaylist : public HelpWindow {
    Q_OBJECT
public:
    hlpPlaylist();
};

class hlpPlayer : public HelpWindow {
    Q_OBJECT
public:
    hlpPlayer();
};

class hlpAdv : public HelpWindow {
    Q_OBJECT
public:
    hlpAdv();
};

// The rehearsal's help: the picture on the left, the notes as text beside it.
class hlpRehearse : public QWidget {
    Q_OBJECT
public:
    explicit hlpRehearse(const QString& notes);
    void setNotes(const QString& notes);
};
