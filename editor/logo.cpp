/*
 * Paints the window's logo into a kLogoWidth by kLogoHeight pixmap and keeps it in the
 * application's QPixmapCache; also returns the maker's name as a fixed string.
 */
#include "editor/logo.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

using namespace Qt::StringLiterals;

namespace editor {

QString makerName() {
    return u"Veltrio Audio"_s;
}

namespace {
QPixmap paintLogo() {
    QPixmap pixmap(kLogoWidth, kLogoHeight);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    // Inset one pixel so the antialiased edge of the rounded band stays inside the pixmap.
    const QRectF band(1, 1, kLogoWidth - 2, kLogoHeight - 2);
    QLinearGradient bg(band.topLeft(), band.bottomRight());
    bg.setColorAt(0, QColor(0x13, 0x2c, 0x52));
    bg.setColorAt(1, QColor(0x1f, 0x6f, 0x8b));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(band, 10, 10);

    // A sound wave in ten bars, one per playlist the player holds.
    static constexpr int heights[] = {18, 34, 50, 28, 58, 40, 22, 46, 30, 14};
    p.setBrush(QColor(0x9b, 0xe3, 0xf0));
    for (int i = 0; i < 10; ++i) {
        const qreal h = heights[i];
        // Bars are 5 pixels wide, one every 9, centred on the middle line. The tenth starts at x
        // 99 and ends at 104, clear of the title at 118.
        p.drawRoundedRect(QRectF(18 + i * 9, kLogoHeight / 2.0 - h / 2, 5, h), 2, 2);
    }

    QFont title(u"Sans Serif"_s);
    title.setPixelSize(38);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(118, 6, 276, 46), Qt::AlignLeft | Qt::AlignBottom, u"VELTRIO"_s);

    QFont sub(u"Sans Serif"_s);
    sub.setPixelSize(15);
    p.setFont(sub);
    p.setPen(QColor(0xd8, 0xf1, 0xf6));
    p.drawText(QRectF(120, 52, 276, 24), Qt::AlignLeft | Qt::AlignTop, u"Playlist Setup"_s);
    return pixmap;
}
} // namespace

QPixmap drawLogo() {
    // Drawn once: every window after the first shows the same pixels.
    static const QString key = u"veltrio-logo"_s;
    QPixmap pixmap;
    // The cache may drop the pixmap to free memory; it is then painted again and put back.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = paintLogo();
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

} // namespace editor
