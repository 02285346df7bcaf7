/*
 * Paints the player, its remote and the foot pause trigger as vector shapes, with every size and
 * position derived from the rectangle each function is given. drawDevice, drawRemote,
 * drawFootTrigger and drawLeader each save the painter state on entry and restore it before
 * returning, so the pens, brushes, fonts and clipping they set never reach the caller. drawDevice
 * and drawRemote return where they put their parts. A page hands those points to drawLeader so
 * that each label's line ends on the part it names.
 */
#include "tools/helpgen/illustrations.h"

#include "tools/helpgen/paint_kit.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace helpgen {

namespace {

// Casing, face-plate and print colours shared by the device, the remote and the foot trigger. The
// kCaseLight to kCase gradient shades each casing.
const QColor kCase{0x2b, 0x31, 0x38};
const QColor kCaseLight{0x4a, 0x53, 0x5e};
const QColor kFace{0x37, 0x3e, 0x47};
const QColor kPrint{0xd8, 0xde, 0xe5};

// Angle of a selector position, in degrees clockwise from straight up; the ten positions
// sweep 300 degrees like a rotary switch with an end stop.
qreal selectorAngle(int index) {
    // Each step is 30 degrees. Index 0 sits at -135 (lower left), index 4 at -15 and index 9 at
    // +135 (lower right), which leaves the bottom quarter free. drawDevice maps selector position
    // 0 to index 9, so 0 is the last position.
    return -135.0 + index * 30.0;
}

// Converts an angle measured clockwise from the top into a point. The cosine term is subtracted
// because screen y grows downward. Example: 90 degrees at radius 10 around (50, 50) gives (60,
// 50), and 0 degrees gives (50, 40).
QPointF onCircle(QPointF centre, qreal radius, qreal degreesFromTop) {
    const qreal a = degreesFromTop * std::numbers::pi / 180.0;
    return {centre.x() + radius * std::sin(a), centre.y() - radius * std::cos(a)};
}

void drawScrew(QPainter& p, QPointF c, qreal r) {
    // The gradient's focus is moved a third of the radius up and to the left, which puts the
    // highlight at the top left. The slot line across the head is 1.2 r long.
    QRadialGradient g(c - QPointF(r / 3, r / 3), r * 1.4);
    g.setColorAt(0, QColor(0xe6, 0xe9, 0xec));
    g.setColorAt(1, QColor(0x8d, 0x96, 0xa0));
    p.setPen(QPen(QColor(0x22, 0x26, 0x2b), 0.8));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(0x4c, 0x54, 0x5c), 1.1));
    p.drawLine(c + QPointF(-r * 0.6, 0), c + QPointF(r * 0.6, 0));
}

void drawPlayPause(QPainter& p, QPointF c, qreal s) {
    // The glyph runs from -s to +s across. The triangle spans -s to -0.05 s and the two bars span
    // 0.25–0.53 s and 0.72–s, all 1.6 s tall. It draws with whatever pen and brush the caller set;
    // on the remote that is the ink fill with no outline that the button lambda leaves behind.
    QPainterPath tri;
    tri.moveTo(c + QPointF(-s, -s * 0.8));
    tri.lineTo(c + QPointF(-s * 0.05, 0));
    tri.lineTo(c + QPointF(-s, s * 0.8));
    tri.closeSubpath();
    p.drawPath(tri);
    p.drawRect(QRectF(c.x() + s * 0.25, c.y() - s * 0.8, s * 0.28, s * 1.6));
    p.drawRect(QRectF(c.x() + s * 0.72, c.y() - s * 0.8, s * 0.28, s * 1.6));
}

// Two triangles and a bar: skip to next (dir = +1) or previous (dir = -1).
void drawSkip(QPainter& p, QPointF c, qreal s, int dir) {
    for (int i = 0; i < 2; ++i) {
        // For dir = +1 the two triangles start at -s and -0.2 s and are each 0.8 s wide, so
        // together they cover -s to 0.6 s and point right. dir = -1 mirrors every x about the
        // centre.
        const qreal x0 = c.x() + dir * (-s + i * s * 0.8);
        QPainterPath tri;
        tri.moveTo(x0, c.y() - s * 0.7);
        tri.lineTo(x0 + dir * s * 0.8, c.y());
        tri.lineTo(x0, c.y() + s * 0.7);
        tri.closeSubpath();
        p.drawPath(tri);
    }
    // The bar covers 0.62 s to 0.87 s from the centre, on the side the triangles point to.
    // std::min picks its left edge so that the rectangle's width stays positive when dir is -1.
    const qreal bar = c.x() + dir * s * 0.62;
    p.drawRect(QRectF(std::min(bar, bar + dir * s * 0.25), c.y() - s * 0.7, s * 0.25, s * 1.4));
}

} // namespace

DeviceParts drawDevice(QPainter& p, const QRectF& body, int position) {
    DeviceParts parts;
    parts.body = body;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Shadow, case and a slightly lighter face plate.
    p.setPen(Qt::NoPen);
    // Six rounded rectangles, each shifted 3 right and 6 down, are drawn from the widest (i = 6,
    // alpha 8) to the narrowest (i = 1, alpha 23). The smaller, darker ones overlap the larger
    // ones, so the shadow is darkest near the case and fades outward.
    for (int i = 6; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 8 + (6 - i) * 3));
        p.drawRoundedRect(body.adjusted(-i + 3, -i + 6, i + 3, i + 6), 16, 16);
    }
    QLinearGradient caseGradient(body.topLeft(), body.bottomLeft());
    caseGradient.setColorAt(0, kCaseLight);
    caseGradient.setColorAt(1, kCase);
    p.setBrush(caseGradient);
    p.setPen(QPen(QColor(0x17, 0x1b, 0x1f), 1.2));
    p.drawRoundedRect(body, 14, 14);
    // The face is inset 10 on the left, top and right and 44 at the bottom, which leaves the lower
    // strip free for the output terminals drawn last.
    const QRectF face = body.adjusted(10, 10, -10, -44);
    p.setBrush(kFace);
    p.setPen(QPen(QColor(0x58, 0x62, 0x6d), 1));
    p.drawRoundedRect(face, 9, 9);
    // Each screw sits 9 in from a face corner, the same as the face's corner radius.
    for (const QPointF corner : {face.topLeft() + QPointF(9, 9), face.topRight() + QPointF(-9, 9),
                                 face.bottomLeft() + QPointF(9, -9), face.bottomRight() + QPointF(-9, -9)})
        drawScrew(p, corner, 3.2);

    // Brand.
    p.setPen(kPrint);
    p.setFont(font(15, QFont::Bold));
    // The brand text is right-aligned in a box that stops 20 short of the face's right edge, and
    // is spaced out by 3 px per letter.
    QFont brand = p.font();
    brand.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(brand);
    p.drawText(QRectF(face.x(), face.y() + 10, face.width() - 20, 22), Qt::AlignRight | Qt::AlignVCenter,
               u"VELTRIO"_s);

    // The ten-position selector.
    const qreal radius = std::min(face.height() * 0.27, 38.0);
    // The radius is 27% of the face height, capped at 38. A 430 × 200 body gives a face 146 high;
    // 146 × 0.27 ≈ 39.4, so 38 is used. The centre sits radius + 44 in from the face's left edge,
    // which leaves room for the labels at radius + 19.
    const QPointF centre(face.x() + radius + 44, face.center().y() + 4);
    parts.selector = centre;
    parts.selectorRadius = radius;
    // The labels are listed in index order, so "0" is printed at the last position.
    static const char* const kPositions[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    p.setFont(font(12, QFont::Bold));
    for (int i = 0; i < 10; ++i) {
        const qreal angle = selectorAngle(i);
        p.setPen(QPen(kPrint, 1.4));
        // Each tick runs from radius + 4 to radius + 9 outside the knob. Each number is centred in
        // an 18 × 16 box at radius + 19.
        p.drawLine(onCircle(centre, radius + 4, angle), onCircle(centre, radius + 9, angle));
        const QPointF at = onCircle(centre, radius + 19, angle);
        p.drawText(QRectF(at.x() - 9, at.y() - 8, 18, 16), Qt::AlignCenter, QLatin1String(kPositions[i]));
    }
    QRadialGradient knob(centre - QPointF(radius / 3, radius / 3), radius * 1.5);
    knob.setColorAt(0, QColor(0xf3, 0xf5, 0xf7));
    knob.setColorAt(0.55, QColor(0xb4, 0xbc, 0xc5));
    knob.setColorAt(1, QColor(0x6b, 0x74, 0x7e));
    p.setBrush(knob);
    p.setPen(QPen(QColor(0x1c, 0x20, 0x24), 1.5));
    p.drawEllipse(centre, radius, radius);
    // Grip ridges round the knob's rim.
    p.setPen(QPen(QColor(0x7d, 0x86, 0x90), 1));
    // There are 36 ridges, one every 10 degrees, each 4 px long and just inside the rim.
    for (int i = 0; i < 36; ++i) {
        p.drawLine(onCircle(centre, radius - 1, i * 10.0), onCircle(centre, radius - 5, i * 10.0));
    }
    // Maps the position to an index: 0 becomes 9 and 1..9 become 0..8. Any other value is clamped
    // first, so -2 points at 1 and 12 points at 9. Example: position 3 gives index 2, which is -75
    // degrees.
    const int index = position == 0 ? 9 : std::clamp(position, 1, 9) - 1;
    p.setPen(QPen(colour::callout, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(onCircle(centre, radius * 0.15, selectorAngle(index)),
               onCircle(centre, radius - 8, selectorAngle(index)));

    // Status lamp with its halo, and the recessed reset button beside it.
    const QPointF lamp(face.center().x() + 18, face.y() + face.height() * 0.42);
    // The lamp sits 18 right of the face centre at 42% of the face height. The 17 px halo fades to
    // fully transparent around a 6.5 px bulb.
    parts.lamp = lamp;
    QRadialGradient halo(lamp, 17);
    halo.setColorAt(0, QColor(255, 236, 150, 200));
    halo.setColorAt(1, QColor(255, 236, 150, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(lamp, 17, 17);
    QRadialGradient bulb(lamp - QPointF(2, 2), 8);
    bulb.setColorAt(0, QColor(0xff, 0xfd, 0xe8));
    bulb.setColorAt(1, QColor(0xf2, 0xc9, 0x4c));
    p.setBrush(bulb);
    p.setPen(QPen(QColor(0x1c, 0x20, 0x24), 1.2));
    p.drawEllipse(lamp, 6.5, 6.5);

    // The reset button sits straight below the lamp at 74% of the face height: a dark 9 px recess
    // with a 5.5 px red cap.
    const QPointF reset(lamp.x(), face.y() + face.height() * 0.74);
    parts.reset = reset;
    p.setBrush(QColor(0x1b, 0x1f, 0x23));
    p.setPen(QPen(QColor(0x66, 0x70, 0x7b), 1));
    p.drawEllipse(reset, 9, 9);
    QRadialGradient cap(reset - QPointF(1.5, 1.5), 7);
    cap.setColorAt(0, QColor(0xe1, 0x4d, 0x3c));
    cap.setColorAt(1, QColor(0x9c, 0x26, 0x1c));
    p.setBrush(cap);
    p.setPen(Qt::NoPen);
    p.drawEllipse(reset, 5.5, 5.5);

    // The SD card slot with a card half inserted.
    const QRectF slot(face.right() - 118, face.center().y() + 6, 92, 8);
    // The slot is 92 × 8. Its left end is 118 in from the face's right edge and its top is 6 below
    // the face centre.
    p.setBrush(QColor(0x10, 0x12, 0x14));
    p.setPen(QPen(QColor(0x6c, 0x76, 0x80), 1));
    p.drawRoundedRect(slot, 3, 3);
    QPainterPath card;
    // The card is 58 × 34 and its bottom lies 4 below the slot's top, which is the slot's midline.
    // The path cuts a 10 px chamfer off the card's top-left corner.
    const QRectF cardRect(slot.x() + 14, slot.y() - 30, 58, 34);
    card.moveTo(cardRect.topLeft() + QPointF(10, 0));
    card.lineTo(cardRect.topRight());
    card.lineTo(cardRect.bottomRight());
    card.lineTo(cardRect.bottomLeft());
    card.lineTo(cardRect.topLeft() + QPointF(0, 10));
    card.closeSubpath();
    // Clips to the face above the slot's midline, so no part of the card or its outline shows
    // below that line. Clipping is switched off again before the terminals are drawn.
    p.setClipRect(QRectF(face.x(), face.y(), face.width(), slot.center().y() - face.y()));
    p.setBrush(QColor(0x2f, 0x6f, 0xb8));
    p.setPen(QPen(QColor(0x1a, 0x3f, 0x6b), 1.2));
    p.drawPath(card);
    p.setPen(Qt::white);
    p.setFont(font(11, QFont::Bold));
    p.drawText(cardRect.adjusted(6, 2, -4, -12), Qt::AlignLeft | Qt::AlignVCenter, u"SD"_s);
    p.setClipping(false);
    // The reported area includes the card, so a leader aimed at its centre can land on the card.
    parts.cardSlot = slot.united(cardRect);

    // Eight output terminals along the lower strip of the case.
    const qreal strip = body.bottom() - 22;
    const qreal pitch = 30;
    // Eight terminals 30 apart, centred on the body. Starting 3.5 pitches left of centre, they sit
    // at centre -105, -75, … +105.
    const qreal firstX = body.center().x() - pitch * 3.5;
    p.setFont(font(11, QFont::Bold));
    for (int i = 0; i < 8; ++i) {
        const QPointF t(firstX + i * pitch, strip);
        p.setPen(QPen(QColor(0x12, 0x15, 0x18), 1));
        p.setBrush(QColor(0x1e, 0x8a, 0x5a));
        p.drawRoundedRect(QRectF(t.x() - 11, t.y() - 9, 22, 18), 3, 3);
        drawScrew(p, t, 5);
        p.setPen(kPrint);
        p.drawText(QRectF(t.x() - 11, t.y() - 24, 22, 13), Qt::AlignCenter, QString::number(i + 1));
    }
    // Spans all eight 22-wide blocks, from the first block's left edge to the last block's right
    // edge. Vertically it runs from the number labels, 24 above the strip, to the blocks' bottom,
    // 9 below it.
    parts.outputs = QRectF(firstX - 11, strip - 24, pitch * 7 + 22, 33);

    p.restore();
    return parts;
}

RemoteParts drawRemote(QPainter& p, const QRectF& body) {
    RemoteParts parts;
    parts.body = body;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Five shadow layers, each offset (3, 5). They share the shell's corner radius of width / 2.6,
    // which makes the ends nearly round.
    for (int i = 5; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 8 + (5 - i) * 3));
        p.drawRoundedRect(body.adjusted(-i + 3, -i + 5, i + 3, i + 5), body.width() / 2.6,
                          body.width() / 2.6);
    }
    QLinearGradient shell(body.topLeft(), body.topRight());
    shell.setColorAt(0, kCaseLight);
    shell.setColorAt(0.5, QColor(0x3b, 0x43, 0x4c));
    shell.setColorAt(1, kCase);
    p.setBrush(shell);
    p.setPen(QPen(QColor(0x17, 0x1b, 0x1f), 1.2));
    p.drawRoundedRect(body, body.width() / 2.6, body.width() / 2.6);

    // Every position and size below is a multiple of the body's width, measured from its top, so
    // only the width scales the layout. The volume rocker ends 2.3 widths down, about 221 for a
    // width of 96.
    const qreal cx = body.center().x();
    const qreal unit = body.width();
    // Draws a shaded button face, then leaves the brush set to ink with no pen, so the glyph drawn
    // right after it comes out solid ink.
    auto button = [&](QPointF c, qreal r) {
        QRadialGradient g(c - QPointF(r / 3, r / 3), r * 1.6);
        g.setColorAt(0, QColor(0xf7, 0xf8, 0xfa));
        g.setColorAt(1, QColor(0xa9, 0xb2, 0xbc));
        p.setBrush(g);
        p.setPen(QPen(QColor(0x15, 0x18, 0x1c), 1.2));
        p.drawEllipse(c, r, r);
        p.setBrush(colour::ink);
        p.setPen(Qt::NoPen);
    };

    parts.pause = QPointF(cx, body.y() + unit * 0.62);
    button(parts.pause, unit * 0.27);
    drawPlayPause(p, parts.pause, unit * 0.11);

    parts.previous = QPointF(cx - unit * 0.2, body.y() + unit * 1.2);
    parts.next = QPointF(cx + unit * 0.2, body.y() + unit * 1.2);
    button(parts.previous, unit * 0.16);
    drawSkip(p, parts.previous, unit * 0.075, -1);
    button(parts.next, unit * 0.16);
    drawSkip(p, parts.next, unit * 0.075, +1);

    // The rocker is 0.34 widths wide, and its corner radius is half of that, which rounds its ends
    // fully. The line across its middle separates the + half from the - half.
    parts.volume = QRectF(cx - unit * 0.17, body.y() + unit * 1.52, unit * 0.34, unit * 0.78);
    QLinearGradient rocker(parts.volume.topLeft(), parts.volume.topRight());
    rocker.setColorAt(0, QColor(0xee, 0xf0, 0xf3));
    rocker.setColorAt(1, QColor(0xa9, 0xb2, 0xbc));
    p.setBrush(rocker);
    p.setPen(QPen(QColor(0x15, 0x18, 0x1c), 1.2));
    p.drawRoundedRect(parts.volume, unit * 0.17, unit * 0.17);
    p.setPen(QPen(QColor(0x7d, 0x86, 0x90), 1));
    p.drawLine(QPointF(parts.volume.left() + 5, parts.volume.center().y()),
               QPointF(parts.volume.right() - 5, parts.volume.center().y()));
    p.setPen(QPen(colour::ink, 2.4, Qt::SolidLine, Qt::RoundCap));
    const qreal arm = unit * 0.07;
    // The plus sign is a cross a quarter of the way down the rocker, and the minus sign is a
    // single bar three quarters of the way down. Both have arms 0.07 widths long.
    const QPointF plus(cx, parts.volume.top() + parts.volume.height() * 0.25);
    const QPointF minus(cx, parts.volume.top() + parts.volume.height() * 0.75);
    p.drawLine(plus - QPointF(arm, 0), plus + QPointF(arm, 0));
    p.drawLine(plus - QPointF(0, arm), plus + QPointF(0, arm));
    p.drawLine(minus - QPointF(arm, 0), minus + QPointF(arm, 0));
    p.restore();
    return parts;
}

QRectF drawFootTrigger(QPainter& p, const QRectF& area, QPointF cableEnd) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The hinge sits 18% across the area and 28% up from its bottom, level with the top of the
    // base plate.
    const QPointF hinge(area.left() + area.width() * 0.18, area.bottom() - area.height() * 0.28);

    // Cable first, so the pedal covers its end.
    QPainterPath cable;
    cable.moveTo(area.left() + 8, area.bottom() - area.height() * 0.2);
    // The cable leaves near the base's left edge, swings out to the left and below, and approaches
    // cableEnd from below and to its right.
    cable.cubicTo(QPointF(area.left() - 40, area.bottom() + 10),
                  QPointF(cableEnd.x() + 30, cableEnd.y() + 90), cableEnd);
    p.setPen(QPen(QColor(0x30, 0x36, 0x3c), 3.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);

    // Base plate.
    QPainterPath base;
    // The base is a trapezoid filling the bottom 28% of the area, 6 px narrower on each side at
    // its top.
    base.moveTo(area.left(), area.bottom());
    base.lineTo(area.right(), area.bottom());
    base.lineTo(area.right() - 6, area.bottom() - area.height() * 0.28);
    base.lineTo(area.left() + 6, area.bottom() - area.height() * 0.28);
    base.closeSubpath();
    p.setPen(QPen(QColor(0x15, 0x18, 0x1c), 1.2));
    p.setBrush(kCase);
    p.drawPath(base);

    // The tilted treadle with a ribbed top.
    QPainterPath pedal;
    // The treadle rises from the hinge to the area's top-right corner, drops 20% of the height
    // there, and returns to 16% below the hinge. The result is a tilted wedge.
    pedal.moveTo(hinge);
    pedal.lineTo(area.right() - 4, area.top());
    pedal.lineTo(area.right() + 2, area.top() + area.height() * 0.2);
    pedal.lineTo(hinge + QPointF(0, area.height() * 0.16));
    pedal.closeSubpath();
    QLinearGradient top(area.topLeft(), area.bottomLeft());
    top.setColorAt(0, kCaseLight);
    top.setColorAt(1, kCase);
    p.setBrush(top);
    p.drawPath(pedal);
    p.setPen(QPen(QColor(0x74, 0x7e, 0x89), 1.2));
    // Six ribs at t = 1/7 … 6/7 along the treadle's top edge, each a short stroke down onto its
    // top face.
    for (int i = 1; i < 7; ++i) {
        const qreal t = i / 7.0;
        const QPointF a = hinge + (QPointF(area.right() - 4, area.top()) - hinge) * t;
        p.drawLine(a + QPointF(1, 2), a + QPointF(2.5, area.height() * 0.12));
    }
    p.restore();
    // Returns the area unchanged; the drawing does not alter it.
    return area;
}

void drawLeader(QPainter& p, QPointF part, QPointF textAnchor, const QString& text, Qt::Alignment align) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour::callout, 1.4));
    // The line is drawn before the dot, so the white-rimmed dot covers the line's end.
    p.drawLine(part, textAnchor);
    p.setBrush(colour::callout);
    p.setPen(QPen(Qt::white, 1));
    p.drawEllipse(part, 3.2, 3.2);
    p.setFont(font(13, QFont::Bold));
    p.setPen(colour::ink);
    const QFontMetrics metrics(p.font());
    // The text box is 4 px wider than the text and 20 high.
    const int width = metrics.horizontalAdvance(text) + 4;
    QRectF box;
    // AlignRight is tested first, so it wins over AlignHCenter: the box ends 4 px left of the
    // anchor and is centred on it vertically. AlignHCenter (also part of Qt::AlignCenter) centres
    // the box on the anchor horizontally; the box sits below the anchor, or above it when AlignTop
    // is set. Any other alignment starts the box 4 px right of the anchor.
    if (align & Qt::AlignRight)
        box = QRectF(textAnchor.x() - width - 4, textAnchor.y() - 10, width, 20);
    else if (align & Qt::AlignHCenter)
        box =
            QRectF(textAnchor.x() - width / 2.0, textAnchor.y() - (align & Qt::AlignTop ? 20 : 0), width, 20);
    else
        box = QRectF(textAnchor.x() + 4, textAnchor.y() - 10, width, 20);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

} // namespace helpgen
