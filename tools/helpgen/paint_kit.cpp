/*
 * Paints the help pictures from small pieces: fonts, a white 96-dpi canvas, a header band,
 * rich-text blocks laid out by QTextDocument, panels, numbered badges, framed screenshots and
 * callouts on them. drawShot returns a PlacedShot whose map() turns a shot's window rectangles
 * into picture coordinates, so drawCallout must get the PlacedShot from drawing that same shot.
 * Most helpers wrap their painter changes in save/restore, but drawHeader leaves its last pen and
 * font set. drawRichText and richTextHeight share one layout routine, so a measured height matches
 * the drawn one.
 */
#include "tools/helpgen/paint_kit.h"

#include <QAbstractTextDocumentLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace helpgen {

// The family list is a fallback order, and hinting is turned off so that glyph advances do not
// shift with hinting.
QFont font(int pixelSize, QFont::Weight weight) {
    QFont f;
    // Liberation Sans first: its metrics match the fonts Windows users know from the device's paperwork.
    f.setFamilies({u"Liberation Sans"_s, u"DejaVu Sans"_s});
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QImage blankPicture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setDotsPerMeterX(3780); // 96 dpi
    image.setDotsPerMeterY(3780);
    return image;
}

// The title's baseline sits at y=33 in the 50-pixel band. The subtitle starts 18 pixels after the
// title's advance: a title 200 wide puts the subtitle box at x=234, with a width of width-250. The
// white/pale pen and the 14 px font stay set on return.
int drawHeader(QPainter& p, int width, const QString& title, const QString& subtitle) {
    const int height = 50;
    QLinearGradient band(0, 0, width, 0);
    band.setColorAt(0, colour::brand);
    band.setColorAt(1, colour::brand.lighter(135));
    p.fillRect(0, 0, width, height, band);
    p.setPen(Qt::white);
    p.setFont(font(23, QFont::Bold));
    const QFontMetrics titleMetrics(p.font());
    p.drawText(QPoint(16, 33), title);
    const int titleWidth = titleMetrics.horizontalAdvance(title);
    p.setFont(font(14));
    p.setPen(QColor(0xdc, 0xe7, 0xf5));
    p.drawText(QRect(16 + titleWidth + 18, 0, width - titleWidth - 50, height), Qt::AlignVCenter, subtitle);
    return height;
}

namespace {

// The margin is zero so the reported height is the text alone. The wrapper div gives unstyled text
// the ink colour, and setTextWidth comes last so the layout wraps at the width given.
void prepare(QTextDocument& doc, int width, const QString& html, int pixelSize) {
    doc.setDefaultFont(font(pixelSize));
    doc.setDocumentMargin(0);
    doc.setDefaultStyleSheet(u"b { color: #1f2933; } .key { color: #1d4e89; font-weight: bold; }"
                             u" .warn { color: #b3261e; font-weight: bold; }"
                             u" .small { color: #52606d; }"_s);
    doc.setHtml(u"<div style=\"color:#1f2933\">"_s + html + u"</div>"_s);
    doc.setTextWidth(width);
}

} // namespace

int drawRichText(QPainter& p, QPoint topLeft, int width, const QString& html, int pixelSize) {
    QTextDocument doc;
    prepare(doc, width, html, pixelSize);
    p.save();
    p.translate(topLeft);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, colour::ink);
    doc.documentLayout()->draw(&p, context);
    p.restore();
    // The height is rounded up so the next block placed below never overlaps the last line.
    return int(std::ceil(doc.size().height()));
}

int richTextHeight(int width, const QString& html, int pixelSize) {
    QTextDocument doc;
    prepare(doc, width, html, pixelSize);
    return int(std::ceil(doc.size().height()));
}

int drawPanel(QPainter& p, QRect area, const QString& heading, const QString& html, int pixelSize) {
    const int pad = 9;
    const int headingHeight = 20;
    // The body is inset by the padding on both sides plus 2 for the stripe.
    const int bodyWidth = area.width() - 2 * pad - 2;
    // For example, an area of height 0 with 40 pixels of text gives 9+20+40+9 = 78.
    const int height =
        std::max(area.height(), pad + headingHeight + richTextHeight(bodyWidth, html, pixelSize) + pad);
    // The half-pixel offset puts the 1-pixel outline on pixel centres, so it stays sharp.
    const QRectF box(area.x() + 0.5, area.y() + 0.5, area.width() - 1, height - 1);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour::panelEdge, 1));
    p.setBrush(colour::panel);
    p.drawRoundedRect(box, 6, 6);
    // An accent stripe along the left edge ties the panel to its heading.
    p.setPen(Qt::NoPen);
    p.setBrush(colour::brand);
    QPainterPath stripe;
    stripe.addRoundedRect(QRectF(area.x(), area.y(), 8, height), 4, 4);
    // The 8-wide rounded shape is clipped to its left 4 pixels, so only the left corners come out
    // rounded.
    p.setClipRect(QRectF(area.x(), area.y(), 4, height));
    p.drawPath(stripe);
    p.setClipping(false);
    p.setPen(colour::brand);
    p.setFont(font(15, QFont::Bold));
    p.drawText(QRect(area.x() + pad + 2, area.y() + pad - 2, bodyWidth, headingHeight),
               Qt::AlignLeft | Qt::AlignVCenter, heading);
    p.restore();
    // This runs after restore because drawRichText saves and translates the painter itself.
    drawRichText(p, QPoint(area.x() + pad + 2, area.y() + pad + headingHeight), bodyWidth, html, pixelSize);
    return height;
}

void drawBadge(QPainter& p, QPointF centre, int number, qreal diameter) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(colour::callout);
    p.drawEllipse(circle);
    p.setPen(Qt::white);
    // Two-digit numbers get a smaller font so they fit inside the circle.
    p.setFont(font(number >= 10 ? 11 : 12, QFont::Bold));
    p.drawText(circle, Qt::AlignCenter, QString::number(number));
    p.restore();
}

QRectF PlacedShot::map(const QRect& windowRect) const {
    // This scales, then offsets: with scale 0.5 and target at (10,40), the window rect
    // (100,20,50,10) maps to (60,50,25,5).
    return QRectF(target.x() + windowRect.x() * scale, target.y() + windowRect.y() * scale,
                  windowRect.width() * scale, windowRect.height() * scale);
}

PlacedShot drawShot(QPainter& p, const Shot& shot, QRect area) {
    const int titleBar = 20;
    const QSizeF room(area.width() - 2, area.height() - titleBar - 2);
    // The cap of 1.0 means a shot is never enlarged. An image of 1000×700 in a 600×500 area has
    // room 598×478, so scale = min(0.598, 0.683, 1) = 0.598.
    const qreal scale =
        std::min({room.width() / shot.image.width(), room.height() / shot.image.height(), 1.0});
    const QSizeF size(shot.image.width() * scale, shot.image.height() * scale);
    const QRectF frame(area.x(), area.y(), size.width() + 2, size.height() + titleBar + 2);

    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A soft shadow lifts the window off the page.
    for (int i = 4; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        // Rings run from outer (alpha 10) to inner (alpha 22), offset 2 right and 3 down, so the
        // shadow darkens toward the frame.
        p.setBrush(QColor(0, 0, 0, 10 + 4 * (4 - i)));
        p.drawRoundedRect(frame.adjusted(-i + 2, -i + 3, i + 2, i + 3), 6, 6);
    }
    p.setBrush(QColor(0xe9, 0xec, 0xf0));
    p.setPen(QPen(QColor(0xa7, 0xb1, 0xbd), 1));
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setPen(colour::ink);
    p.setFont(font(12, QFont::DemiBold));
    p.drawText(QRectF(frame.x(), frame.y(), frame.width(), titleBar), Qt::AlignCenter, shot.title);
    // Three window buttons at the right, drawn plainly so no desktop is implied.
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(QColor(0x8a, 0x95, 0xa1), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(frame.right() - 14 - i * 16, frame.y() + titleBar / 2.0), 4.5, 4.5);
    }
    p.restore();

    PlacedShot placed;
    placed.scale = scale;
    placed.target = QRectF(frame.x() + 1, frame.y() + titleBar + 1, size.width(), size.height());
    const QImage scaled =
        shot.image.scaled(placed.target.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    p.drawImage(placed.target.topLeft(), scaled);
    // toSize() rounds the target size, so the scale is recomputed from the real scaled width to
    // keep map() aligned with the pixels drawn.
    placed.scale = qreal(scaled.width()) / shot.image.width();
    return placed;
}

bool drawCallout(QPainter& p, const Shot& shot, const PlacedShot& placed, const Callout& callout) {
    // A null QRect united with a rectangle yields that rectangle. If no listed name is found,
    // united stays null and the callout is refused.
    QRect united;
    for (const QString& name : callout.controls) {
        const auto it = shot.controls.constFind(name);
        if (it != shot.controls.constEnd())
            united = united.united(*it);
    }
    if (united.isNull())
        return false;
    const QRectF r = placed.map(united).adjusted(-2, -2, 2, 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour::callout, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 3, 3);
    p.restore();
    const Qt::Alignment a = callout.anchor;
    // The anchor's horizontal and vertical flags each pick an edge or the centre of the padded
    // outline.
    qreal x = a & Qt::AlignRight ? r.right() : a & Qt::AlignHCenter ? r.center().x() : r.left();
    const qreal y = a & Qt::AlignBottom ? r.bottom() : a & Qt::AlignVCenter ? r.center().y() : r.top();
    // Beside an edge's middle the badge stands clear of the outline, so it hides nothing.
    if (a & Qt::AlignVCenter)
        x += a & Qt::AlignRight ? 12 : a & Qt::AlignHCenter ? 0 : -12;
    drawBadge(p, QPointF(x, y), callout.number);
    return true;
}

// Each row takes the taller of its text and the badge, plus the gap. The returned height therefore
// includes a trailing gap.
int drawLegend(QPainter& p, QRect area, const QList<QPair<int, QString>>& entries, int pixelSize, int gap) {
    int y = area.y();
    const int badge = 20;
    for (const auto& [number, html] : entries) {
        const int textLeft = area.x() + badge + 7;
        const int height = drawRichText(p, QPoint(textLeft, y), area.right() - textLeft, html, pixelSize);
        // The badge centre is placed about 0.62 of the font size below the row top, near the first
        // line's middle: 7.44 pixels for 12 px text.
        drawBadge(p, QPointF(area.x() + badge / 2.0, y + pixelSize * 0.62), number, badge);
        y += std::max(height, badge) + gap;
    }
    return y - area.y();
}

} // namespace helpgen
