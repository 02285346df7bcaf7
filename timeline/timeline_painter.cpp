#include "timeline/timeline_painter.h"

#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QStaticText>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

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
struct LaneLabels {
    std::array<QStaticText, kLanes> texts;
    // All of them as glyph runs placed from the strip's top left, one run per font: other engines
    // lay a static text out again at every call, and a vector engine writes its state around
    // every run it is given.
    QList<QGlyphRun> placed;
};

// Where a label's text box starts, from the strip's top left.
QPointF labelOffset(const QStaticText& label, int lane) {
    const QSizeF size = label.size();
    return {kLabelWidth - 4 - size.width(),
            kMargin + kWaveHeight + kMargin + lane * kLaneHeight - 1 + (kLaneHeight + 1 - size.height()) / 2};
}
const LaneLabels& laneLabels(const QFont& font) {
    static thread_local QFont laidOutFor;
    static thread_local LaneLabels labels;
    if (labels.texts[0].text().isEmpty() || !(laidOutFor == font) ||
        laidOutFor.resolveMask() != font.resolveMask()) {
        laidOutFor = font;
        labels.placed.clear();
        for (int lane = 0; lane < kLanes; ++lane) {
            labels.texts[lane].setText(lane < card::kOutputs ? QString::number(lane + 1) : u"ALL"_s);
            labels.texts[lane].setTextFormat(Qt::PlainText);
            labels.texts[lane].prepare(QTransform(), font);
            QTextLayout layout(labels.texts[lane].text(), font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QPointF offset = labelOffset(labels.texts[lane], lane);
            for (const QGlyphRun& run : layout.glyphRuns()) {
                auto same = std::find_if(labels.placed.begin(), labels.placed.end(),
                                         [&](const QGlyphRun& r) { return r.rawFont() == run.rawFont(); });
                if (same == labels.placed.end()) {
                    labels.placed.append(run);
                    same = labels.placed.end() - 1;
                    same->clear();
                    same->setRawFont(run.rawFont());
                }
                QList<QPointF> positions = same->positions();
                for (const QPointF& at : run.positions())
                    positions.append(at + offset);
                same->setGlyphIndexes(same->glyphIndexes() + run.glyphIndexes());
                same->setPositions(positions);
            }
        }
    }
    return labels;
}

// Columns taken together on a vector device so that each is about a point wide: finer steps
// are lost on paper, and its engine writes and compresses every one.
int columnsPerPoint(const QPainter& p) {
    const QTransform t = p.combinedTransform();
    const double unitPoints = std::hypot(t.m11(), t.m12()) * 72.0 / std::max(1, p.device()->logicalDpiX());
    return unitPoints > 0 ? std::max(1, int(std::lround(1.0 / unitPoints))) : 1;
}

// The area the raster's column lines cover (each column a unit wide, from mid - h to mid + h), each
// group of columns at its loudest peak, in few rectangles: one per height that a stretch rises to,
// reaching across the louder stretches inside it (they overlap: one fill).
QList<QRect> waveRects(const QList<int>& heights, int left, int mid, int group) {
    struct Open {
        int height;
        qsizetype start;
    };
    QList<QRect> rects;
    QList<Open> open{{0, 0}};
    auto close = [&](const Open& o, qsizetype end) {
        rects.append(QRect(left + int(o.start), mid - o.height, int(end - o.start), 2 * o.height + 1));
    };
    const qsizetype n = heights.size();
    for (qsizetype c = 0; c < n; c += group) {
        const int h = *std::max_element(heights.cbegin() + c, heights.cbegin() + std::min(n, c + group));
        while (open.last().height > h) {
            close(open.last(), c);
            open.removeLast();
        }
        if (open.last().height < h)
            open.append({h, c});
    }
    while (open.size() > 1) {
        close(open.last(), n);
        open.removeLast();
    }
    return rects;
}

// The loudest peak under each column of the plot r, scaled to half the waveform's height; the
// same samples secondsAt gives each column. A printed sheet reads every sample of every entry.
QList<int> columnPeaks(const QRect& r, const Model& model) {
    const double span = model.spanSeconds();
    const double perSecond = model.envelopeRate;
    const int steps = std::max(1, r.width() - 1);
    const auto sampleAt = [&](int column) {
        return qsizetype(std::clamp(double(column) / steps, 0.0, 1.0) * span * perSecond);
    };
    const quint8* samples = model.envelope.constData();
    const qsizetype count = model.envelope.size();
    QList<int> heights(r.width());
    int* height = heights.data();
    qsizetype nextFrom = sampleAt(0);
    for (int c = 0; c < r.width(); ++c) {
        const qsizetype from = nextFrom;
        nextFrom = sampleAt(c + 1);
        const qsizetype end = std::min(std::max(from + 1, nextFrom), count);
        unsigned peak = 0;
        for (qsizetype i = std::max<qsizetype>(0, from); i < end; ++i)
            peak = samples[i] > peak ? samples[i] : peak;
        height[c] = int(peak) * (kWaveHeight / 2 - 1) / 255;
    }
    return heights;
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
    const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;

    // Waveform: the loudest peak of each column, mirrored around the middle line.
    const int mid = r.top() + kWaveHeight / 2;
    p.setPen(palette.color(QPalette::Mid));
    p.drawLine(r.left(), mid, r.right(), mid);
    const QList<quint8>& env = model.envelope;
    if (!env.isEmpty() && model.lengthMs > 0) {
        p.setPen(kWave);
        const QList<int> heights = columnPeaks(r, model);
        if (raster) {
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
            p.drawRects(waveRects(heights, r.left(), mid, columnsPerPoint(p)));
            p.setBrush(Qt::NoBrush);
        }
    }

    // Lanes, each under its label; the fills of one colour in one call, as a printer's engine
    // writes the state around every call.
    const int lanesTop = r.top() + kWaveHeight + kMargin;
    std::array<QList<QRect>, 2> rows; // Window, AlternateBase
    QList<QRect> bars;
    for (int lane = 0; lane < kLanes; ++lane) {
        const QRect row(r.left(), lanesTop + lane * kLaneHeight, r.width(), kLaneHeight - 1);
        rows[lane % 2].append(row);
        for (const Bar& bar : model.lanes[lane]) {
            const int x0 = xOf(area, model, bar.fromS);
            const int x1 = bar.open ? r.right() : xOf(area, model, bar.toS);
            bars.append(QRect(x0, row.top() + 1, std::max(2, x1 - x0), kLaneHeight - 3));
        }
    }
    p.setPen(Qt::NoPen);
    p.setBrush(palette.color(QPalette::Window));
    p.drawRects(rows[0]);
    p.setBrush(palette.color(QPalette::AlternateBase));
    p.drawRects(rows[1]);
    p.setBrush(kBar);
    p.drawRects(bars);
    p.setBrush(Qt::NoBrush);

    QFont small = font;
    small.setPixelSize(kLaneHeight - 1);
    p.setFont(small);
    p.setPen(palette.color(QPalette::Text));
    const LaneLabels& labels = laneLabels(small);
    if (raster) {
        for (int lane = 0; lane < kLanes; ++lane)
            p.drawStaticText(area.topLeft() + labelOffset(labels.texts[lane], lane), labels.texts[lane]);
    } else {
        for (const QGlyphRun& run : labels.placed)
            p.drawGlyphRun(area.topLeft(), run);
    }

    // Pauses across the whole strip, their flags over the lines.
    QList<QRect> flags;
    p.setPen(QPen(kPause, 1, Qt::DashLine));
    for (double s : model.pauses) {
        if (s > span)
            continue;
        const int x = xOf(area, model, s);
        p.drawLine(x, r.top(), x, r.bottom());
        flags.append(QRect(x - 2, r.top(), 5, 4));
    }
    if (!flags.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(kPause);
        p.drawRects(flags);
        p.setBrush(Qt::NoBrush);
    }
    p.setPen(palette.color(QPalette::Mid));
    p.drawRect(area.adjusted(0, 0, -1, -1));
    p.restore();
}

} // namespace timeline
