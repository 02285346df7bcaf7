#pragma once
// Vector drawings of the player, its remote and the foot pause trigger. Each returns where
// its parts are, so a page can label them.

#include <QPointF>
#include <QRectF>

class QPainter;

namespace helpgen {

struct DeviceParts {
    QRectF body;
    QPointF selector; // centre of the ten-position selector
    qreal selectorRadius = 0;
    QPointF lamp;
    QPointF reset;
    QRectF cardSlot;
    QRectF outputs; // the row of eight output terminals
};
// The player, its front face filling `body`; the selector points at `position` (1..9, 0).
DeviceParts drawDevice(QPainter& p, const QRectF& body, int position);

struct RemoteParts {
    QRectF body;
    QPointF pause;
    QPointF previous;
    QPointF next;
    QRectF volume; // the rocker: + at its top, - at its bottom
};
RemoteParts drawRemote(QPainter& p, const QRectF& body);

// The foot pause trigger seen from the side, with its cable running to `cableEnd`.
QRectF drawFootTrigger(QPainter& p, const QRectF& area, QPointF cableEnd);

// A label with a thin leader line from the text's anchor to the part.
void drawLeader(QPainter& p, QPointF part, QPointF textAnchor, const QString& text, Qt::Alignment align);

} // namespace helpgen
