/*
 * Adds a strip to the advanced settings window: the track's length, a timeline of its envelope and
 * the times in the boxes, and buttons to play, stop and stamp. It finds the track file from the
 * window's name label and the session's card root, looks up its measurement through the session's
 * scanner, and redraws when a scan arrives. Every time box is watched: an edit refreshes the
 * timeline and frames a time at or past the end in red, and a change of focus remembers the box
 * for Stamp. Playback goes through a claim on the shared player and acts only while the player has
 * this panel's file open.
 */
#include "advanced/timeline_panel.h"

#include "advanced/frmAdv.h"
#include "advanced/timeline_widget.h"
#include "card/card_files.h"
#include "preview/MP3Player.h"
#include "preview/player.h"
#include "preview/track_scanner.h"
#include "session/card_session.h"
#include "session/track_settings_model.h"
#include "ui/message_box.h"
#include "ui/widget_kit.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// Dynamic property names set on each box: whether it is marked as past the end, and the tooltip it
// had before marking, which comes back when the mark goes.
const char kPastEnd[] = "pastEnd";
const char kPlainToolTip[] = "plainToolTip";

// Lowercases the first character so that a scan's reason reads mid-sentence after "Length unknown:
// "; empty text stays empty.
QString lowerFirst(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

} // namespace

// The window must already have its controls and layout: the panel appends itself to the window's
// box layout, takes its width from Frame2 and reads every time box through the window's accessors.
TimelinePanel::TimelinePanel(frmAdv& adv) : QWidget(&adv), m_adv(adv) {
    setObjectName(u"timelinePanel"_s);
    m_scanner = adv.session().scanner();
    connect(m_scanner, &media::TrackScanner::scanned, this, &TimelinePanel::scanned);

    lblTrackLength = ui::plainLabel(this, u"lblTrackLength"_s, QString());
    picTimeline = ui::named<TimelineWidget>(this, u"picTimeline"_s);
    cmdAdvPlay = ui::button(this, u"cmdAdvPlay"_s, u"Play"_s, u"Play the track from the playhead"_s,
                            QKeySequence(Qt::CTRL | Qt::Key_Space));
    cmdAdvStop = ui::button(this, u"cmdAdvStop"_s, u"Stop"_s, u"Stop the track"_s,
                            QKeySequence(Qt::CTRL | Qt::Key_Period));
    cmdStamp = ui::button(this, u"cmdStamp"_s, u"Stamp"_s,
                          u"Write the playhead's second into the time box last focused"_s,
                          QKeySequence(Qt::CTRL | Qt::Key_T));

    auto* row = new QHBoxLayout;
    row->addWidget(lblTrackLength, 1);
    row->addWidget(cmdAdvPlay);
    row->addWidget(cmdAdvStop);
    row->addWidget(cmdStamp);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->addLayout(row);
    column->addWidget(picTimeline);
    if (auto* page = qobject_cast<QBoxLayout*>(adv.layout()))
        page->addWidget(this);
    // As wide as the grid of output boxes above it.
    picTimeline->setMinimumWidth(adv.Frame2->sizeHint().width());

    // The boxes are collected in slot order: the pauses, then each output in turn, then the
    // all-outputs row.
    for (int i = 0; i < card::kSlots; ++i)
        m_boxes << adv.pauseBox(i);
    for (int d = 1; d <= card::kOutputs; ++d)
        for (int i = 0; i < card::kSlots; ++i)
            m_boxes << adv.outputBox(d, i);
    for (int i = 0; i < card::kSlots; ++i)
        m_boxes << adv.allOutputsBox(i);
    for (QLineEdit* box : m_boxes) {
        // Every box starts unmarked with its own tooltip saved, so markPastEnd's skip-if-unchanged
        // test first acts only once a box is past the end.
        box->setProperty(kPastEnd, false);
        box->setProperty(kPlainToolTip, box->toolTip());
        // The red frame must not make the box taller than its neighbours.
        box->setFixedHeight(box->sizeHint().height());
        box->installEventFilter(this);
        // An edit re-marks only its own box but redraws the whole timeline from the window's
        // current settings.
        connect(box, &QLineEdit::textChanged, this, [this, box] {
            markPastEnd(box);
            timesChanged();
        });
    }

    if (media::Player* player = adv.player()) {
        m_claim = new media::Claim(*player, this);
        // The playhead moves with the sound: the player tells only while it plays.
        connect(player, &media::Player::positionChanged, this, &TimelinePanel::frame);
    }
    connect(picTimeline, &TimelineWidget::seekRequested, this, &TimelinePanel::play);
    connect(cmdAdvPlay, &QPushButton::clicked, this, [this] {
        // A playhead of -1 (none set) or one at or past a known length starts from 0; for example,
        // with a length of 180000 ms and the playhead at 180000, playback starts from 0.
        const qint64 at = picTimeline->playhead();
        play(at < 0 || (m_model.lengthMs > 0 && at >= m_model.lengthMs) ? 0 : at); // at the end: again
    });
    connect(cmdAdvStop, &QPushButton::clicked, this, &TimelinePanel::stop);
    connect(cmdStamp, &QPushButton::clicked, this, &TimelinePanel::stamp);
    connect(&adv, &frmAdv::closing, this, &TimelinePanel::stop);
    cmdAdvPlay->setEnabled(false); // until the window is given its track
}

// Stops playback only if the player still has this panel's file, so the sound does not outlast the
// panel.
TimelinePanel::~TimelinePanel() {
    stop();
}

// Only a plain name resolved under a non-empty card root gives a path. Otherwise the label says
// why the length is unknown, and Play stays disabled.
void TimelinePanel::showTrack() {
    const QString name = m_adv.lblName->text();
    const QString root = m_adv.session().root();
    const auto onCard =
        card::isPlainName(name) && !root.isEmpty() ? card::resolveFile(root, name) : std::optional<QString>();
    const QString path = onCard.value_or(QString());
    // A different file stops playback and clears the playhead; the same file keeps both, so
    // preparing the window again does not interrupt listening.
    if (path != m_path) {
        stop();
        picTimeline->setPlayhead(-1);
    }
    m_path = path;
    // Length and envelope are reset before any lookup, so a previous track's measurement never
    // marks boxes.
    m_model.lengthMs = -1;
    m_model.envelope.clear();
    cmdAdvPlay->setEnabled(!m_path.isEmpty());
    if (m_path.isEmpty()) {
        lblTrackLength->setText(name.isEmpty() || !card::isPlainName(name)
                                    ? u"Length unknown: no track file"_s
                                    : u"Length unknown: the card has no file \"%1\""_s.arg(name));
    } else if (const auto full = m_scanner->lookup(m_path, media::ScanMode::WithLoudness)) {
        applyScan(*full);
    } else {
        if (const auto envelope = m_scanner->lookup(m_path, media::ScanMode::WithEnvelope))
            applyScan(*envelope);
        else if (const auto length = m_scanner->lookup(m_path, media::ScanMode::LengthOnly))
            applyScan(*length);
        else
            lblTrackLength->setText(u"Length: measuring…"_s);
        m_scanner->request(m_path, media::ScanMode::WithLoudness);
    }
    timesChanged();
    for (QLineEdit* box : m_boxes)
        markPastEnd(box);
}

// Ignores cancelled scans and scans of another file; paths are compared by their cache key rather
// than as raw text.
void TimelinePanel::scanned(const QString& path, const media::TrackScan& scan) {
    if (m_path.isEmpty() || scan.cancelled ||
        media::TrackScanCache::keyOf(path) != media::TrackScanCache::keyOf(m_path))
        return;
    applyScan(scan);
    timesChanged();
    for (QLineEdit* box : m_boxes)
        markPastEnd(box);
}

void TimelinePanel::applyScan(const media::TrackScan& scan) {
    // A failed scan leaves the length at -1.
    if (!scan.ok()) {
        m_model.lengthMs = -1;
        m_model.envelope.clear();
        lblTrackLength->setText(u"Length unknown: "_s + lowerFirst(scan.reason));
        return;
    }
    m_model.lengthMs = scan.durationMs();
    m_model.envelope = scan.envelope;
    m_model.envelopeRate = media::EnvelopeRate;
    const QString loudness = media::loudnessText(scan.loudness);
    lblTrackLength->setText(timeline::lengthText(m_model.lengthMs) +
                            (scan.truncated ? u" (the file is cut short)"_s : QString()) +
                            (loudness.isEmpty() ? QString() : u" · "_s + loudness));
}

// The times come from the window's settings rather than from the edited box, so the timeline
// matches every box at once.
void TimelinePanel::timesChanged() {
    m_model.setTimes(m_adv.settings());
    picTimeline->setModel(m_model);
}

void TimelinePanel::markPastEnd(QLineEdit* box) {
    const bool past = timeline::isPastEnd(box->text(), m_model.lengthMs);
    // When the mark is unchanged, the box's style and tooltip are left alone.
    if (box->property(kPastEnd).toBool() == past)
        return;
    box->setProperty(kPastEnd, past);
    const QString plain = box->property(kPlainToolTip).toString();
    if (past) {
        box->setStyleSheet(u"QLineEdit { border: 2px solid #d00000; }"_s);
        box->setToolTip(u"%1\nThis time is at or after the end of the track (%2)."_s.arg(
            plain, timeline::lengthText(m_model.lengthMs)));
    } else {
        box->setStyleSheet(QString());
        box->setToolTip(plain);
    }
}

// Watches the boxes only for focus. Focus in remembers the box for Stamp; focus out rewrites a
// time as seconds whenever minutesToSeconds returns a value for it. Every event is passed on to
// the base class.
bool TimelinePanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusIn && type != QEvent::FocusOut)
        return QWidget::eventFilter(watched, event);
    // Only then a box: other events also come while a box is being taken down.
    if (auto* box = qobject_cast<QLineEdit*>(watched)) {
        if (type == QEvent::FocusIn)
            m_lastBox = box;
        else if (const auto seconds = timeline::minutesToSeconds(box->text()))
            box->setText(*seconds);
    }
    return QWidget::eventFilter(watched, event);
}

// Requires a claim, a resolved file and an open claim, and the player's open file must be the same
// file as m_path, compared through QFileInfo rather than as text.
bool TimelinePanel::playsOurs() const {
    return m_claim && !m_path.isEmpty() && m_claim->isOpen() &&
           QFileInfo(m_claim->player()->openFile()) == QFileInfo(m_path);
}

// Opens this panel's file on the player first when it is not already open there; on a refusal, a
// note or an error box is shown and nothing plays.
void TimelinePanel::play(qint64 fromMs) {
    if (m_path.isEmpty() || !m_claim)
        return;
    if (!playsOurs()) {
        // One file at a time: whatever the preview played stops.
        if (const auto refusal = media::playFile(*m_claim, m_path)) {
            if (refusal->box == media::PlayRefusal::Note)
                ui::note(window(), refusal->text);
            else
                ui::critical(window(), refusal->text, {.maxLength = ui::kShortTextLength});
            return;
        }
    }
    // A start at 0 while the file already plays does not restart it; a later start, or a player
    // that is not playing, plays from fromMs.
    if (fromMs > 0 || !m_claim->isPlaying())
        m_claim->playFrom(fromMs);
    picTimeline->setPlayhead(fromMs);
}

// Follows the player's position only for this panel's file, so playback of another file never
// moves the playhead.
void TimelinePanel::frame(qint64 ms) {
    if (playsOurs())
        picTimeline->setPlayhead(ms);
}

// Leaves the playhead where the sound stopped, then releases the claim; does nothing when the
// player holds another file.
void TimelinePanel::stop() {
    if (!playsOurs())
        return;
    picTimeline->setPlayhead(m_claim->positionMs());
    m_claim->release();
}

// The focused box comes first; when none has focus, the last box that had focus is used, or null
// if none ever had it.
QLineEdit* TimelinePanel::targetBox() const {
    for (QLineEdit* box : m_boxes)
        if (box->hasFocus())
            return box;
    return m_lastBox;
}

// Stamps whole seconds through the model; for example, a position of 83750 ms stamps "83". Nothing
// happens with no playhead (-1), with no box, or with a box the window gives no slot for.
void TimelinePanel::stamp() {
    const qint64 at = playsOurs() ? m_claim->positionMs() : picTimeline->playhead();
    QLineEdit* box = targetBox();
    if (at < 0 || !box)
        return;
    if (const auto slot = m_adv.slotOf(box))
        m_adv.model()->stamp(*slot, QString::number(at / 1000));
}
