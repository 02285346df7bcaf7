#include "backup/compare_text.h"

#include <QStringDecoder>

#include <vector>

using namespace Qt::StringLiterals;

namespace backup {

namespace {

// Past this many cells the common lines are found by position only: two 8 MB playlists would
// otherwise need gigabytes.
constexpr qint64 kMaxCells = 4'000'000;

// Longest common subsequence by table; pairs of (then, now) indexes, in order.
QList<std::pair<int, int>> commonLines(const QStringList& a, const QStringList& b) {
    const int n = int(a.size()), m = int(b.size());
    QList<std::pair<int, int>> pairs;
    if (qint64(n + 1) * (m + 1) > kMaxCells) {
        for (int i = 0; i < std::min(n, m); ++i)
            if (a[i] == b[i])
                pairs.append({i, i});
        return pairs;
    }
    std::vector<int> table(size_t(n + 1) * (m + 1), 0);
    auto at = [&](int i, int j) -> int& { return table[size_t(i) * (m + 1) + j]; };
    for (int i = n - 1; i >= 0; --i)
        for (int j = m - 1; j >= 0; --j)
            at(i, j) = a[i] == b[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    for (int i = 0, j = 0; i < n && j < m;) {
        if (a[i] == b[j]) {
            pairs.append({i, j});
            ++i, ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return pairs;
}

} // namespace

QStringList textLines(const QByteArray& bytes) {
    QStringDecoder decode("windows-1252");
    QString text = decode(bytes);
    if (decode.hasError())
        text = QString::fromLatin1(bytes);
    text.replace(u"\r\n"_s, u"\n"_s);
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.isEmpty() && bytes.isEmpty() ? QStringList() : text.split(u'\n');
}

QList<ComparedLine> compareText(const QByteArray& then, const QByteArray& now) {
    const QStringList a = textLines(then), b = textLines(now);
    QList<ComparedLine> lines;
    int i = 0, j = 0;
    // The lines between two common ones: removed beside added as changed, the rest alone.
    auto gap = [&](int toI, int toJ) {
        for (; i < toI && j < toJ; ++i, ++j)
            lines.append({ComparedLine::Changed, a[i], b[j]});
        for (; i < toI; ++i)
            lines.append({ComparedLine::Removed, a[i], {}});
        for (; j < toJ; ++j)
            lines.append({ComparedLine::Added, {}, b[j]});
    };
    for (const auto& [ci, cj] : commonLines(a, b)) {
        gap(ci, cj);
        lines.append({ComparedLine::Same, a[ci], b[cj]});
        ++i, ++j;
    }
    gap(int(a.size()), int(b.size()));
    return lines;
}

} // namespace backup
