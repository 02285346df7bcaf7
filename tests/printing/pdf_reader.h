/*
 * Runs poppler's pdfinfo, pdffonts and pdftotext on a PDF and parses their output for tests.
 * runTool starts a tool and returns its standard output, or an empty string on failure.
 * pdfPageCount reads the Pages line, pdfFonts returns the raw font table, and pdfPages turns
 * pdftotext's -bbox-layout XHTML into pages of text lines with their top-left corners.
 * havePdfTools lets a test skip when any of the three tools is absent.
 */
#pragma once
// Reads back a printed PDF through poppler's command-line tools: page count, page size, and the
// text lines of each page with their boxes in points.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>

struct PdfLine {
    double xMin = 0;
    double yMin = 0;
    QString text; // words joined by one blank
};

struct PdfPage {
    double width = 0;
    double height = 0;
    QList<PdfLine> lines;
};

inline bool havePdfTools() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty();
}

inline QString runTool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    // Each run gets thirty seconds; a tool that hangs, fails or cannot start yields an empty
    // string, which callers read as no data.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline int pdfPageCount(const QString& pdf) {
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
            .match(info);
    // -1 when no Pages line is found, which is also the answer when pdfinfo failed.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

inline QString pdfFonts(const QString& pdf) {
    return runTool(QStringLiteral("pdffonts"), {pdf});
}

inline QList<PdfPage> pdfPages(const QString& pdf) {
    const QString xml =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-")});
    QList<PdfPage> pages;
    QXmlStreamReader r(xml);
    // Lines go to the page seen most recently, and a word counts only inside a line, joined to the
    // text before it with one blank. readElementText consumes the word's end tag, so only line end
    // tags reach the else branch. Empty input gives an empty list.
    PdfLine line;
    bool inLine = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const auto a = r.attributes();
            if (r.name() == QLatin1String("page")) {
                pages.append({a.value(QLatin1String("width")).toDouble(),
                              a.value(QLatin1String("height")).toDouble(),
                              {}});
            } else if (r.name() == QLatin1String("line")) {
                line = {
                    a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble(), {}};
                inLine = true;
            } else if (r.name() == QLatin1String("word") && inLine) {
                const QString word = r.readElementText();
                line.text += (line.text.isEmpty() ? QString() : QStringLiteral(" ")) + word;
            }
        } else if (r.isEndElement() && r.name() == QLatin1String("line")) {
            // A line that comes before any page is dropped.
            if (!pages.isEmpty())
                pages.last().lines.append(line);
            inLine = false;
        }
    }
    return pages;
}
