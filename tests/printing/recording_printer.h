/*
 * A PagePrinter for tests that records each drawText, newPage, endDoc and abortDoc call as a
 * PrintOp in ops instead of drawing. Tests set the page size, the line height for each font size
 * through heightFor, and failEnd to make endDoc report failure. texts() then reads back the drawn
 * text, and kinds() reads the whole sequence as strings, with markers for page breaks, the end and
 * an abort.
 */
#pragma once
// A page printer that records what a printout does, with line heights set by the test.

#include "printing/page_printer.h"

#include <QList>

#include <functional>

struct PrintOp {
    enum Kind { Text, NewPage, End, Abort };
    Kind kind = Text;
    float x = 0;
    float y = 0;
    printing::FontSpec font;
    QString text;
};

class RecordingPrinter : public printing::PagePrinter {
public:
    qint32 width = 12240;
    qint32 height = 15840;
    // Line height in twips for a font size in points; by default as tall as the font.
    std::function<float(float)> heightFor = [](float points) { return points * 20; };
    bool failEnd = false;

    QList<PrintOp> ops;
    // Counts calls to pageWidth; it is mutable because pageWidth is const.
    mutable int widthReads = 0;

    qint32 pageWidth() const override {
        ++widthReads;
        return width;
    }
    qint32 pageHeight() const override { return height; }
    void newPage() override { ops.append({PrintOp::NewPage, 0, 0, {}, {}}); }
    bool endDoc() override {
        ops.append({PrintOp::End, 0, 0, {}, {}});
        // The End op is recorded even when failEnd makes the call report failure.
        return !failEnd;
    }
    void abortDoc() override { ops.append({PrintOp::Abort, 0, 0, {}, {}}); }
    QString errorString() const override { return QStringLiteral("the test printer failed"); }

    QList<PrintOp> texts() const {
        QList<PrintOp> out;
        for (const PrintOp& op : ops)
            if (op.kind == PrintOp::Text)
                out.append(op);
        return out;
    }
    QStringList kinds() const {
        QStringList out;
        for (const PrintOp& op : ops)
            out.append(op.kind == PrintOp::Text      ? op.text
                       : op.kind == PrintOp::NewPage ? QStringLiteral("<new page>")
                       : op.kind == PrintOp::End     ? QStringLiteral("<end>")
                                                     : QStringLiteral("<abort>"));
        return out;
    }

protected:
    float lineHeight(const printing::FontSpec& font) const override { return heightFor(font.points); }
    void drawText(float x, float y, const printing::FontSpec& font, const QString& text) override {
        ops.append({PrintOp::Text, x, y, font, text});
    }
};
