#pragma once
// Scans MP3 files on a pool of threads, so the window never waits for them, and answers from a
// cache in memory. Lives in the window's thread; results arrive there through scanned().

#include "preview/track_scan.h"
#include "preview/track_scan_cache.h"

#include <QHash>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>

namespace media {

class TrackScanner : public QObject {
    Q_OBJECT

public:
    // Shares cache with other scanners when one is given.
    explicit TrackScanner(QObject* parent = nullptr, std::shared_ptr<TrackScanCache> cache = {});
    // Cancels what is running and waits for it.
    ~TrackScanner() override;

    // Answers through scanned(), from the cache when it holds the file as it is now (always
    // after request() returns). A file already being scanned is not scanned twice.
    void request(const QString& path, ScanMode mode = ScanMode::WithEnvelope);
    // The cached scan of the file as it is now, without scanning.
    std::optional<TrackScan> lookup(const QString& path, ScanMode mode = ScanMode::LengthOnly) const;
    // The scan ends soon and reports cancelled; nothing happens when path is not being scanned.
    void cancel(const QString& path);
    void cancelAll();
    // Cancels every scan and returns once none holds a file open (before a card is ejected).
    void cancelAllAndWait();

    int pendingCount() const { return int(m_pending.size()); }
    // Scans actually run (cache answers not counted).
    int scansStarted() const { return m_scansStarted; }
    TrackScanCache& cache() const { return *m_cache; }

signals:
    void scanned(const QString& path, const media::TrackScan& scan);

private:
    struct Pending {
        QString path; // as first requested
        ScanMode running = ScanMode::LengthOnly;
        ScanMode wanted = ScanMode::LengthOnly;
        std::shared_ptr<std::atomic<bool>> cancel;
    };
    void start(const QString& key, Pending& pending);
    void finished(const QString& key, ScanMode mode, const TrackScan& scan);

    std::shared_ptr<TrackScanCache> m_cache;
    QHash<QString, Pending> m_pending;
    QThreadPool m_pool;
    int m_scansStarted = 0;
};

} // namespace media
