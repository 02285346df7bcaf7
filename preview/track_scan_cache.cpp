#include "preview/track_scan_cache.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <sys/stat.h>

namespace media {

// Asked for every entry of a long playlist on the window's thread: one stat, and the time kept in
// UTC (the local time QFileInfo gives costs a time-zone conversion per file).
FileStamp TrackScanCache::stampOf(const QString& path) {
    if (path.isEmpty())
        return {};
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    return {qint64(st.st_size), QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)};
}

namespace {
// Already absolute with nothing to clean away: "/", no "." or ".." part, no doubled or trailing slash.
bool isCleanAbsolute(QStringView path) {
    if (!path.startsWith(u'/') || path.endsWith(u'/'))
        return false;
    qsizetype part = 1; // where the current part starts
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != u'/')
            continue;
        const QStringView name = path.sliced(part, i - part);
        if (name.isEmpty() || name == u"." || name == u"..")
            return false;
        part = i + 1;
    }
    return true;
}
} // namespace

QString TrackScanCache::keyOf(const QString& path) {
    return isCleanAbsolute(path) ? path : QFileInfo(path).absoluteFilePath();
}

std::optional<TrackScan> TrackScanCache::find(const QString& path, ScanMode mode) const {
    const FileStamp stamp = stampOf(path);
    if (!stamp.isValid())
        return std::nullopt;
    const QMutexLocker lock(&m_mutex);
    const auto entry = m_entries.constFind(keyOf(path));
    if (entry == m_entries.cend() || entry->stamp != stamp || entry->mode < mode)
        return std::nullopt;
    return entry->scan;
}

void TrackScanCache::insert(const QString& path, const FileStamp& stamp, ScanMode mode,
                            const TrackScan& scan) {
    if (scan.cancelled || !stamp.isValid())
        return;
    const QMutexLocker lock(&m_mutex);
    Entry& entry = m_entries[keyOf(path)];
    if (entry.stamp == stamp && entry.mode > mode)
        return;
    entry = {stamp, mode, scan};
}

void TrackScanCache::clear() {
    const QMutexLocker lock(&m_mutex);
    m_entries.clear();
}

qsizetype TrackScanCache::size() const {
    const QMutexLocker lock(&m_mutex);
    return m_entries.size();
}

TrackScan cachedOrScanned(const QString& path, ScanMode mode, TrackScanCache* cache) {
    if (cache) {
        if (auto known = cache->find(path, mode))
            return *known;
    }
    // Stamped before the scan, so a file changed meanwhile is not kept as scanned.
    const FileStamp stamp = cache ? TrackScanCache::stampOf(path) : FileStamp{};
    TrackScan scan = scanTrack(path, mode);
    if (cache)
        cache->insert(path, stamp, mode, scan);
    return scan;
}

} // namespace media
