#include "check/report_format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace check {

namespace {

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

QString reportText(const Report& report) {
    QString text = u"Check of the card in %1\n"_s.arg(report.card);
    if (report.status == Report::NotACard)
        return text + u"The folder cannot be read as a card: "_s + report.failure + u'\n';
    if (report.status == Report::Cancelled)
        text += u"The check was cancelled: the findings below are incomplete.\n"_s;
    const int errors = report.count(Severity::Error);
    const int warnings = report.count(Severity::Warning);
    const int information = report.count(Severity::Information);
    if (report.findings.isEmpty()) {
        if (report.status == Report::Checked)
            text += u"No problems found: the card is ready for the device.\n"_s;
        return text;
    }
    text += counted(errors, u"error"_s, u"errors"_s) + u", "_s +
            counted(warnings, u"warning"_s, u"warnings"_s) + u", "_s + QString::number(information) +
            u" information\n"_s;

    for (Severity severity : {Severity::Error, Severity::Warning, Severity::Information}) {
        // Codes in the order their first finding comes in the sorted report.
        QStringList codes;
        QHash<QString, QList<const Finding*>> byCode;
        for (const Finding& f : report.findings) {
            if (f.severity != severity)
                continue;
            if (!byCode.contains(f.code))
                codes.append(f.code);
            byCode[f.code].append(&f);
        }
        if (codes.isEmpty())
            continue;
        text += u'\n' + heading(severity) + u'\n';
        for (const QString& code : std::as_const(codes)) {
            const auto& list = byCode[code];
            text += u"  %1 (%2)\n"_s.arg(code).arg(list.size());
            for (const Finding* f : list) {
                const QString place = placeText(*f);
                text += u"    "_s + (place.isEmpty() ? QString() : place + u": "_s) + f->message + u'\n';
            }
        }
    }
    return text;
}

QByteArray reportJson(const Report& report) {
    QJsonArray findings;
    for (const Finding& f : report.findings) {
        findings.append(QJsonObject{
            {u"severity"_s, severityName(f.severity)},
            {u"code"_s, f.code},
            {u"file"_s, orNull(f.file)},
            {u"playlist"_s, orNull(f.playlist)},
            {u"entry"_s, f.entry ? QJsonValue(*f.entry) : QJsonValue(QJsonValue::Null)},
            {u"slot"_s, orNull(f.slot)},
            {u"message"_s, f.message},
        });
    }
    const QJsonObject root{
        {u"card"_s, report.card},
        {u"errors"_s, report.count(Severity::Error)},
        {u"warnings"_s, report.count(Severity::Warning)},
        {u"information"_s, report.count(Severity::Information)},
        {u"findings"_s, findings},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace check
