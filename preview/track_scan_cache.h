#pragma once
// Scans kept in memory, each valid while its file keeps the size and modification time it had
// when the scan began. Safe to use from several threads.

#include "preview/track_scan.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

namespace media {

struct FileStamp {
    qint64 size = -1;
    QDateTime modified;
    bool isValid() const { return size >= 0 && modified.isValid(); }
    bool operator==(const FileStamp&) const = default;
};

class TrackScanCache {
public:
    // Absolute path, size and modification time; an invalid stamp when there is no such file.
    static FileStamp stampOf(const QString& path);
    static QString keyOf(const QString& path);

    // The scan of the file as it is now, when one at least as full as mode is stored.
    std::optional<TrackScan> find(const QString& path, ScanMode mode) const;
    // Keeps scan for the file as stamp saw it; cancelled scans and missing files are not kept,
    // and a length-only scan never replaces an envelope of the same file state.
    void insert(const QString& path, const FileStamp& stamp, ScanMode mode, const TrackScan& scan);
    void clear();
    qsizetype size() const;

private:
    struct Entry {
        FileStamp stamp;
        ScanMode mode = ScanMode::LengthOnly;
        TrackScan scan;
    };
    mutable QMutex m_mutex;
    QHash<QString, Entry> m_entries;
};

// The one "cached length or scan" path: the file's scan at least as full as mode, from cache when
// it holds one for the file as it is now, else scanned here and kept there (cache may be null).
TrackScan cachedOrScanned(const QString& path, ScanMode mode, TrackScanCache* cache);

} // namespace media
