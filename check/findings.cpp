/*
 * Orders findings and bounds how many of each code a report keeps. findingLess compares severity,
 * playlist rank, entry, file, slot, code and then message. FindingCollector keeps, per code, a
 * max-heap of the m_perCode smallest findings and counts the rest in a MoreLikeThis. take empties
 * the collector into one sorted list and orders the counts by where each code first appears.
 */
#include "check/findings.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace check {

namespace {

// Selector order: 1..9, then 0; other texts after them.
int playlistRank(const std::optional<QString>& number) {
    // Findings without a playlist rank -1 and so sort before every playlist finding.
    if (!number)
        return -1;
    if (number->size() == 1 && number->at(0) >= u'0' && number->at(0) <= u'9')
        return number->at(0) == u'0' ? 10 : number->at(0).unicode() - u'0';
    // Texts longer than one character, or single characters that are not digits, share rank 11 and
    // sort after all the digits.
    return 11;
}

// Texts with numbers compare by the numbers' values: "output 2 slot 9" before "output 2 slot 10".
int compareNatural(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        // Digit runs compare by value: for "slot 9" against "slot 10", 9 < 10 gives -1 even though
        // '9' > '1'.
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            const qlonglong x = a.sliced(i, ei - i).toLongLong();
            const qlonglong y = b.sliced(j, ej - j).toLongLong();
            if (x != y)
                return x < y ? -1 : 1;
            // Runs with equal values, such as "07" and "7", are stepped past as equal.
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // When one text runs out first, the shorter remainder sorts first: "slot" before "slot 1".
    return (a.size() - i) < (b.size() - j) ? -1 : ((a.size() - i) > (b.size() - j) ? 1 : 0);
}

int compareOptionalText(const std::optional<QString>& a, const std::optional<QString>& b, bool natural) {
    if (!a || !b)
        return int(bool(a)) - int(bool(b));
    if (natural)
        return compareNatural(*a, *b);
    // The case-sensitive compare breaks case-only ties, so "a" and "A" still get a fixed order.
    const int c = QString::compare(*a, *b, Qt::CaseInsensitive);
    return c != 0 ? c : QString::compare(*a, *b);
}

} // namespace

QString severityName(Severity severity) {
    switch (severity) {
    case Severity::Error:
        return u"error"_s;
    case Severity::Warning:
        return u"warning"_s;
    case Severity::Information:
        return u"information"_s;
    }
    return {};
}

bool findingLess(const Finding& a, const Finding& b) {
    if (a.severity != b.severity)
        return a.severity < b.severity;
    if (const int p = playlistRank(a.playlist) - playlistRank(b.playlist))
        return p < 0;
    if (a.entry != b.entry)
        return a.entry < b.entry; // nullopt first
    if (const int f = compareOptionalText(a.file, b.file, false))
        return f < 0;
    if (const int s = compareOptionalText(a.slot, b.slot, true))
        return s < 0;
    if (a.code != b.code)
        return a.code < b.code;
    return a.message < b.message;
}

void sortFindings(QList<Finding>& findings) {
    // Stable, so findings that compare equal keep their arrival order.
    std::stable_sort(findings.begin(), findings.end(), findingLess);
}

QString MoreLikeThis::text() const {
    return u"and %1 more like this"_s.arg(count);
}

void FindingCollector::countLeftOut(const Finding& finding) {
    // operator[] creates the code's entry, so a code whose findings are all left out still appears
    // in take's counts.
    Code& code = m_codes[finding.code];
    code.more.severity = finding.severity;
    code.more.code = finding.code;
    ++code.more.count;
}

void FindingCollector::add(Finding finding) {
    Code& code = m_codes[finding.code];
    code.more.severity = finding.severity;
    code.more.code = finding.code;
    // front() is the largest kept finding; with perCode 100, a 101st finding either replaces that
    // front or is only counted, so 100 stay kept and the count rises by one.
    if (code.heap.size() >= m_perCode) {
        // Full: keep the smaller of the new finding and the largest kept one.
        if (!findingLess(finding, code.heap.front())) {
            ++code.more.count;
            return;
        }
        // pop_heap moves the largest to the back, where the new finding overwrites it; push_heap
        // then restores heap order.
        std::pop_heap(code.heap.begin(), code.heap.end(), findingLess);
        code.heap.back() = std::move(finding);
        std::push_heap(code.heap.begin(), code.heap.end(), findingLess);
        ++code.more.count;
        return;
    }
    code.heap.append(std::move(finding));
    std::push_heap(code.heap.begin(), code.heap.end(), findingLess);
}

void FindingCollector::addForEntry(QList<Finding> findings) {
    if (findings.size() > kMaxFindingsPerEntry) {
        // Sorting first keeps the smallest kMaxFindingsPerEntry; each finding past them is counted
        // under its own code.
        sortFindings(findings);
        for (qsizetype i = kMaxFindingsPerEntry; i < findings.size(); ++i)
            countLeftOut(findings[i]);
        findings.resize(kMaxFindingsPerEntry);
    }
    for (Finding& f : findings)
        add(std::move(f));
}

void FindingCollector::clear() {
    m_codes.clear();
}

bool FindingCollector::isEmpty() const {
    return m_codes.isEmpty();
}

void FindingCollector::take(QList<Finding>* findings, QList<MoreLikeThis>* more) {
    findings->clear();
    more->clear();
    // QHash iteration order is unspecified, which is why the list is sorted afterwards.
    for (Code& code : m_codes) {
        findings->append(code.heap);
        if (code.more.count > 0)
            more->append(code.more);
    }
    sortFindings(*findings);
    // In the order each code's first finding comes in the report.
    QHash<QString, qsizetype> firstAt;
    // Walking backwards lets the smallest index, a code's first finding, be the last one written.
    for (qsizetype i = findings->size() - 1; i >= 0; --i)
        firstAt[findings->at(i).code] = i;
    std::stable_sort(more->begin(), more->end(), [&](const MoreLikeThis& a, const MoreLikeThis& b) {
        // A code with no kept finding gets findings->size() and so goes after every code that has
        // one.
        return firstAt.value(a.code, findings->size()) < firstAt.value(b.code, findings->size());
    });
    m_codes.clear();
}

} // namespace check
