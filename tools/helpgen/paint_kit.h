#pragma once
// Drawing helpers shared by the help pictures: colours, fonts, headings, text blocks,
// numbered callouts and placed screenshots.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

class QPainter;

namespace helpgen {

namespace colour {
inline const QColor ink{0x1f, 0x29, 0x33};
inline const QColor muted{0x52, 0x60, 0x6d};
inline const QColor brand{0x1d, 0x4e, 0x89};
inline const QColor brandLight{0xe8, 0xf0, 0xfa};
inline const QColor callout{0xd9, 0x48, 0x1c};
inline const QColor panel{0xf4, 0xf6, 0xf9};
inline const QColor panelEdge{0xd6, 0xdd, 0xe6};
} // namespace colour

QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

// A blank picture of the given size, white, at 96 dots per inch.
QImage blankPicture(QSize size);

// The coloured band across the top with the title and a subtitle; returns its height.
int drawHeader(QPainter& p, int width, const QString& title, const QString& subtitle);

// Rich text (a small HTML subset) laid out in the given width from the top-left point.
// Returns the height used.
int drawRichText(QPainter& p, QPoint topLeft, int width, const QString& html, int pixelSize = 13);
int richTextHeight(int width, const QString& html, int pixelSize = 13);

// A light panel with a heading; the body is rich text. It is at least as tall as `area`
// (give a height of 0 to fit the text). Returns the panel's height.
int drawPanel(QPainter& p, QRect area, const QString& heading, const QString& html, int pixelSize = 13);

// A round badge holding a number, centred on the point.
void drawBadge(QPainter& p, QPointF centre, int number, qreal diameter = 20);

// A window shot with its named controls' rectangles (window coordinates).
struct Shot {
    QImage image;
    QString title;
    QHash<QString, QRect> controls;
};

// Where a shot landed in the picture: maps window rectangles into picture coordinates.
struct PlacedShot {
    QRectF target;
    qreal scale = 1.0;
    QRectF map(const QRect& windowRect) const;
};

// Draws the shot, scaled smoothly to fit the area, under a small title bar of its own
// (screenshots taken offscreen have none). Returns where the window's client image landed.
PlacedShot drawShot(QPainter& p, const Shot& shot, QRect area);

// Outlines the union of the named controls and puts a numbered badge at its corner.
// Names that the shot does not hold are skipped; returns false when none was found.
struct Callout {
    int number;
    QStringList controls;
    Qt::Alignment anchor = Qt::AlignLeft | Qt::AlignTop; // where on the outline the badge sits
};
bool drawCallout(QPainter& p, const Shot& shot, const PlacedShot& placed, const Callout& callout);

// A numbered legend: badge, then rich text, one entry under the other. Returns the height.
int drawLegend(QPainter& p, QRect area, const QList<QPair<int, QString>>& entries, int pixelSize = 12,
               int gap = 5);

} // namespace helpgen
