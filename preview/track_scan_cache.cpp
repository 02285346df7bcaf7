#include "preview/track_scan_cache.h"

#include <QFileInfo>
#include <QMutexLocker>

namespace media {

FileStamp TrackScanCache::stampOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return {info.size(), info.lastModified()};
}

QString TrackScanCache::keyOf(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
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
