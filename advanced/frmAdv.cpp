/*
 * Shows one track's advanced settings: the volume, the pause row, the output grid with its ALL
 * row, fade options, a length line and Save, Clear All and Cancel. Edits go to a
 * TrackSettingsModel, typed times through type and the other controls through adopt, and the
 * model's changed signal redraws the controls in showModel while m_loading keeps those redraws
 * from flowing back into the model. InitForm loads an advanced string and shows the window; Save
 * composes the string and stores it either as the track's settings file on the card or into the
 * targeted playlist entry, refusing when that entry holds another file. The playlist's row signals
 * keep the target line current.
 */
#include "advanced/frmAdv.h"

#include "advanced/adv_editing.h"
#include "advanced/adv_rules.h"
#include "advanced/timeline_panel.h"
#include "card/card_files.h"
#include "session/card_session.h"
#include "session/library_model.h"
#include "session/playlist_model.h"
#include "session/track_settings_model.h"
#include "ui/message_box.h"
#include "ui/widget_kit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Used for the On column headings; kOffColor marks the Off headings and a length line over the
// limit.
const QColor kOnColor(0x00, 0x80, 0x00);
const QColor kOffColor(0xC0, 0x00, 0x00);

using ui::named;

using ui::button;

void setTextColor(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    w->setPalette(p);
}

// face is the normal background and pressed the background while the button is held down.
QString faceStyle(const char* face, const char* pressed) {
    return u"QPushButton { background-color: %1; color: white; font-weight: bold;"
           u" border: 1px solid #404040; border-radius: 3px; padding: 5px 18px; }"
           u"QPushButton:focus { border: 2px solid #202020; }"
           u"QPushButton:pressed { background-color: %2; }"_s.arg(QLatin1String(face),
                                                                  QLatin1String(pressed));
}

// The file an advanced string was made for: its name runs to the last ".mp3" (in any case), since
// the commands after it hold none; the device's track name (up to the first) may be shorter.
QString fileNameOf(const QString& adv) {
    // For "a.mp3.mp3 6V5", the last ".mp3" ends at index 9, so the name is "a.mp3.mp3"; with no
    // ".mp3" the device's track name is used.
    const qsizetype at = adv.lastIndexOf(u".mp3"_s, -1, Qt::CaseInsensitive);
    return at < 0 ? card::trackNameOf(adv) : adv.first(at + 4);
}

const QString kNotSaved = u"The track settings could not be saved."_s;

QFrame* frame(QWidget* parent, const QString& name) {
    auto* f = named<QFrame>(parent, name);
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}
} // namespace

// The model exists before the controls and their connections; TimelinePanel and AdvEditing come
// after the layout, since AdvEditing filters every time box and inserts its row into the page
// layout.
frmAdv::frmAdv(session::CardSession& session, media::Player* player, QWidget* opener)
    : QWidget(opener, Qt::Window), m_session(session), m_player(player), m_opener(opener) {
    setObjectName(u"frmAdv"_s);
    // Closing deletes the window together with its child objects, such as its AdvEditing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"Advanced Settings Form"_s);
    m_model = new session::TrackSettingsModel(this);
    buildControls();
    connect(m_model, &session::TrackSettingsModel::changed, this, &frmAdv::showModel);
    buildLayout();
    // The entry's place moves with the playlist's edits.
    session::PlaylistModel* playlist = m_session.playlist();
    connect(playlist, &QAbstractItemModel::rowsInserted, this, &frmAdv::updateTarget);
    connect(playlist, &QAbstractItemModel::rowsRemoved, this, &frmAdv::updateTarget);
    connect(playlist, &QAbstractItemModel::rowsMoved, this, &frmAdv::updateTarget);
    connect(playlist, &QAbstractItemModel::modelReset, this, &frmAdv::updateTarget);
    connect(playlist, &QAbstractItemModel::layoutChanged, this, &frmAdv::updateTarget);
    connect(playlist, &session::PlaylistModel::numberChanged, this, &frmAdv::updateTarget);
    m_timeline = new TimelinePanel(*this);
    m_editing = new AdvEditing(*this);
    updateLength();
    placeBesideMain();
}

void frmAdv::buildControls() {
    lblName = ui::plainLabel(this, u"lblName"_s, u"Track Name"_s);
    QFont bold = lblName->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    lblName->setFont(bold);
    lblName->setAlignment(Qt::AlignCenter);
    lblTarget = ui::plainLabel(this, u"lblTarget"_s, QString());
    lblTarget->setAlignment(Qt::AlignCenter);

    txtVol = named<QLineEdit>(this, u"txtVol"_s);
    // The volume starts at 7 and is read-only, so only the arrow buttons change it, wrapping
    // between 0 and 9.
    txtVol->setText(u"7"_s);
    txtVol->setReadOnly(true);
    txtVol->setAlignment(Qt::AlignCenter);
    // Click focus keeps the volume box out of the tab chain.
    txtVol->setFocusPolicy(Qt::ClickFocus);
    txtVol->setToolTip(u"Track volume"_s);
    cmdVolUp = button(this, u"cmdVolUp"_s, u"/\\"_s);
    cmdVolDown = button(this, u"cmdVolDown"_s, u"\\/"_s);
    cmdVolUp->setToolTip(u"Volume up"_s);
    cmdVolDown->setToolTip(u"Volume down"_s);

    Frame1 = frame(this, u"Frame1"_s);
    Frame2 = frame(this, u"Frame2"_s);
    Frame3 = frame(this, u"Frame3"_s);
    Frame4 = frame(this, u"Frame4"_s);

    Label1 = ui::plainLabel(Frame1, u"Label1"_s, u"Auto Pause"_s);
    Label2 = ui::plainLabel(this, u"Label2"_s, u"Remote Fade"_s);
    Label3 = ui::plainLabel(Frame2, u"Label3"_s, u"Outputs"_s);

    // Each box is recorded with its slot in m_slots for slotOf, and is sized for six digits plus a
    // margin.
    auto timeBox = [this](QWidget* parent, const QString& name, const card::SlotRef& ref) {
        auto* b = named<QLineEdit>(parent, name);
        b->setAlignment(Qt::AlignCenter);
        b->setToolTip(ref.describe() + u": seconds"_s);
        b->setAccessibleName(ref.describe());
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(u"000000"_s) + 8);
        m_slots.insert(b, ref);
        // Typing (and the box's own undo of it) is a step of the model's.
        connect(b, &QLineEdit::textChanged, this, [this, ref](const QString& text) {
            // Without this check, setText in showModel would send each redrawn box back to the
            // model as typing.
            if (!m_loading)
                m_model->type(ref, text);
        });
        return b;
    };
    for (int i = 0; i < card::kSlots; ++i)
        txtPause[i] = timeBox(Frame1, u"txtPause_%1"_s.arg(i), {card::SlotRef::Pause, 0, i});

    // Pointers to the eight row arrays let one loop fill them; m_grid holds the same boxes for
    // indexed access by output.
    std::array<std::array<QLineEdit*, card::kSlots>*, card::kOutputs> rows{
        &txtOutput1, &txtOutput2, &txtOutput3, &txtOutput4,
        &txtOutput5, &txtOutput6, &txtOutput7, &txtOutput8};
    for (int d = 1; d <= card::kOutputs; ++d) {
        for (int i = 0; i < card::kSlots; ++i) {
            (*rows[d - 1])[i] =
                timeBox(Frame2, u"txtOutput%1_%2"_s.arg(d).arg(i), {card::SlotRef::Output, d, i});
            m_grid[d - 1][i] = (*rows[d - 1])[i];
        }
    }
    for (int i = 0; i < card::kSlots; ++i)
        txtOutputAll[i] = timeBox(Frame2, u"txtOutputAll_%1"_s.arg(i), {card::SlotRef::AllOutputs, 0, i});

    for (int i = 0; i < card::kSlots; ++i) {
        // Even slot columns are On, odd ones Off: columns 0, 2, 4 read On.
        const bool on = i % 2 == 0;
        Label4[i] = ui::plainLabel(Frame2, u"Label4_%1"_s.arg(i), on ? u"On"_s : u"Off"_s);
        Label4[i]->setAlignment(Qt::AlignCenter);
        setTextColor(Label4[i], on ? kOnColor : kOffColor);
    }
    // One label per output plus a last one reading ALL, so lblOut holds kOutputs + 1 labels.
    for (int i = 0; i <= card::kOutputs; ++i) {
        lblOut[i] = ui::plainLabel(Frame2, u"lblOut_%1"_s.arg(i),
                                   i < card::kOutputs ? QString::number(i + 1) : u"ALL"_s);
        lblOut[i]->setAlignment(Qt::AlignCenter);
    }

    optNorm = named<QRadioButton>(Frame3, u"optNorm"_s);
    optNorm->setText(u"Fade && Que Next"_s);
    opt1 = named<QRadioButton>(Frame3, u"opt1"_s);
    opt1->setText(u"Fade - Que - Play Next"_s);
    opt2 = named<QRadioButton>(Frame3, u"opt2"_s);
    opt2->setText(u"No Fade - Que && Play Next"_s);
    optNorm->setChecked(true);
    chkPlayNext = named<QCheckBox>(Frame4, u"chkPlayNext"_s);
    chkPlayNext->setText(u"Auto Play Next Track"_s);

    lblLength = ui::plainLabel(this, u"lblLength"_s, QString());
    lblLength->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    cmdSave = button(this, u"cmdSave"_s, u"Save Settings"_s);
    cmdSave->setStyleSheet(faceStyle("#2e8b2e", "#1f6b1f"));
    cmdClearAll = button(this, u"cmdClearAll"_s, u"Clear All"_s);
    cmdCancel = button(this, u"cmdCancel"_s, u"Cancel"_s);
    cmdCancel->setStyleSheet(faceStyle("#c62828", "#962020"));

    // These controls send the whole control state to the model through adopt, instead of one slot
    // as typing does.
    connect(txtVol, &QLineEdit::textChanged, this, &frmAdv::controlsChanged);
    for (QRadioButton* o : {optNorm, opt1, opt2})
        connect(o, &QRadioButton::toggled, this, &frmAdv::controlsChanged);
    connect(chkPlayNext, &QCheckBox::toggled, this, &frmAdv::controlsChanged);
    connect(cmdSave, &QPushButton::clicked, this, &frmAdv::cmdSave_Click);
    connect(cmdClearAll, &QPushButton::clicked, this, &frmAdv::cmdClearAll_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAdv::cmdCancel_Click);
    connect(cmdVolUp, &QPushButton::clicked, this, &frmAdv::cmdVolUp_Click);
    connect(cmdVolDown, &QPushButton::clicked, this, &frmAdv::cmdVolDown_Click);

    // Tab: the pause row, the grid row by row, then the rest of the window.
    QList<QWidget*> order;
    for (QLineEdit* b : txtPause)
        order << b;
    for (const auto& row : m_grid)
        for (QLineEdit* b : row)
            order << b;
    for (QLineEdit* b : txtOutputAll)
        order << b;
    order << optNorm << opt1 << opt2 << chkPlayNext << cmdSave << cmdClearAll << cmdCancel << cmdVolUp
          << cmdVolDown;
    // Each widget is linked to the next, giving one chain through all of them.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void frmAdv::buildLayout() {
    // The heading column is shared by the pause row and the grid so their boxes line up.
    int headingWidth = 0;
    // The widest heading plus 6 pixels is given to every row label, so the pause row and the grid
    // start their boxes in the same column.
    for (QLabel* l : {Label1, Label2, Label3})
        headingWidth = std::max(headingWidth, l->sizeHint().width());
    headingWidth += 6;
    for (QLabel* l : {Label1, Label2, Label3})
        l->setFixedWidth(headingWidth);
    for (QLabel* l : lblOut)
        l->setFixedWidth(headingWidth);

    auto* top = new QHBoxLayout;
    auto* volButtons = new QVBoxLayout;
    volButtons->setSpacing(0);
    for (QPushButton* b : {cmdVolUp, cmdVolDown}) {
        b->setFixedSize(30, 18);
        volButtons->addWidget(b);
    }
    txtVol->setFixedWidth(txtVol->fontMetrics().horizontalAdvance(u"00"_s) + 14);
    txtVol->setFixedHeight(36);
    // The left spacer roughly matches the volume box and its 30-pixel buttons, keeping the track
    // name centred.
    const int volumeWidth = txtVol->width() + 30 + 4;
    top->addSpacing(volumeWidth);
    top->addWidget(lblName, 1);
    top->addWidget(txtVol);
    top->addSpacing(2);
    top->addLayout(volButtons);

    auto* pauses = new QGridLayout(Frame1);
    pauses->addWidget(Label1, 0, 0);
    for (int i = 0; i < card::kSlots; ++i)
        pauses->addWidget(txtPause[i], 0, i + 1);

    auto* fade = new QHBoxLayout;
    fade->setContentsMargins(11, 0, 0, 0);
    auto* options = new QHBoxLayout(Frame3);
    for (QRadioButton* o : {optNorm, opt1, opt2})
        options->addWidget(o);
    auto* check = new QHBoxLayout(Frame4);
    check->addWidget(chkPlayNext);
    fade->addWidget(Label2);
    fade->addWidget(Frame3);
    fade->addWidget(Frame4);
    fade->addStretch(1);

    auto* grid = new QGridLayout(Frame2);
    grid->addWidget(Label3, 0, 0);
    for (int i = 0; i < card::kSlots; ++i)
        grid->addWidget(Label4[i], 0, i + 1);
    for (int d = 1; d <= card::kOutputs; ++d) {
        grid->addWidget(lblOut[d - 1], d, 0);
        for (int i = 0; i < card::kSlots; ++i)
            grid->addWidget(m_grid[d - 1][i], d, i + 1);
    }
    grid->addWidget(lblOut[card::kOutputs], card::kOutputs + 1, 0);
    for (int i = 0; i < card::kSlots; ++i)
        grid->addWidget(txtOutputAll[i], card::kOutputs + 1, i + 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdSave);
    buttons->addStretch(1);
    buttons->addWidget(cmdClearAll);
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);

    auto* page = new QVBoxLayout(this);
    // The window takes its layout's size and cannot be resized by the user.
    page->setSizeConstraint(QLayout::SetFixedSize);
    page->addLayout(top);
    page->addWidget(lblTarget);
    page->addWidget(Frame1);
    page->addLayout(fade);
    page->addWidget(Frame2);
    page->addWidget(lblLength);
    page->addSpacing(4);
    page->addLayout(buttons);
}

void frmAdv::placeBesideMain() {
    const QWidget* main = m_opener;
    if (!main)
        return;
    const QRect mainFrame = main->frameGeometry();
    QPoint pos(mainFrame.right() + 8, mainFrame.top());
    // adjustSize runs first so width() and height() hold the final size for the clamping below.
    adjustSize();
    if (const QScreen* screen = main->screen()) {
        const QRect area = screen->availableGeometry();
        // The std::max keeps the upper bound from falling below the lower one when the window is
        // wider than the screen; with an area from 0 to 1919, width 800 and the opener's right
        // edge at 1500, x goes from 1508 to 1119.
        pos.setX(std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - width())));
        pos.setY(std::clamp(pos.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(pos);
}

void frmAdv::closeEvent(QCloseEvent* event) {
    emit closing();
    event->accept();
}

QLineEdit* frmAdv::box(const card::SlotRef& ref) const {
    // Outputs are numbered from 1 in a SlotRef, so output 1 is m_grid[0].
    if (ref.slot < 0 || ref.slot >= card::kSlots)
        return nullptr;
    switch (ref.kind) {
    case card::SlotRef::Pause:
        return txtPause[ref.slot];
    case card::SlotRef::AllOutputs:
        return txtOutputAll[ref.slot];
    case card::SlotRef::Output:
        return ref.output >= 1 && ref.output <= card::kOutputs ? m_grid[ref.output - 1][ref.slot] : nullptr;
    }
    return nullptr;
}

std::optional<card::SlotRef> frmAdv::slotOf(const QLineEdit* box) const {
    const auto it = m_slots.constFind(box);
    return it == m_slots.constEnd() ? std::nullopt : std::optional(*it);
}

card::TrackSettings frmAdv::settings() const {
    return m_model->settings();
}

void frmAdv::controlsChanged() {
    if (!m_loading)
        m_model->adopt(controlsSettings());
}

card::TrackSettings frmAdv::controlsSettings() const {
    card::TrackSettings s;
    s.trackName = lblName->text();
    // opt1 gives fade mode 1, opt2 mode 2, and optNorm mode 0.
    s.fadeMode = opt1->isChecked() ? 1 : opt2->isChecked() ? 2 : 0;
    s.autoPlayNext = chkPlayNext->isChecked();
    s.volume = txtVol->text();
    for (int i = 0; i < card::kSlots; ++i) {
        s.pauses[i] = txtPause[i]->text();
        s.allOutputs[i] = txtOutputAll[i]->text();
        for (int d = 0; d < card::kOutputs; ++d)
            s.outputs[d][i] = m_grid[d][i]->text();
    }
    return s;
}

void frmAdv::applySettings(const card::TrackSettings& s) {
    m_model->adopt(s);
}

void frmAdv::showModel() {
    const card::TrackSettings& s = m_model->settings();
    // Only what differs: the box being typed in keeps its cursor and its own undo.
    auto show = [](QLineEdit* box, const QString& text) {
        if (box->text() != text)
            box->setText(text);
    };
    // While set, the toggles and text changes below do not reach the model, and updateLength
    // waits.
    m_loading = true;
    lblName->setText(s.trackName);
    (s.fadeMode == 1 ? opt1 : s.fadeMode == 2 ? opt2 : optNorm)->setChecked(true);
    chkPlayNext->setChecked(s.autoPlayNext);
    show(txtVol, s.volume);
    for (int i = 0; i < card::kSlots; ++i) {
        show(txtPause[i], s.pauses[i]);
        show(txtOutputAll[i], s.allOutputs[i]);
        for (int d = 0; d < card::kOutputs; ++d)
            show(m_grid[d][i], s.outputs[d][i]);
    }
    m_loading = false;
    // Called after m_loading is cleared, since updateLength returns early while it is set.
    updateLength();
    // The timeline is redrawn only for another track; InitForm clears m_shownTrack so a reload of
    // the same track redraws it too.
    if (m_timeline && s.trackName != m_shownTrack) {
        m_shownTrack = s.trackName;
        m_timeline->showTrack();
    }
}

void frmAdv::clearTimeBoxes() {
    m_model->clearTimes();
}

void frmAdv::InitForm(const QString& curFile, const AdvTarget& target) {
    m_target = target;
    // The target's file is preferred; otherwise it is read from the string, up to its last ".mp3".
    m_fileName = target.file.isEmpty() ? fileNameOf(curFile) : target.file;
    // Reading starts from the defaults, so every box, option, tick and the volume are replaced.
    m_shownTrack.clear(); // the same track shown afresh
    m_model->load(card::readAdvString(curFile));
    updateTarget();
    show();
    raise();
    activateWindow();
    txtPause[0]->setFocus();
}

void frmAdv::retarget(quint64 entry) {
    m_target.entry = entry;
    updateTarget();
}

void frmAdv::updateTarget() {
    if (isForCard()) {
        lblTarget->setText(
            u"Card file: every playlist that adds it from now on starts with these settings"_s);
        return;
    }
    const session::PlaylistModel& playlist = *m_session.playlist();
    // An entry id of 0 means no entry; rowOfId gives -1 once the entry has left the playlist.
    const int row = m_target.entry ? playlist.rowOfId(m_target.entry) : -1;
    lblTarget->setText(row < 0 ? u"Playlist %1, no entry selected"_s.arg(playlist.number())
                               : u"Playlist %1, entry %2 (saved to the card with the playlist)"_s.arg(
                                     playlist.number(), QString::number(row + 1)));
}

void frmAdv::updateLength() {
    if (m_loading)
        return;
    // Boxes that do not hold a number yet count with the length of their typed text.
    const int length = adv::composedLength(settings());
    lblLength->setText(u"%1 of %2 characters"_s.arg(length).arg(card::kMaxAdvLength));
    // Over the limit the line turns red; otherwise an empty palette brings back the window's own
    // colours.
    if (length > card::kMaxAdvLength)
        setTextColor(lblLength, kOffColor);
    else
        lblLength->setPalette(QPalette()); // the window's own text colour
}

void frmAdv::refuse(const QString& text) {
    ui::critical(this, text);
}

void frmAdv::cmdSave_Click() {
    // Save composes exactly as the length line counts it, with times as typed.
    const card::ComposeResult composed = card::composeAdvString(settings(), card::TimeRule::Typed);
    if (composed.status == card::ComposeResult::TooLong) {
        refuse(card::tooManyTimesMessage(composed));
        return;
    }
    if (composed.status == card::ComposeResult::BadSlot) {
        refuse(card::badSlotMessage(composed));
        if (QLineEdit* bad = box(composed.badSlot)) {
            // The window is activated again after the message box so the bad box can take focus.
            activateWindow();
            bad->setFocus(Qt::OtherFocusReason);
            bad->selectAll();
        }
        return;
    }
    // Only a successful store closes the window; a refusal keeps it open with the edits.
    if (isForCard() ? storeIntoCard(composed.text) : storeIntoPlaylist(composed.text))
        close();
}

bool frmAdv::storeIntoCard(const QString& advString) {
    // The card root chosen now: the user may have changed drives meanwhile.
    // The core refuses a track name that is not a plain MP3 name of the card root.
    const QString root = m_session.root();
    const QString track = lblName->text();
    if (const QString wrong = wrongFileReason(m_fileName); !wrong.isEmpty()) {
        refuse(wrong);
        return false;
    }
    // Another card chosen meanwhile may not hold the track: settings written there would reach
    // no file, and the card the user meant would not get them.
    if (card::isPlainName(track) && QFileInfo(card::normalizedRoot(root)).isDir() &&
        !card::fileExists(root, track)) {
        refuse(u"The track settings could not be saved.\n%1: the card in this drive has no file \"%2\".\n"
               u"Choose the card that holds it, then click \"Save Settings\" again."_s.arg(root, track));
        return false;
    }
    if (const card::CardStatus error = m_session.writeCard(
            [&](const QString& chosen) { return card::writeTrackSettings(chosen, track, advString); })) {
        refuse(u"The track settings could not be saved.\n%1"_s.arg(error->text()));
        return false;
    }
    m_session.showStatus(u"Settings of \"%1\" saved to the card"_s.arg(track));
    return true;
}

bool frmAdv::storeIntoPlaylist(const QString& advString) {
    // The entry targeted now, which need not be the one the window was opened for (the opener
    // retargets it as its selection moves): another entry of the same file takes the settings,
    // an entry of another file does not.
    session::PlaylistModel& playlist = *m_session.playlist();
    const int row = m_target.entry ? playlist.rowOfId(m_target.entry) : -1;
    if (row >= 0) {
        QString entryFile = playlist.name(row);
        // An entry without a shown name is read from its advanced string, as InitForm does.
        if (entryFile.isEmpty())
            entryFile = fileNameOf(playlist.advString(row));
        // The comparison ignores case, so "Song.MP3" matches "song.mp3".
        if (!entryFile.isEmpty() && entryFile.compare(m_fileName, Qt::CaseInsensitive) != 0) {
            refuse(kNotSaved + u"\nThese settings are for \"%1\", but the selected playlist entry holds "
                               u"\"%2\".\nSelect the entry these settings are for, then click \"Save "
                               u"Settings\" again."_s.arg(m_fileName, entryFile));
            return false;
        }
        if (const QString wrong = wrongFileReason(entryFile); !wrong.isEmpty()) {
            refuse(wrong);
            return false;
        }
    }
    // A failed write is refused with the same message as having no entry selected.
    if (row < 0 || !playlist.setAdvStrings({row}, {advString}, u"Advanced Settings"_s)) {
        refuse(u"No playlist entry is selected.\n"
               u"Select the entry these settings are for, then click \"Save Settings\" again."_s);
        return false;
    }
    return true;
}

QString frmAdv::wrongFileReason(const QString& target) const {
    // innerMp3Name gives the name the player reads when ".mp3" appears inside the file name; with
    // none, there is no reason to refuse.
    if (const auto read = card::innerMp3Name(target))
        return kNotSaved + u"\nThe player reads the name of the card file \"%1\" as \"%2\", so these "
                           u"settings would reach another track.\nRename the file so that \".mp3\" "
                           u"appears only at the end of its name."_s.arg(target, *read);
    return {};
}

void frmAdv::cmdClearAll_Click() {
    clearTimeBoxes();
}

void frmAdv::cmdCancel_Click() {
    close();
}

void frmAdv::escape() {
    // Unchanged settings close without asking.
    if (m_model->isChanged() && !ui::askYesNo(this, u"Discard the changes to these settings?"_s))
        return;
    close();
}

void frmAdv::cmdVolUp_Click() {
    // Steps up with wrap-around: 9 becomes 0.
    txtVol->setText(adv::volumeUp(txtVol->text()));
}

void frmAdv::cmdVolDown_Click() {
    txtVol->setText(adv::volumeDown(txtVol->text()));
}
