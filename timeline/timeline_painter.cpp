#include "timeline/timeline_painter.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace timeline {

namespace {

constexpr int kLabelWidth = 30;
constexpr int kWaveHeight = 40;
constexpr int kLaneHeight = 10;
constexpr int kMargin = 2;

const QColor kWave(0x50, 0x70, 0xA0);
const QColor kBar(0x00, 0x80, 0x00);
const QColor kPause(0xC0, 0x60, 0x00);

// The lane labels laid out once per font: a printed sheet draws them for every entry.
const std::array<QStaticText, kLanes>& laneLabels(const QFont& font) {
    static thread_local QFont laidOutFor;
    static thread_local std::array<QStaticText, kLanes> labels;
    if (labels[0].text().isEmpty() || !(laidOutFor == font) ||
        laidOutFor.resolveMask() != font.resolveMask()) {
        laidOutFor = font;
        for (int lane = 0; lane < kLanes; ++lane) {
            labels[lane].setText(lane < card::kOutputs ? QString::number(lane + 1) : u"ALL"_s);
            labels[lane].setTextFormat(Qt::PlainText);
            labels[lane].prepare(QTransform(), font);
        }
    }
    return labels;
}

// The area the columns' lines cover (each a unit wide, with square ends), as one outline with a
// corner only where the height changes: a printer's engine writes and compresses every point.
QPainterPath waveOutline(const QList<int>& heights, int left, int mid) {
    QPainterPath path;
    const qsizetype n = heights.size();
    for (qsizetype a = 0; a < n;) {
        if (heights[a] <= 0) {
            ++a;
            continue;
        }
        qsizetype b = a;
        while (b + 1 < n && heights[b + 1] > 0)
            ++b;
        // The top edge left to right, then the bottom edge back.
        auto edge = [&](int sign) {
            QList<QPointF> points;
            for (qsizetype c = a; c <= b; ++c) {
                if (c == a || heights[c] != heights[c - 1]) {
                    const double x = left + c - 0.5;
                    if (c != a)
                        points.append(QPointF(x, mid + sign * (heights[c - 1] + 0.5)));
                    points.append(QPointF(x, mid + sign * (heights[c] + 0.5)));
                }
            }
            points.append(QPointF(left + b + 0.5, mid + sign * (heights[b] + 0.5)));
            return points;
        };
        const QList<QPointF> top = edge(-1);
        const QList<QPointF> bottom = edge(1);
        path.moveTo(top.first());
        for (qsizetype i = 1; i < top.size(); ++i)
            path.lineTo(top[i]);
        for (qsizetype i = bottom.size() - 1; i >= 0; --i)
            path.lineTo(bottom[i]);
        path.closeSubpath();
        a = b + 1;
    }
    return path;
}

} // namespace

QSize stripSize() {
    return {400, kWaveHeight + kLanes * kLaneHeight + 3 * kMargin};
}

QRect plotRect(const QRect& area) {
    return area.adjusted(kLabelWidth, kMargin, -kMargin, -kMargin);
}

int xOf(const QRect& area, const Model& model, double seconds) {
    const QRect r = plotRect(area);
    const double span = model.spanSeconds();
    return r.left() + int(std::clamp(seconds / span, 0.0, 1.0) * (r.width() - 1) + 0.5);
}

double secondsAt(const QRect& area, const Model& model, int x) {
    const QRect r = plotRect(area);
    return std::clamp(double(x - r.left()) / std::max(1, r.width() - 1), 0.0, 1.0) * model.spanSeconds();
}

void paintStrip(QPainter& p, const QRect& area, const Model& model, const QPalette& palette,
                const QFont& font) {
    p.save();
    p.fillRect(area, palette.color(QPalette::Base));
    const QRect r = plotRect(area);
    const double span = model.spanSeconds();

    // Waveform: the loudest peak of each column, mirrored around the middle line.
    const int mid = r.top() + kWaveHeight / 2;
    p.setPen(palette.color(QPalette::Mid));
    p.drawLine(r.left(), mid, r.right(), mid);
    const QList<quint8>& env = model.envelope;
    if (!env.isEmpty() && model.lengthMs > 0) {
        p.setPen(kWave);
        const double perSecond = model.envelopeRate;
        QList<int> heights;
        heights.reserve(r.width());
        for (int x = r.left(); x <= r.right(); ++x) {
            const qsizetype from = qsizetype(secondsAt(area, model, x) * perSecond);
            const qsizetype to = std::max(from + 1, qsizetype(secondsAt(area, model, x + 1) * perSecond));
            quint8 peak = 0;
            for (qsizetype i = std::max<qsizetype>(0, from); i < std::min(to, env.size()); ++i)
                peak = std::max(peak, env[i]);
            heights.append(peak * (kWaveHeight / 2 - 1) / 255);
        }
        if (p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster) {
            QList<QLine> columns; // drawn in one call
            columns.reserve(r.width());
            for (qsizetype c = 0; c < heights.size(); ++c)
                if (heights[c] > 0)
                    columns.append(
                        QLine(r.left() + int(c), mid - heights[c], r.left() + int(c), mid + heights[c]));
            p.drawLines(columns);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(kWave);
            p.drawPath(waveOutline(heights, r.left(), mid));
            p.setBrush(Qt::NoBrush);
        }
    }

    // Lanes, each under its label.
    QFont small = font;
    small.setPixelSize(kLaneHeight - 1);
    p.setFont(small);
    const int lanesTop = r.top() + kWaveHeight + kMargin;
    for (int lane = 0; lane < kLanes; ++lane) {
        const QRect row(r.left(), lanesTop + lane * kLaneHeight, r.width(), kLaneHeight - 1);
        p.fillRect(row, palette.color(lane % 2 ? QPalette::AlternateBase : QPalette::Window));
        p.setPen(palette.color(QPalette::Text));
        const QStaticText& label = laneLabels(small)[lane];
        const QSizeF size = label.size();
        p.drawStaticText(QPointF(area.left() + kLabelWidth - 4 - size.width(),
                                 row.top() - 1 + (kLaneHeight + 1 - size.height()) / 2),
                         label);
        for (const Bar& bar : model.lanes[lane]) {
            const int x0 = xOf(area, model, bar.fromS);
            const int x1 = bar.open ? r.right() : xOf(area, model, bar.toS);
            p.fillRect(QRect(x0, row.top() + 1, std::max(2, x1 - x0), kLaneHeight - 3), kBar);
        }
    }

    // Pauses across the whole strip.
    p.setPen(QPen(kPause, 1, Qt::DashLine));
    for (double s : model.pauses) {
        if (s > span)
            continue;
        const int x = xOf(area, model, s);
        p.drawLine(x, r.top(), x, r.bottom());
        p.fillRect(QRect(x - 2, r.top(), 5, 4), kPause);
    }
    p.setPen(palette.color(QPalette::Mid));
    p.drawRect(area.adjusted(0, 0, -1, -1));
    p.restore();
}

} // namespace timeline
