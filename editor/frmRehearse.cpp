/*
 * Runs one playlist through the device model in its own window. A selector picks the playlist, and
 * cmdReset_Click reads it into a rehearsal input, either from the card or from the main window's
 * unsaved edits offered through m_edits, then hands it to RehearsalRun. The run reports back
 * through two signals: eventsHappened feeds appendEvents, which fills the event log, and changed
 * feeds showState, which repaints the lamps, state, volume, clock and timeline from the engine.
 * The remote and foot buttons only forward presses to m_run. Closing the window, by Esc or
 * otherwise, stops the run.
 */
#include "editor/frmRehearse.h"

#include "card/card_files.h"
#include "editor/rehearsal_run.h"
#include "editor/rehearsal_timeline.h"
#include "rehearsal/rehearse_command.h"
#include "ui/busy_cursor.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/widget_kit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using rehearsal::Button;
using rehearsal::State;

namespace {
// True only for Esc with no modifier other than the keypad flag, so Shift+Esc or Ctrl+Esc go to
// normal key handling instead of closing the window.
bool isEscape(const QKeyEvent* event) {
    return event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier);
}
} // namespace

using ui::button;
using ui::named;

namespace {

// Gives the status label's text for each engine state. The return after the switch covers a value
// outside the listed cases and yields an empty string.
QString stateText(State state) {
    switch (state) {
    case State::Playing:
        return u"Playing"_s;
    case State::Paused:
        return u"Paused"_s;
    case State::Cued:
        return u"Cued: waiting for pause/resume"_s;
    case State::Fading:
        return u"Fading out"_s;
    case State::Done:
        return u"Done"_s;
    }
    return {};
}

// Whole seconds and tenths: "1:05.3".
QString clockText(qint64 ms) {
    // Milliseconds are cut down to tenths, not rounded: 65349 ms gives 653 tenths, so minutes
    // 653/600 = 1, seconds 653/10 % 60 = 5 padded to "05", tenths 653 % 10 = 3, giving "1:05.3".
    // Minutes are never wrapped into hours.
    const qint64 tenths = ms / 100;
    return u"%1:%2.%3"_s.arg(tenths / 600).arg(tenths / 10 % 60, 2, 10, QChar(u'0')).arg(tenths % 10);
}

void setLampLook(QLabel* lamp, const QString& text, bool lit, const char* onColour) {
    // showState runs on every change signal, so a lamp whose text and "lit" property already match
    // is left untouched rather than having its style sheet set again. The "lit" property records
    // which look the label has now, and onColour is used only for the lit look.
    if (lamp->text() == text && lamp->property("lit").toBool() == lit)
        return;
    lamp->setText(text);
    lamp->setProperty("lit", lit);
    lamp->setStyleSheet(
        lit ? u"QLabel { background: %1; color: black; border: 1px solid #555; padding: 3px; }"_s.arg(
                  QLatin1String(onColour))
            : u"QLabel { background: #d8d8d8; color: #333; border: 1px solid #999; padding: 3px; }"_s);
}

// Same reasoning as setLampLook: the labels are refreshed on every change signal, but only a real
// difference is written.
void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

} // namespace

// Qt::Window makes this a separate top-level window that still belongs to the parent. m_run must
// exist before buildControls, because the button connections capture it and the closing showState
// call reads m_run->engine().
frmRehearse::frmRehearse(QWidget* parent, std::function<QString()> cardRoot, rehearsal::LengthLookup lengthOf,
                         media::Player* player)
    : QWidget(parent, Qt::Window), m_cardRoot(std::move(cardRoot)), m_lengthOf(std::move(lengthOf)) {
    setObjectName(u"frmRehearse"_s);
    setWindowTitle(u"Rehearse Playlist"_s);
    m_run = new RehearsalRun(player, this);
    buildControls();
    ui::showFocusFrames(this);
    connect(m_run, &RehearsalRun::eventsHappened, this, &frmRehearse::appendEvents);
    connect(m_run, &RehearsalRun::changed, this, &frmRehearse::showState);
}

frmRehearse::~frmRehearse() = default;

// The fade length is divided as an integer, so only whole seconds are shown. The "7 at 78 %"
// figure comes from 7/9 ≈ 0.78.
QString frmRehearse::assumptionsText() {
    return u"Assumed: outputs keep their state from track to track (and when the run ends); volume digit d "
           "plays at d/9 of the file's level (7 at 78 %); a fade lasts %1 s."_s.arg(rehearsal::kFadeMs /
                                                                                    1000);
}

// Shared by the help page, which frmMain opens, and by the notes pane in this window, so both
// always show the same text.
QString frmRehearse::notesText() {
    return rehearsal::modellingNotes() +
           u"\n\nHow the volume is heard\n"
           "- The entry's volume digit d (0 to 9) plays at the gain d/9 of the file's own level, a straight "
           "line: 9 as recorded, 0 silent, 7 at 78 %. A fade lowers it to silence in a straight line.\n"
           "- The computer's own volume setting still applies on top."_s;
}

void frmRehearse::buildControls() {
    cboSelector = named<QComboBox>(this, "cboSelector");
    // The selector offers exactly the numbers that card::selectorNumbers returns. rehearse falls
    // back to the first of them for any other number.
    cboSelector->addItems(card::selectorNumbers());
    cboSelector->setToolTip(u"The player's playlist selector: choosing a number starts that playlist"_s);
    auto* selectorLabel = new QLabel(u"&Playlist:"_s, this);
    selectorLabel->setBuddy(cboSelector);
    lblStatusLamp = ui::plainLabel(this, "lblStatusLamp", {});
    lblStatusLamp->setToolTip(u"The player's status lamp"_s);
    lblState = ui::plainLabel(this, "lblState", {});
    lblSource = ui::plainLabel(this, "lblSource", {});
    lblSource->setWordWrap(true);
    chkRehearseEdits = named<QCheckBox>(this, "chkRehearseEdits", u"Rehearse the unsaved edits"_s);
    chkRehearseEdits->setToolTip(
        u"Rehearse the playlist as the main window shows it, not as saved on the card"_s);
    // Stays disabled until cmdReset_Click finds unsaved edits of the selected number. Its checked
    // state is kept while disabled but only counts when it is enabled.
    chkRehearseEdits->setEnabled(false);
    lblVolume = ui::plainLabel(this, "lblVolume", {});

    auto* lamps = new QGroupBox(u"Outputs"_s, this);
    auto* lampColumn = new QVBoxLayout(lamps);
    auto* lampRow = new QHBoxLayout;
    lampColumn->addLayout(lampRow);
    // One label per output, as many as lblLamp holds. Object names count from 1 so they match the
    // numbers shown on the lamps.
    for (int i = 0; i < int(lblLamp.size()); ++i) {
        lblLamp[i] = ui::plainLabel(lamps, u"lblLamp_%1"_s.arg(i + 1), {});
        lblLamp[i]->setAlignment(Qt::AlignCenter);
        lblLamp[i]->setMinimumWidth(56);
        lampRow->addWidget(lblLamp[i]);
    }
    // The guesses the lamps and the sound rest on, where they are seen, not only behind a button.
    lblAssumptions = ui::plainLabel(lamps, "lblAssumptions", assumptionsText());
    lblAssumptions->setWordWrap(true);
    lampColumn->addWidget(lblAssumptions);

    lblEntry = ui::plainLabel(this, "lblEntry", {});
    lblTime = ui::plainLabel(this, "lblTime", {});
    picRehearsalTimeline = new RehearsalTimeline(this);

    cmdRemotePrevious = button(this, "cmdRemotePrevious", u"|<< Previous"_s, u"The remote's cue previous"_s,
                               QKeySequence(Qt::Key_Left));
    cmdRemotePause = button(this, "cmdRemotePause", u"Pause/Resume"_s, u"The remote's pause/resume"_s,
                            QKeySequence(Qt::Key_Space));
    cmdRemoteNext =
        button(this, "cmdRemoteNext", u"Next >>|"_s, u"The remote's cue next"_s, QKeySequence(Qt::Key_Right));
    cmdRemoteUp =
        button(this, "cmdRemoteUp", u"Volume +"_s, u"The remote's volume up"_s, QKeySequence(Qt::Key_Up));
    cmdRemoteDown = button(this, "cmdRemoteDown", u"Volume -"_s, u"The remote's volume down"_s,
                           QKeySequence(Qt::Key_Down));
    cmdFootPause =
        button(this, "cmdFootPause", u"Foot Pause"_s,
               u"The foot trigger: pause/resume, as the remote's button"_s, QKeySequence(Qt::Key_F));
    cmdReset =
        button(this, "cmdReset", u"&Reset"_s, u"Read the playlist again and start from its beginning"_s);
    cmdJumpNext = button(this, "cmdJumpNext", u"&Jump to Next Event"_s,
                         u"Go to two seconds before the next event, sound and lamps alike"_s);
    cmdModelNotes = button(this, "cmdModelNotes", u"How It &Models the Device"_s,
                           u"Show or hide how this rehearsal models the device"_s);
    // Checkable, so its toggled signal can drive the notes pane's visibility directly (see the
    // connection below). Unchecked at start matches the pane starting hidden.
    cmdModelNotes->setCheckable(true);
    cmdHelp = button(this, "cmdHelp", u"&Help"_s, u"The rehearsal's help page"_s, QKeySequence(Qt::Key_F1));
    txtModelNotes = named<QPlainTextEdit>(this, "txtModelNotes");
    txtModelNotes->setReadOnly(true);
    txtModelNotes->setPlainText(notesText());
    txtModelNotes->setVisible(false);

    lstEvents = ui::listBox(this, "lstEvents");
    lstEvents->setToolTip(u"What happened: run time in seconds, the entry's row, the event"_s);
    cmdSaveLog = button(this, "cmdSaveLog", u"&Save Log..."_s, u"Save the events to a text file"_s);

    auto* top = new QHBoxLayout;
    top->addWidget(selectorLabel);
    top->addWidget(cboSelector);
    top->addSpacing(12);
    top->addWidget(lblStatusLamp);
    top->addWidget(lblState, 1);
    top->addWidget(lblVolume);

    auto* source = new QHBoxLayout;
    source->addWidget(lblSource, 1);
    source->addWidget(chkRehearseEdits);

    auto* entry = new QHBoxLayout;
    entry->addWidget(lblEntry, 1);
    entry->addWidget(lblTime);

    auto* remote = new QHBoxLayout;
    for (QPushButton* b : {cmdRemotePrevious, cmdRemotePause, cmdRemoteNext, cmdRemoteUp, cmdRemoteDown})
        remote->addWidget(b);
    remote->addSpacing(12);
    remote->addWidget(cmdFootPause);

    auto* tools = new QHBoxLayout;
    for (QPushButton* b : {cmdReset, cmdJumpNext, cmdModelNotes, cmdHelp})
        tools->addWidget(b);
    tools->addStretch(1);

    auto* log = new QHBoxLayout;
    log->addStretch(1);
    log->addWidget(cmdSaveLog);

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(source);
    all->addWidget(lamps);
    all->addLayout(entry);
    all->addWidget(picRehearsalTimeline);
    all->addLayout(remote);
    all->addLayout(tools);
    all->addWidget(txtModelNotes);
    all->addWidget(lstEvents, 1);
    all->addLayout(log);

    // Each remote button just forwards one Button to the run. The on-screen Pause/Resume and the
    // foot trigger both send Button::Pause, so the run cannot tell them apart.
    const auto remoteButton = [this](QPushButton* b, Button which) {
        connect(b, &QPushButton::clicked, this, [this, which] { m_run->press(which); });
    };
    remoteButton(cmdRemotePause, Button::Pause);
    remoteButton(cmdFootPause, Button::Pause);
    remoteButton(cmdRemoteNext, Button::Next);
    remoteButton(cmdRemotePrevious, Button::Previous);
    remoteButton(cmdRemoteUp, Button::VolumeUp);
    remoteButton(cmdRemoteDown, Button::VolumeDown);
    connect(cmdReset, &QPushButton::clicked, this, &frmRehearse::cmdReset_Click);
    // Choosing another playlist, or switching between the card's version and the edits, restarts
    // the run from scratch just as Reset does. activated fires only on user choice, not on
    // setCurrentIndex.
    connect(cboSelector, &QComboBox::activated, this, &frmRehearse::cmdReset_Click);
    connect(chkRehearseEdits, &QCheckBox::toggled, this, &frmRehearse::cmdReset_Click);
    connect(cmdJumpNext, &QPushButton::clicked, this, [this] { m_run->jumpToNextEvent(); });
    connect(cmdModelNotes, &QPushButton::toggled, txtModelNotes, &QWidget::setVisible);
    connect(cmdHelp, &QPushButton::clicked, this, &frmRehearse::helpRequested);
    connect(cmdSaveLog, &QPushButton::clicked, this, &frmRehearse::cmdSaveLog_Click);
    // Lets eventFilter see the selector's keys before the combo box uses Esc itself.
    cboSelector->installEventFilter(this);
    // Paints the window once before any run has been started, so the lamps and labels are not left
    // blank and the run buttons start disabled when there is no engine.
    showState();
}

// Calling this again, even while the window is already open, restarts the run on the given number.
void frmRehearse::rehearse(const QString& number) {
    const qsizetype at = card::selectorNumbers().indexOf(number);
    // setCurrentIndex does not emit activated, so the restart below has to be called directly.
    cboSelector->setCurrentIndex(at < 0 ? 0 : int(at));
    show();
    raise();
    activateWindow();
    cmdReset_Click();
}

// The old run is stopped and the log cleared before reading, so events from two runs never mix in
// one log.
void frmRehearse::cmdReset_Click() {
    m_run->stop();
    lstEvents->clear();
    // -1 never equals a current row, so the next showState always refreshes the entry label and
    // timeline.
    m_shownRow = -1;
    const QString root = m_cardRoot ? m_cardRoot() : QString();
    const QString number = cboSelector->currentText();
    const std::optional<Edits> edits = m_edits ? m_edits() : std::nullopt;
    // The edits count only when they belong to the selected number. For example, with edits to
    // playlist 3 and the selector on 5, playlist 5 is read from the card and the checkbox is
    // disabled.
    const bool edited = edits && edits->number == number;
    chkRehearseEdits->setEnabled(edited);
    const bool useEdits = edited && chkRehearseEdits->isChecked();
    lblSource->setText(useEdits
                           ? u"Rehearsing the unsaved edits of playlist %1 in the main window."_s.arg(number)
                       : edited ? u"Rehearsing playlist %1 as saved on the card; the main window has unsaved "
                                  u"edits of it."_s.arg(number)
                                : u"Rehearsing playlist %1 as saved on the card."_s.arg(number));
    card::CardResult<rehearsal::Input> input;
    {
        // The busy cursor lasts only while the input is read and its track lengths are counted
        // through m_lengthOf, because the block ends right after.
        ui::BusyCursor busy; // the tracks' lengths are counted here
        input = useEdits ? rehearsal::playlistInput(root, number, edits->advStrings, m_lengthOf)
                         : rehearsal::readCardInput(root, number, m_lengthOf);
    }
    // On failure no run is started. The run is cleared first so the window stops showing the
    // previous playlist's state behind the error message.
    if (!input.ok()) {
        m_run->clear();
        ui::critical(this, u"The playlist cannot be rehearsed: "_s + input.error->text());
        return;
    }
    m_run->start(root, std::move(input.value));
}

// The list shows each event with tabs turned into four spaces for readability. The untouched
// tab-separated text is kept under Qt::UserRole, which is what cmdSaveLog_Click writes out.
void frmRehearse::appendEvents(const QList<rehearsal::Event>& events) {
    for (const rehearsal::Event& event : events) {
        auto* item = new QListWidgetItem(rehearsal::formatEvent(event).replace(u'\t', u"    "_s));
        item->setData(Qt::UserRole, rehearsal::formatEvent(event));
        lstEvents->addItem(item);
    }
    lstEvents->scrollToBottom();
}

// Rows count from 1. Row 0, a row past the last entry, or no engine all show "No entry" and clear
// the timeline. The row is still recorded, so showState does not ask for it again.
void frmRehearse::showEntry(int row) {
    m_shownRow = row;
    const rehearsal::Rehearsal* engine = m_run->engine();
    if (!engine || row < 1 || row > engine->input().entries.size()) {
        setTextIfChanged(lblEntry, u"No entry"_s);
        picRehearsalTimeline->clearEntry();
        return;
    }
    const rehearsal::Entry& entry = engine->input().entries.at(row - 1);
    setTextIfChanged(lblEntry, u"%1. %2"_s.arg(row).arg(entry.name));
    picRehearsalTimeline->setEntry(entry.lengthMs, entry.commands);
}

// Lamp i shows output i of the engine. Without an engine every output is off, the status lamp is
// Normal, and all controls that need a run are disabled, including saving the log.
void frmRehearse::showState() {
    const rehearsal::Rehearsal* engine = m_run->engine();
    for (int i = 0; i < int(lblLamp.size()); ++i) {
        const bool on = engine && engine->outputs()[size_t(i)];
        setLampLook(lblLamp[i], u"%1 %2"_s.arg(i + 1).arg(on ? u"On"_s : u"Off"_s), on, "#ffc000");
    }
    const bool error = engine && engine->lamp() == rehearsal::Lamp::Error;
    setLampLook(lblStatusLamp, error ? u"Lamp: Error"_s : u"Lamp: Normal"_s, error, "#ff5050");
    for (QPushButton* b : {cmdRemotePause, cmdRemoteNext, cmdRemotePrevious, cmdRemoteUp, cmdRemoteDown,
                           cmdFootPause, cmdJumpNext, cmdSaveLog})
        b->setEnabled(engine != nullptr);
    if (!engine) {
        setTextIfChanged(lblState, u"Not running"_s);
        setTextIfChanged(lblVolume, {});
        setTextIfChanged(lblTime, {});
        showEntry(0);
        return;
    }
    // A run stopped because another player took the audio reports that fact in place of the
    // engine's own state.
    QString state =
        m_run->isStoppedByOther() ? u"Stopped: another player took the audio"_s : stateText(engine->state());
    // The silent note is added only when the row that could not be played is the current row and
    // it is Playing or Fading. A paused or cued silent row shows just its state.
    if (!m_run->isStoppedByOther() && m_run->silentRow() != 0 && m_run->silentRow() == engine->currentRow() &&
        (engine->state() == State::Playing || engine->state() == State::Fading))
        state += u" (silent: the file cannot be played)"_s;
    setTextIfChanged(lblState, state);
    setTextIfChanged(lblVolume, u"Volume %1"_s.arg(engine->volume()));
    // The entry and timeline are rebuilt only when the row changes. Otherwise each tick only moves
    // the timeline's position.
    if (engine->currentRow() != m_shownRow)
        showEntry(engine->currentRow());
    setTextIfChanged(lblTime, u"%1 in the entry, %2 in the run"_s.arg(clockText(engine->positionMs()),
                                                                      clockText(engine->nowMs())));
    picRehearsalTimeline->setPositionMs(engine->positionMs());
}

// The suggested file name carries the selected number, for example "rehearsal-4.txt". An empty
// path means the dialog was cancelled and nothing is written.
void frmRehearse::cmdSaveLog_Click() {
    const QString path = QFileDialog::getSaveFileName(this, u"Save Log"_s,
                                                      u"rehearsal-%1.txt"_s.arg(cboSelector->currentText()),
                                                      u"Text files (*.txt);;All files (*)"_s);
    if (path.isEmpty())
        return;
    // Each event is written as its original tab-separated text in UTF-8, one line each, ending
    // with a newline.
    QByteArray bytes;
    for (int i = 0; i < lstEvents->count(); ++i)
        bytes += lstEvents->item(i)->data(Qt::UserRole).toString().toUtf8() + '\n';
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves any existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        ui::critical(this, u"The log could not be saved: "_s + file.errorString());
}

// Esc that reaches the window closes it, and closeEvent then stops the run. Any other key gets the
// normal handling.
void frmRehearse::keyPressEvent(QKeyEvent* event) {
    // As a dialog does: Esc that no control took closes the window.
    if (isEscape(event)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returning true consumes the Esc, so the combo box never sees it.
bool frmRehearse::eventFilter(QObject* watched, QEvent* event) {
    // The selector would take Esc as the start of a search among its items.
    if (watched == cboSelector && event->type() == QEvent::KeyPress &&
        isEscape(static_cast<QKeyEvent*>(event))) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Stopping here means the sound does not go on once the window is gone from the screen.
void frmRehearse::closeEvent(QCloseEvent* event) {
    m_run->stop();
    QWidget::closeEvent(event);
}
