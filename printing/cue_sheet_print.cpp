/*
 * Lays out and paints a playlist's cue sheet on a paged device, either a printer or a PDF written
 * through a save file. SheetPainter measures its fonts on the device once. paint() then builds one
 * Block per entry, holding its text lines, their heights and the layouts of the lines that need
 * wrapping. paginate() splits those blocks greedily into pages, and each page gets a header, a
 * footer and its entries. The totals line follows the last entry, on a page of its own when it
 * does not fit. Every size is given in points and turned into device units through the device's
 * logical resolution.
 */
#include "printing/cue_sheet_print.h"

#include "timeline/timeline_painter.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace printing {

namespace {

// The PDF page's margins, set in writeCueSheetPdf.
constexpr double kMarginMm = 15;
// The timeline strip's column at the right of each entry; the text column is the rest of the page
// less kGapPt.
constexpr double kStripWidthPt = 200;
constexpr double kGapPt = 10;
// Space below each entry; the separating rule is drawn at its middle.
constexpr double kEntryGapPt = 7;
// Used for a missing entry's title and for every Check line.
const QColor kMark(0xB0, 0x00, 0x00);

QFont sheetFont(const QPaintDevice& device, double points, bool bold = false) {
    QFont f(u"Liberation Sans"_s);
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    // On a fine grid (a PDF's is 1/1200 inch) advances rounded to it are a hair's difference on
    // paper, and whole numbers that its engine writes and compresses in far less time.
    if (device.logicalDpiX() >= 600)
        f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// Colours for paper, whatever the screen's theme.
QPalette paperPalette() {
    QPalette p;
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Window, QColor(0xF2, 0xF2, 0xF2));
    p.setColor(QPalette::AlternateBase, QColor(0xE4, 0xE4, 0xE4));
    p.setColor(QPalette::Mid, QColor(0x90, 0x90, 0x90));
    p.setColor(QPalette::Text, Qt::black);
    return p;
}

// A missing length goes to the model as -1.
timeline::Model stripModel(const card::CueEntry& e) {
    timeline::Model m;
    m.lengthMs = e.lengthMs.value_or(-1);
    m.envelope = e.envelope;
    m.envelopeRate = e.envelopeRate;
    m.setTimes(e.settings);
    return m;
}

// A font and its metrics on the device, made once per sheet: entries draw the same few fonts.
struct SheetFont {
    SheetFont(double points, bool bold, QPaintDevice* device)
        : font(sheetFont(*device, points, bold)), metrics(font, device) {
        // -1 marks an advance not yet measured.
        advances.fill(-1);
    }

    // Whether text is one line no wider than width in this font alone (drawn as a plain string).
    // Its characters' own advances, with room for kerning, settle nearly every line without
    // shaping it; only lines near the width are measured whole. (A line judged too long is laid
    // out, which draws a line that fits the same.)
    bool fitsOnOneLine(QStringView text, double width) const {
        double bound = 0;
        for (QChar c : text) {
            // Latin-1 characters use their own code as the slot and the en dash uses 256; any
            // other character makes the line count as not fitting, so it is laid out.
            const int slot = c.unicode() <= 0xFF ? c.unicode() : c == u'\u2013' ? 256 : -1;
            if (slot < 0)
                return false; // perhaps from another font, whose line is taller
            if (advances[slot] < 0)
                advances[slot] = metrics.horizontalAdvance(c);
            bound += advances[slot];
        }
        if (bound > width * 1.1)
            return false; // kerning takes far less off a line
        // Example: for width 400 and line height 12, a sum of 350 gives 379.5 and passes unshaped;
        // a sum of 390 gives 421.5 and is measured whole; a sum of 450 was already refused above
        // 440.
        return bound * 1.05 + metrics.height() <= width ||
               metrics.horizontalAdvance(text.toString()) <= width;
    }

    QFont font;
    QFontMetricsF metrics;
    // Set by the SheetPainter constructor and used for lines drawn as plain strings.
    double lineHeight = 0;                    // one line as laidOut stacks it
    // mutable so the const fitsOnOneLine can fill it.
    mutable std::array<double, 257> advances; // Latin-1 and the en dash, as first met
};

struct Line {
    QString text;
    const SheetFont* font = nullptr;
    QColor colour = Qt::black;
};

// The lines are Run and the settings, then Pauses and Outputs only when they have items, then one
// Check line per mark in the mark font and colour.
QList<Line> entryLines(const card::CueEntry& e, const SheetFont& body, const SheetFont& mark) {
    QList<Line> lines;
    lines.append({u"Run: "_s + card::runText(e), &body});
    QString settings =
        u"Remote: %1 \u00b7 Volume %2"_s.arg(card::fadeModeText(e.settings.fadeMode), e.settings.volume);
    if (e.settings.autoPlayNext)
        settings += u" \u00b7 Auto play next"_s;
    lines.append({settings, &body});
    if (!e.pauses.isEmpty()) {
        QStringList pauses;
        for (const card::CueTime& p : e.pauses)
            pauses.append(card::cueClock(qint64(p.seconds) * 1000));
        lines.append({u"Pauses: "_s + pauses.join(u", "_s), &body});
    }
    if (!e.switches.isEmpty()) {
        QStringList switches;
        for (const card::CueSwitch& s : e.switches)
            switches.append(card::switchText(s));
        lines.append({u"Outputs: "_s + switches.join(u", "_s), &body});
    }
    for (const QString& text : e.marks)
        lines.append({u"Check: "_s + text, &mark, kMark});
    return lines;
}

class SheetPainter {
public:
    // m_u is device units per point: at a logical 1200 DPI one point is about 16.67 units.
    SheetPainter(QPagedPaintDevice& device, const card::CueSheet& sheet, const QDate& date)
        : m_device(device), m_sheet(sheet), m_date(date), m_u(device.logicalDpiY() / 72.0),
          m_titleFont(13, true, &device), m_cardFont(9, false, &device), m_footerFont(8, false, &device),
          m_entryFont(10, true, &device), m_bodyFont(8.5, false, &device), m_markFont(8.5, true, &device),
          m_stripFont(sheetFont(device, 8)), m_palette(paperPalette()) {
        // Set first, because textWidth() and the heights below read it.
        m_page = QRectF(0, 0, device.width(), device.height());
        // The entry title's one-line height at the text column's width.
        m_titleHeight = height(u"X"_s, m_entryFont.font, textWidth());
        // Measured once: every page's header and footer has one line of each.
        m_headerTitleHeight = height(u"X"_s, m_titleFont.font, m_page.width());
        m_cardHeight = height(u"X"_s, m_cardFont.font, m_page.width());
        m_footerHeight = height(u"X"_s, m_footerFont.font, m_page.width());
        // Laid out only for their height: one line as laidOut would stack it.
        for (SheetFont* f : {&m_bodyFont, &m_markFont})
            laidOut(u"X"_s, f->font, &f->lineHeight);
    }

    double pt(double points) const { return points * m_u; }

    double height(const QString& text, const QFont& font, double width) const {
        const QFontMetricsF fm(font, &m_device);
        // A height of 1e6 leaves the wrapped text room to run its full height.
        return fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
    }

    double textWidth() const { return m_page.width() - pt(kStripWidthPt + kGapPt); }
    double stripHeight() const {
        const QSize s = timeline::stripSize();
        // Keeps the strip's own aspect at the column width: a strip of 400 by 100 becomes 50
        // points high.
        return pt(kStripWidthPt) * s.height() / s.width();
    }

    // A line wrapped to the text column, laid out once for the pagination and the painting, the
    // way QPainter::drawText lays out a rectangle's text.
    std::unique_ptr<QTextLayout> laidOut(const QString& text, const QFont& font, double* height) const {
        auto layout = std::make_unique<QTextLayout>(text, font, &m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        const double leading = QFontMetricsF(font, &m_device).leading();
        // Starts at minus the leading so the first line sits at 0; each next line is one leading
        // lower, rounded up to a whole unit.
        double h = -leading;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            // Zero when the strip and gap are wider than the page.
            line.setLineWidth(std::max(0.0, textWidth()));
            h = std::ceil(h + leading);
            line.setPosition(QPointF(0, h));
            h += line.height();
        }
        layout->endLayout();
        *height = std::max(0.0, h);
        return layout;
    }

    // Nearly every line fits the column in the sheet's own family: it is drawn as a plain string.
    // Only the others are laid out (wrapped, or in another font's height).
    struct Block {
        QList<Line> lines;
        std::vector<std::unique_ptr<QTextLayout>> layouts; // null for a line drawn as a string
        QList<double> heights;
        double height = 0;
    };
    Block blockOf(const card::CueEntry& e) const {
        Block b;
        b.lines = entryLines(e, m_bodyFont, m_markFont);
        double h = m_titleHeight;
        for (const Line& l : b.lines) {
            // Kept for a plain string; laidOut overwrites it with the wrapped height.
            double lineHeight = l.font->lineHeight;
            if (l.font->fitsOnOneLine(l.text, textWidth()))
                b.layouts.push_back(nullptr);
            else
                b.layouts.push_back(laidOut(l.text, l.font->font, &lineHeight));
            b.heights.append(lineHeight);
            h += lineHeight;
        }
        // An entry is at least as tall as its strip plus one point, then the gap, which is the
        // same sum entry() returns when it paints.
        b.height = std::max(h, stripHeight() + pt(1)) + pt(kEntryGapPt);
        return b;
    }

    QString totalText() const {
        QString text = u"Total run time %1"_s.arg(card::cueClock(m_sheet.totalMs));
        if (m_sheet.unknownLengths)
            text += u" (%1 of unknown length not counted)"_s.arg(m_sheet.unknownLengths);
        // The pause count always shows, singular for 1.
        text += u" \u00b7 %1 %2"_s.arg(m_sheet.pauseCount)
                    .arg(m_sheet.pauseCount == 1 ? u"pause"_s : u"pauses"_s);
        if (m_sheet.remoteWaits)
            text += u" \u00b7 %1 more %2 for the remote"_s.arg(m_sheet.remoteWaits)
                        .arg(m_sheet.remoteWaits == 1 ? u"start waits"_s : u"starts wait"_s);
        return text;
    }

    // Equals what header() returns, so pages hold what is painted.
    double headerHeight() const { return m_headerTitleHeight + m_cardHeight + pt(8); }
    // Reserved at the page's bottom; footer() draws there and moves nothing.
    double footerHeight() const { return m_footerHeight + pt(6); }

    // Pages as the first entry index of each; the totals go after the last entry.
    QList<int> paginate(bool* totalsOnNewPage) const {
        const double usable = m_page.height() - headerHeight() - footerHeight();
        QList<int> starts{0};
        double y = 0;
        for (int i = 0; i < int(m_blocks.size()); ++i) {
            const double h = m_blocks[i].height;
            // y > 0 puts a block taller than the usable height on a page by itself rather than
            // before an empty page.
            if (y > 0 && y + h > usable) {
                starts.append(i);
                y = 0;
            }
            y += h;
        }
        // Measured in the font and width the totals are painted in, plus 6 points.
        const double totals = height(totalText(), sheetFont(m_device, 10, true), m_page.width()) + pt(6);
        *totalsOnNewPage = y > 0 && y + totals > usable;
        return starts;
    }

    std::optional<int> paint() {
        m_blocks.clear();
        m_blocks.reserve(m_sheet.entries.size());
        for (const card::CueEntry& e : m_sheet.entries)
            m_blocks.push_back(blockOf(e));
        bool totalsOnNewPage = false;
        const QList<int> starts = paginate(&totalsOnNewPage);
        const int pages = int(starts.size()) + (totalsOnNewPage ? 1 : 0);
        QPainter p;
        if (!p.begin(&m_device))
            return std::nullopt;
        p.setRenderHint(QPainter::Antialiasing, false);
        double y = 0;
        for (int page = 0; page < pages; ++page) {
            // newPage for each page after the first; a failure ends painting with no result.
            if (page > 0 && !m_device.newPage())
                return std::nullopt;
            y = header(p) + footer(p, page + 1, pages);
            // On an extra totals page both bounds are the entry count, so only the header and
            // footer come before the totals.
            const int from = page < starts.size() ? starts[page] : int(m_sheet.entries.size());
            const int to = page + 1 < starts.size() ? starts[page + 1] : int(m_sheet.entries.size());
            for (int i = from; i < to; ++i)
                y += entry(p, m_sheet.entries[i], m_blocks[i], y);
        }
        p.setFont(sheetFont(m_device, 10, true));
        p.setPen(Qt::black);
        // Painted below the last entry, at y from the final page.
        p.drawText(QRectF(0, y + pt(2), m_page.width(), pt(40)), Qt::TextWordWrap, totalText());
        // The page count when the painter ends without error.
        return p.end() ? std::optional<int>(pages) : std::nullopt;
    }

private:
    double header(QPainter& p) {
        const QString title = m_sheet.name.isEmpty() ? u"Playlist %1"_s.arg(m_sheet.number)
                                                     : u"Playlist %1: %2"_s.arg(m_sheet.number, m_sheet.name);
        p.setPen(Qt::black);
        p.setFont(m_titleFont.font);
        const double h1 = m_headerTitleHeight;
        p.drawText(QRectF(0, 0, m_page.width(), h1), Qt::AlignLeft | Qt::AlignTop, title);
        p.setFont(m_cardFont.font);
        const double h2 = m_cardHeight;
        p.drawText(QRectF(0, h1, m_page.width(), h2), Qt::AlignLeft | Qt::AlignTop,
                   u"Card: "_s + m_sheet.card);
        // The date shares the card line, aligned right, in the locale's long format.
        p.drawText(QRectF(0, h1, m_page.width(), h2), Qt::AlignRight | Qt::AlignTop,
                   QLocale().toString(m_date, QLocale::LongFormat));
        p.setPen(QPen(Qt::black, pt(0.7)));
        // A rule 3 points under the card line; the entries start 8 points below the header text.
        p.drawLine(QPointF(0, h1 + h2 + pt(3)), QPointF(m_page.width(), h1 + h2 + pt(3)));
        return h1 + h2 + pt(8);
    }

    double footer(QPainter& p, int page, int pages) {
        p.setPen(Qt::black);
        p.setFont(m_footerFont.font);
        const double h = m_footerHeight;
        p.drawText(QRectF(0, m_page.height() - h, m_page.width(), h), Qt::AlignHCenter | Qt::AlignBottom,
                   u"Page %1 of %2"_s.arg(page).arg(pages));
        return 0;
    }

    double entry(QPainter& p, const card::CueEntry& e, const Block& block, double top) {
        const double w = textWidth();
        const SheetFont& f = m_entryFont;
        // A missing entry's title and length are in the mark colour.
        p.setPen(e.missing ? kMark : QColor(Qt::black));
        p.setFont(f.font);
        const double h0 = m_titleHeight;
        const QString length = e.lengthMs ? card::cueClock(*e.lengthMs) : u"length unknown"_s;
        const double lengthAdvance = f.metrics.horizontalAdvance(length);
        // Keeps 8 points between the title and the length.
        const double lengthWidth = lengthAdvance + pt(8);
        const QString title = u"%1.  %2"_s.arg(e.row).arg(e.track);
        // Drawn where a top-aligned rectangle would put it: the baseline an ascent below the top.
        if (f.fitsOnOneLine(title, w - lengthWidth))
            p.drawText(QPointF(0, top + f.metrics.ascent()), title);
        else
            p.drawText(QRectF(0, top, w - lengthWidth, h0), Qt::AlignLeft | Qt::AlignTop,
                       f.metrics.elidedText(title, Qt::ElideMiddle, w - lengthWidth));
        // The length ends at the text column's right edge.
        p.drawText(QPointF(w - lengthAdvance, top + f.metrics.ascent()), length);
        double y = top + h0;
        for (qsizetype i = 0; i < block.lines.size(); ++i) {
            const Line& l = block.lines[i];
            p.setPen(l.colour);
            // The same choices blockOf made, so the painted lines take the heights the pagination
            // counted.
            if (block.layouts[i]) {
                block.layouts[i]->draw(&p, QPointF(0, y));
            } else {
                // Only plain strings need the font set; each layout carries its own.
                p.setFont(l.font->font);
                p.drawText(QPointF(0, y + l.font->metrics.ascent()), l.text);
            }
            y += block.heights[i];
        }
        // The strip at the window's own size, scaled to the column.
        const QSize natural = timeline::stripSize();
        p.save();
        p.translate(m_page.width() - pt(kStripWidthPt), top + pt(1));
        // One scale for both axes, from the width alone, so the strip keeps the aspect that
        // stripHeight() assumes.
        p.scale(pt(kStripWidthPt) / natural.width(), pt(kStripWidthPt) / natural.width());
        timeline::paintStrip(p, QRect(QPoint(0, 0), natural), stripModel(e), m_palette, m_stripFont);
        p.restore();
        const double bottom = std::max(y, top + stripHeight() + pt(1)) + pt(kEntryGapPt);
        p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), pt(0.4)));
        p.drawLine(QPointF(0, bottom - pt(kEntryGapPt / 2)),
                   QPointF(m_page.width(), bottom - pt(kEntryGapPt / 2)));
        // The entry's height, by which the caller moves down.
        return bottom - top;
    }

    QPagedPaintDevice& m_device;
    const card::CueSheet& m_sheet;
    QDate m_date;
    double m_u;
    double m_titleHeight = 0;
    double m_headerTitleHeight = 0;
    double m_cardHeight = 0;
    double m_footerHeight = 0;
    SheetFont m_titleFont;
    SheetFont m_cardFont;
    SheetFont m_footerFont;
    SheetFont m_entryFont;
    SheetFont m_bodyFont;
    SheetFont m_markFont;
    QFont m_stripFont;
    QPalette m_palette;
    std::vector<Block> m_blocks;
    QRectF m_page;
};

} // namespace

QPageSize::PageSizeId defaultCueSheetPageSize() {
    // Letter where the locale measures in the US system, A4 elsewhere.
    return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4;
}

std::optional<int> paintCueSheet(QPagedPaintDevice& device, const card::CueSheet& sheet, const QDate& date) {
    return SheetPainter(device, sheet, date).paint();
}

std::optional<QString> writeCueSheetPdf(const QString& path, const card::CueSheet& sheet,
                                        QPageSize::PageSizeId pageSize, const QDate& date) {
    // The target is replaced only by commit(); any early return leaves it as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return u"%1: %2"_s.arg(path, file.errorString());
    {
        // Scoped so the writer is gone before the file is committed.
        QPdfWriter writer(&file);
        writer.setTitle(sheet.name.isEmpty() ? u"Playlist %1"_s.arg(sheet.number)
                                             : u"Playlist %1: %2"_s.arg(sheet.number, sheet.name));
        writer.setCreator(u"Veltrio Playlist Setup"_s);
        // With these margins the painter's page, and so m_page, is the area inside them.
        writer.setPageLayout(QPageLayout(QPageSize(pageSize), QPageLayout::Portrait,
                                         QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                         QPageLayout::Millimeter));
        // A failed painting returns before commit, so nothing is written to path.
        if (!paintCueSheet(writer, sheet, date))
            return u"%1: the cue sheet could not be drawn"_s.arg(path);
    }
    if (!file.commit())
        return u"%1: %2"_s.arg(path, file.errorString());
    return std::nullopt;
}

} // namespace printing
