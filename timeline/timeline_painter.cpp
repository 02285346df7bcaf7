#include "timeline/timeline_painter.h"

#include <QPainter>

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
        QList<QLine> columns; // drawn in one call: a printer's engine takes each call on its own
        columns.reserve(r.width());
        for (int x = r.left(); x <= r.right(); ++x) {
            const qsizetype from = qsizetype(secondsAt(area, model, x) * perSecond);
            const qsizetype to = std::max(from + 1, qsizetype(secondsAt(area, model, x + 1) * perSecond));
            quint8 peak = 0;
            for (qsizetype i = std::max<qsizetype>(0, from); i < std::min(to, env.size()); ++i)
                peak = std::max(peak, env[i]);
            const int h = peak * (kWaveHeight / 2 - 1) / 255;
            if (h > 0)
                columns.append(QLine(x, mid - h, x, mid + h));
        }
        p.drawLines(columns);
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
        p.drawText(QRect(area.left(), row.top() - 1, kLabelWidth - 4, kLaneHeight + 1),
                   Qt::AlignRight | Qt::AlignVCenter,
                   lane < card::kOutputs ? QString::number(lane + 1) : u"ALL"_s);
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
