/*
 * Draws the track strip and its seconds scale once into a cached pixmap, then paints each frame by
 * copying only the dirty part of that pixmap and adding the playhead and the focus frame on top.
 * setModel, resizes and palette or font changes drop the pixmap, so the next paint rebuilds it
 * through drawBackground and drawScale. The playhead is only a stored time, and setPlayhead
 * repaints just the columns around its old and new places. Clicks and the Left, Right and Home
 * keys do not move the playhead themselves; they emit seekRequested, with key steps kept within
 * the track.
 */
#include "advanced/timeline_widget.h"

#include "timeline/timeline_painter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QColor kPlayhead(0xD0, 0x00, 0x00);
// Keeps the "s" unit label of the scale in the same column as the strip's lane labels.
constexpr int kLabelWidth = 30;  // as the strip's lane labels
constexpr int kScaleHeight = 12; // the seconds scale under the strip
constexpr int kScaleGap = 48;    // the least room between two labelled ticks

} // namespace

TimelineWidget::TimelineWidget(QWidget* parent) : QWidget(parent) {
    // Strong focus lets a click or Tab give the strip the keyboard, so keyPressEvent receives the
    // arrow keys.
    setFocusPolicy(Qt::StrongFocus);
    // Opaque is sound because paintEvent covers every dirty pixel from the pixmap, which is filled
    // with the Base colour before anything is drawn on it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(u"The track: waveform, pauses (orange) and the outputs' on times (green). "
               u"Click to play from there; Left, Right and Home move the playhead"_s);
}

QSize TimelineWidget::sizeHint() const {
    return timeline::stripSize() + QSize(0, kScaleHeight);
}

QRect TimelineWidget::stripArea() const {
    // The strip takes the whole widget except the bottom kScaleHeight rows, which hold the seconds
    // scale.
    return rect().adjusted(0, 0, 0, -kScaleHeight);
}

void TimelineWidget::setModel(timeline::Model model) {
    m_model = std::move(model);
    m_background = QPixmap();
    update();
}

int TimelineWidget::xOf(double seconds) const {
    return timeline::xOf(stripArea(), m_model, seconds);
}

double TimelineWidget::secondsAt(int x) const {
    return timeline::secondsAt(stripArea(), m_model, x);
}

QRect TimelineWidget::playheadRect(qint64 ms) const {
    if (ms < 0)
        return {};
    // Three pixels wide, one either side of the two-pixel bar drawn in paintEvent, so a repaint
    // fully erases it; a negative time gives an empty rect, and uniting with it repaints only the
    // other column.
    return QRect(xOf(ms / 1000.0) - 1, 0, 3, height());
}

void TimelineWidget::setPlayhead(qint64 ms) {
    // The time is stored even when it maps to the same pixel; then before equals after and nothing
    // is repainted.
    if (ms == m_playheadMs)
        return;
    const QRect before = playheadRect(m_playheadMs);
    m_playheadMs = ms;
    const QRect after = playheadRect(ms);
    if (before != after)
        update(before.united(after));
}

void TimelineWidget::resizeEvent(QResizeEvent* event) {
    m_background = QPixmap();
    QWidget::resizeEvent(event);
}

void TimelineWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        m_background = QPixmap();
    QWidget::changeEvent(event);
}

void TimelineWidget::drawBackground() {
    const qreal dpr = devicePixelRatioF();
    // The pixmap has device pixels, e.g. a 400×60 widget at ratio 2 gives 800×120, so the strip
    // stays sharp on high-density screens.
    m_background = QPixmap(size() * dpr);
    m_background.setDevicePixelRatio(dpr);
    m_background.fill(palette().color(QPalette::Base));
    QPainter p(&m_background);
    timeline::paintStrip(p, stripArea(), m_model, palette(), font());
    drawScale(p, timeline::plotRect(stripArea()));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TimelineWidget::drawScale(QPainter& p, const QRect& plot) {
    const double span = m_model.spanSeconds();
    // Seconds between ticks, chosen from the span and plot width so that labelled ticks stand at
    // least kScaleGap pixels apart.
    const int step = timeline::scaleStep(span, plot.width(), kScaleGap);
    const int top = stripArea().bottom() + 1;
    QFont small = font();
    small.setPixelSize(kScaleHeight - 3);
    p.setFont(small);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRect(0, top, kLabelWidth - 4, kScaleHeight), Qt::AlignRight | Qt::AlignVCenter, u"s"_s);
    for (int s = 0; s <= span; s += step) {
        const int x = xOf(s);
        p.drawLine(x, top, x, top + 2);
        const QString label = QString::number(s);
        const int w = p.fontMetrics().horizontalAdvance(label);
        // The first label starts at its tick, the others centre on theirs; none runs off the strip.
        const int left = s == 0 ? x : std::min(x - w / 2, plot.right() - w);
        p.drawText(QRect(left, top + 1, w + 1, kScaleHeight - 1), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
}

void TimelineWidget::paintEvent(QPaintEvent* event) {
    if (m_background.isNull())
        drawBackground();
    QPainter p(this);
    const QRect dirty = event->rect();
    // The source rect is scaled by the pixel ratio because the pixmap counts device pixels, while
    // the dirty rect counts widget pixels.
    p.drawPixmap(dirty, m_background,
                 QRectF(dirty.topLeft() * m_background.devicePixelRatio(),
                        dirty.size() * m_background.devicePixelRatio()));
    if (m_playheadMs >= 0) {
        const int x = xOf(m_playheadMs / 1000.0);
        // Drawn only where its column meets the dirty area, which setPlayhead makes one pixel
        // wider on each side.
        if (x >= dirty.left() - 1 && x <= dirty.right() + 1)
            p.fillRect(QRect(x - 1, 0, 2, height()), kPlayhead);
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void TimelineWidget::mousePressEvent(QMouseEvent* event) {
    // With no track length there is no time to seek to, so the press goes to the base class.
    if (event->button() != Qt::LeftButton || m_model.lengthMs <= 0)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    emit seekRequested(qint64(secondsAt(event->position().toPoint().x()) * 1000));
}

void TimelineWidget::keyPressEvent(QKeyEvent* event) {
    if (m_model.lengthMs <= 0)
        return QWidget::keyPressEvent(event);
    // With no playhead (-1) the steps count from the start, e.g. Right then seeks to 1000.
    const qint64 at = std::max<qint64>(0, m_playheadMs);
    switch (event->key()) {
    case Qt::Key_Left:
        emit seekRequested(std::max<qint64>(0, at - 1000));
        return;
    case Qt::Key_Right:
        // E.g. a 3000 ms track with the playhead at 2500 seeks to 3000, not 3500.
        emit seekRequested(std::min(m_model.lengthMs, at + 1000));
        return;
    case Qt::Key_Home:
        emit seekRequested(0);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
