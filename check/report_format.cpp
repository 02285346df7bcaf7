/*
 * Renders a check Report as a text report and as JSON, each written straight to a QTextStream.
 * reportText and reportJson only wrap those writers in an in-memory stream. The text form groups
 * findings by severity and then by code, adding the left-out counts from report.more. The JSON
 * form is assembled by hand around Qt's output for each element, so that it can be written finding
 * by finding instead of as one document.
 */
#include "check/report_format.h"

#include "card/card_text.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace check {

namespace {

// This gives "1 error", "3 errors" and "0 errors".
QString counted(int n, const QString& one, const QString& many) {
    return n == 1 ? QString(u"1 "_s + one) : QString(QString::number(n) + u' ' + many);
}

QString heading(Severity severity) {
    switch (severity) {
    case Severity::Error:
        return u"Errors"_s;
    case Severity::Warning:
        return u"Warnings"_s;
    case Severity::Information:
        return u"Information"_s;
    }
    return {};
}

QJsonValue orNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// One line of the text report, made safe for a terminal.
void writeLine(QTextStream& out, const QString& text) {
    out << card::escapedControls(text) << '\n';
}

// An element of a top-level array: Qt's indented form, one level deeper.
void writeElement(QTextStream& out, const QJsonObject& object, bool last) {
    // Qt indents by four spaces. Shifting every line by eight more puts the object at the depth of
    // an element inside a top-level array. trimmed drops Qt's trailing line break, and only the
    // last element goes without a comma.
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Indented).trimmed();
    out << "        " << QString::fromUtf8(json).replace(u'\n', u"\n        "_s) << (last ? "\n" : ",\n");
}

// Qt's own string escaping is borrowed by writing a one-element array and slicing off its
// brackets: the string a"b becomes the quoted text "a\"b".
QString jsonText(const QString& text) {
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.sliced(1, json.size() - 2));
}

} // namespace

QString placeText(const Finding& finding) {
    QStringList parts;
    if (finding.file)
        parts.append(u'"' + *finding.file + u'"');
    if (finding.playlist)
        parts.append(u"playlist "_s + *finding.playlist);
    if (finding.entry)
        parts.append(u"entry "_s + QString::number(*finding.entry));
    if (finding.slot)
        parts.append(*finding.slot);
    return parts.join(u", "_s);
}

void writeReportText(const Report& report, QTextStream& out) {
    writeLine(out, u"Check of the card in %1"_s.arg(report.card));
    // A folder that is not a card ends the report after its failure line. A cancelled check goes
    // on to list what it found.
    if (report.status == Report::NotACard) {
        writeLine(out, u"The folder cannot be read as a card: "_s + report.failure);
        return;
    }
    if (report.status == Report::Cancelled)
        writeLine(out, u"The check was cancelled: the findings below are incomplete."_s);
    const int errors = report.count(Severity::Error);
    const int warnings = report.count(Severity::Warning);
    const int information = report.count(Severity::Information);
    // A cancelled check with no findings writes no "No problems" line, only the heading and its
    // cancel notice.
    if (report.findings.isEmpty()) {
        if (report.status == Report::Checked)
            writeLine(out, u"No problems found: the card is ready for the device."_s);
        return;
    }
    // Errors and warnings take singular or plural forms, but information never does: "2
    // information".
    writeLine(out, counted(errors, u"error"_s, u"errors"_s) + u", "_s +
                       counted(warnings, u"warning"_s, u"warnings"_s) + u", "_s +
                       QString::number(information) + u" information"_s);

    // Left-out counts are summed per code, whatever their severity.
    QHash<QString, int> more;
    for (const MoreLikeThis& m : report.more)
        more[m.code] += m.count;
    for (Severity severity : {Severity::Error, Severity::Warning, Severity::Information}) {
        // Codes in the order their first finding comes in the sorted report.
        QStringList codes;
        QHash<QString, QList<const Finding*>> byCode;
        for (const Finding& f : report.findings) {
            if (f.severity != severity)
                continue;
            // A code is appended only the first time it appears, so codes keep the order of the
            // sorted findings. The pointers stay valid while report lives.
            if (!byCode.contains(f.code))
                codes.append(f.code);
            byCode[f.code].append(&f);
        }
        if (codes.isEmpty())
            continue;
        out << '\n';
        writeLine(out, heading(severity));
        for (const QString& code : std::as_const(codes)) {
            const auto& list = byCode[code];
            const int left = more.value(code);
            // The count includes findings that were left out: 20 listed plus 35 more shows "(55)".
            writeLine(out, u"  %1 (%2)"_s.arg(code).arg(list.size() + left));
            for (const Finding* f : list) {
                const QString place = placeText(*f);
                // A finding about the whole card has an empty place and gets no "place: " prefix.
                writeLine(out, u"    "_s + (place.isEmpty() ? QString() : place + u": "_s) + f->message);
            }
            if (left > 0)
                writeLine(out, u"    "_s + MoreLikeThis{severity, code, left}.text());
        }
    }
}

QString reportText(const Report& report) {
    QString text;
    QTextStream out(&text);
    writeReportText(report, out);
    out.flush();
    return text;
}

void writeReportJson(const Report& report, QTextStream& out) {
    out << "{\n    \"card\": " << jsonText(report.card) << ",\n";
    out << "    \"errors\": " << report.count(Severity::Error) << ",\n";
    out << "    \"warnings\": " << report.count(Severity::Warning) << ",\n";
    out << "    \"information\": " << report.count(Severity::Information) << ",\n";
    // An empty array is written on one line. No findings gives "findings": [], while a non-empty
    // array opens with a line break and closes indented on a line of its own.
    out << "    \"findings\": [" << (report.findings.isEmpty() ? "" : "\n");
    for (qsizetype i = 0; i < report.findings.size(); ++i) {
        const Finding& f = report.findings[i];
        writeElement(out,
                     QJsonObject{
                         {u"severity"_s, severityName(f.severity)},
                         {u"code"_s, f.code},
                         {u"file"_s, orNull(f.file)},
                         {u"playlist"_s, orNull(f.playlist)},
                         {u"entry"_s, f.entry ? QJsonValue(*f.entry) : QJsonValue(QJsonValue::Null)},
                         {u"slot"_s, orNull(f.slot)},
                         {u"message"_s, f.message},
                     },
                     i + 1 == report.findings.size());
    }
    out << (report.findings.isEmpty() ? "" : "    ") << "],\n";
    out << "    \"more\": [" << (report.more.isEmpty() ? "" : "\n");
    for (qsizetype i = 0; i < report.more.size(); ++i) {
        const MoreLikeThis& m = report.more[i];
        writeElement(out,
                     QJsonObject{
                         {u"severity"_s, severityName(m.severity)},
                         {u"code"_s, m.code},
                         {u"count"_s, m.count},
                         {u"message"_s, m.text()},
                     },
                     i + 1 == report.more.size());
    }
    out << (report.more.isEmpty() ? "" : "    ") << "]\n}\n";
}

QByteArray reportJson(const Report& report) {
    QByteArray json;
    // A QTextStream in Qt 6 encodes as UTF-8 by default, so non-ASCII names reach the byte array
    // as UTF-8.
    QTextStream out(&json);
    writeReportJson(report, out);
    out.flush();
    return json;
}

} // namespace check
