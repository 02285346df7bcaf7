#include "advanced/timeline_widget.h"

#include "timeline/timeline_painter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QColor kPlayhead(0xD0, 0x00, 0x00);

} // namespace

TimelineWidget::TimelineWidget(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(u"The track: waveform, pauses (orange) and the outputs' on times (green). "
               u"Click to play from there; Left, Right and Home move the playhead"_s);
}

QSize TimelineWidget::sizeHint() const {
    return timeline::stripSize();
}

void TimelineWidget::setModel(timeline::Model model) {
    m_model = std::move(model);
    m_background = QPixmap();
    update();
}

int TimelineWidget::xOf(double seconds) const {
    return timeline::xOf(rect(), m_model, seconds);
}

double TimelineWidget::secondsAt(int x) const {
    return timeline::secondsAt(rect(), m_model, x);
}

QRect TimelineWidget::playheadRect(qint64 ms) const {
    if (ms < 0)
        return {};
    return QRect(xOf(ms / 1000.0) - 1, 0, 3, height());
}

void TimelineWidget::setPlayhead(qint64 ms) {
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
    m_background = QPixmap(size() * dpr);
    m_background.setDevicePixelRatio(dpr);
    QPainter p(&m_background);
    timeline::paintStrip(p, rect(), m_model, palette(), font());
}

void TimelineWidget::paintEvent(QPaintEvent* event) {
    if (m_background.isNull())
        drawBackground();
    QPainter p(this);
    const QRect dirty = event->rect();
    p.drawPixmap(dirty, m_background,
                 QRectF(dirty.topLeft() * m_background.devicePixelRatio(),
                        dirty.size() * m_background.devicePixelRatio()));
    if (m_playheadMs >= 0) {
        const int x = xOf(m_playheadMs / 1000.0);
        if (x >= dirty.left() - 1 && x <= dirty.right() + 1)
            p.fillRect(QRect(x - 1, 0, 2, height()), kPlayhead);
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void TimelineWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_model.lengthMs <= 0)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    emit seekRequested(qint64(secondsAt(event->position().toPoint().x()) * 1000));
}

void TimelineWidget::keyPressEvent(QKeyEvent* event) {
    if (m_model.lengthMs <= 0)
        return QWidget::keyPressEvent(event);
    const qint64 at = std::max<qint64>(0, m_playheadMs);
    switch (event->key()) {
    case Qt::Key_Left:
        emit seekRequested(std::max<qint64>(0, at - 1000));
        return;
    case Qt::Key_Right:
        emit seekRequested(std::min(m_model.lengthMs, at + 1000));
        return;
    case Qt::Key_Home:
        emit seekRequested(0);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
