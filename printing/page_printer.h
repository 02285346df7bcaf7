#pragma once
// A page printer in the manner of a classic printer object: a current font, a current position in
// twips from the sheet's top-left corner, text lines, page breaks, and a document that is begun by
// its first output and sent only by endDoc().

#include <QList>
#include <QString>

class QFont;
class QPrinter;

namespace printing {

struct FontSpec {
    QString name;
    bool bold = false;
    float points = 0;
    friend bool operator==(const FontSpec&, const FontSpec&) = default;
};

class PagePrinter {
public:
    virtual ~PagePrinter() = default;

    // The sheet's size in whole twips.
    virtual qint32 pageWidth() const = 0;
    virtual qint32 pageHeight() const = 0;

    void setFontName(const QString& name) { m_font.name = name; }
    void setFontBold(bool bold) { m_font.bold = bold; }
    void setFontSize(float points) { m_font.points = points; }
    const FontSpec& font() const { return m_font; }

    float currentX() const { return m_x; }
    float currentY() const { return m_y; }
    void setCurrentX(float x) { m_x = x; }
    void setCurrentY(float y) { m_y = y; }

    // Draws text with the top of its line at the current position, then ends the line:
    // x back to the left edge, y down by one line height of the current font.
    void printLine(const QString& text) {
        drawText(m_x, m_y, m_font, text);
        m_x = 0;
        m_y += lineHeight(m_font);
    }

    virtual void newPage() = 0;
    // Sends the document; false when the printer failed (errorString() says what failed).
    virtual bool endDoc() = 0;
    // Drops the unfinished document: nothing of it reaches the printer.
    virtual void abortDoc() = 0;
    virtual QString errorString() const { return {}; }

protected:
    virtual float lineHeight(const FontSpec& font) const = 0; // twips
    virtual void drawText(float x, float y, const FontSpec& font, const QString& text) = 0;

private:
    FontSpec m_font;
    float m_x = 0;
    float m_y = 0;
};

// Draws on a QPrinter in full-sheet coordinates. Pages are kept until endDoc() so that an aborted
// printout sends nothing: Qt's PDF and CUPS engines cannot withdraw a document once it is begun.
class QPrinterPagePrinter final : public PagePrinter {
public:
    explicit QPrinterPagePrinter(QPrinter& printer);

    qint32 pageWidth() const override;
    qint32 pageHeight() const override;
    void newPage() override;
    bool endDoc() override;
    void abortDoc() override;
    QString errorString() const override { return m_error; }

    static QFont toQFont(const FontSpec& wanted);

protected:
    float lineHeight(const FontSpec& font) const override;
    void drawText(float x, float y, const FontSpec& font, const QString& text) override;

private:
    struct Line {
        float x;
        float y;
        FontSpec font;
        QString text;
    };
    using Page = QList<Line>;

    bool render();

    QPrinter& m_printer;
    QList<Page> m_pages{Page{}};
    bool m_begun = false;
    QString m_error;
    mutable FontSpec m_measured;
    mutable float m_measuredHeight = 0;
};

} // namespace printing
