#include "advanced/timeline_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLabelWidth = 30;
constexpr int kWaveHeight = 40;
constexpr int kLaneHeight = 10;
constexpr int kMargin = 2;
constexpr int kScaleHeight = 12; // the seconds scale under the lanes
constexpr int kScaleGap = 48;    // the least room between two labelled ticks

const QColor kWave(0x50, 0x70, 0xA0);
const QColor kBar(0x00, 0x80, 0x00);
const QColor kPause(0xC0, 0x60, 0x00);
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
    return {400, kWaveHeight + timeline::kLanes * kLaneHeight + 3 * kMargin + kScaleHeight};
}

void TimelineWidget::setModel(timeline::Model model) {
    m_model = std::move(model);
    m_background = QPixmap();
    update();
}

QRect TimelineWidget::plotRect() const {
    return rect().adjusted(kLabelWidth, kMargin, -kMargin, -kMargin - kScaleHeight);
}

int TimelineWidget::xOf(double seconds) const {
    const QRect r = plotRect();
    const double span = m_model.spanSeconds();
    return r.left() + int(std::clamp(seconds / span, 0.0, 1.0) * (r.width() - 1) + 0.5);
}

double TimelineWidget::secondsAt(int x) const {
    const QRect r = plotRect();
    return std::clamp(double(x - r.left()) / std::max(1, r.width() - 1), 0.0, 1.0) * m_model.spanSeconds();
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
    m_background.fill(palette().color(QPalette::Base));
    QPainter p(&m_background);
    const QRect r = plotRect();
    const double span = m_model.spanSeconds();

    // Waveform: the loudest peak of each column, mirrored around the middle line.
    const int mid = r.top() + kWaveHeight / 2;
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(r.left(), mid, r.right(), mid);
    const QList<quint8>& env = m_model.envelope;
    if (!env.isEmpty() && m_model.lengthMs > 0) {
        p.setPen(kWave);
        const double perSecond = m_model.envelopeRate;
        for (int x = r.left(); x <= r.right(); ++x) {
            const qsizetype from = qsizetype(secondsAt(x) * perSecond);
            const qsizetype to = std::max(from + 1, qsizetype(secondsAt(x + 1) * perSecond));
            quint8 peak = 0;
            for (qsizetype i = std::max<qsizetype>(0, from); i < std::min(to, env.size()); ++i)
                peak = std::max(peak, env[i]);
            const int h = peak * (kWaveHeight / 2 - 1) / 255;
            if (h > 0)
                p.drawLine(x, mid - h, x, mid + h);
        }
    }

    // Lanes, each under its label.
    QFont small = font();
    small.setPixelSize(kLaneHeight - 1);
    p.setFont(small);
    const int lanesTop = r.top() + kWaveHeight + kMargin;
    for (int lane = 0; lane < timeline::kLanes; ++lane) {
        const QRect row(r.left(), lanesTop + lane * kLaneHeight, r.width(), kLaneHeight - 1);
        p.fillRect(row, palette().color(lane % 2 ? QPalette::AlternateBase : QPalette::Window));
        p.setPen(palette().color(QPalette::Text));
        p.drawText(QRect(0, row.top() - 1, kLabelWidth - 4, kLaneHeight + 1),
                   Qt::AlignRight | Qt::AlignVCenter,
                   lane < card::kOutputs ? QString::number(lane + 1) : u"ALL"_s);
        for (const timeline::Bar& bar : m_model.lanes[lane]) {
            const int x0 = xOf(bar.fromS);
            const int x1 = bar.open ? r.right() : xOf(bar.toS);
            p.fillRect(QRect(x0, row.top() + 1, std::max(2, x1 - x0), kLaneHeight - 3), kBar);
        }
    }

    // Pauses across the whole strip.
    p.setPen(QPen(kPause, 1, Qt::DashLine));
    for (double s : m_model.pauses) {
        if (s > span)
            continue;
        const int x = xOf(s);
        p.drawLine(x, r.top(), x, r.bottom());
        p.fillRect(QRect(x - 2, r.top(), 5, 4), kPause);
    }
    drawScale(p, r);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TimelineWidget::drawScale(QPainter& p, const QRect& plot) {
    const double span = m_model.spanSeconds();
    const int step = timeline::scaleStep(span, plot.width(), kScaleGap);
    const int top = plot.bottom() + 1;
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
