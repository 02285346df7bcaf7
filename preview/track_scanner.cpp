/*
 * Runs scans on a thread pool and answers from a shared cache, delivering every result on the
 * object's own thread through scanned(). request() folds repeat requests for one cleaned path into
 * a single Pending entry, which is kept until finished() reports it. Each run gets a fresh cancel
 * flag, then stamps the file, scans it, stores the scan in the cache and posts finished() back
 * through a queued call. finished() either starts the entry again with its current wanted mode or
 * removes it and emits.
 */
#include "preview/track_scanner.h"

#include <QThread>

namespace media {

TrackScanner::TrackScanner(QObject* parent, std::shared_ptr<TrackScanCache> cache)
    : QObject(parent), m_cache(cache ? std::move(cache) : std::make_shared<TrackScanCache>()) {
    qRegisterMetaType<media::TrackScan>();
    // At least one thread, whatever count the system reports.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

TrackScanner::~TrackScanner() {
    cancelAll();
    // Waits because every queued task captures this and the pool.
    m_pool.waitForDone();
}

void TrackScanner::request(const QString& path, ScanMode mode) {
    const QString key = TrackScanCache::keyOf(path);
    if (const auto pending = m_pending.find(key); pending != m_pending.end()) {
        pending->wanted = std::max(pending->wanted, mode);
        pending->cancel->store(false); // asked for again: a cancelled scan is run anew
        return;
    }
    if (const std::optional<TrackScan> cached = m_cache->find(path, mode)) {
        QMetaObject::invokeMethod(
            this, [this, path, scan = *cached] { emit scanned(path, scan); }, Qt::QueuedConnection);
        return;
    }
    Pending& pending = m_pending[key];
    pending.path = path;
    pending.wanted = mode;
    start(key, pending);
}

void TrackScanner::start(const QString& key, Pending& pending) {
    // running is the mode this run scans; wanted can still be raised by request() while it runs.
    pending.running = pending.wanted;
    // A new flag per run: the old task keeps its own flag, so a flag cleared by request() reaches
    // only the run started here.
    pending.cancel = std::make_shared<std::atomic<bool>>(false);
    ++m_scansStarted;
    m_pool.start(
        [this, key, path = pending.path, mode = pending.running, cache = m_cache, cancel = pending.cancel] {
            // Stamped first: a file that changes while it is scanned is scanned again next time.
            const FileStamp stamp = TrackScanCache::stampOf(path);
            const TrackScan scan = scanTrack(path, mode, cancel.get());
            cache->insert(path, stamp, mode, scan);
            QMetaObject::invokeMethod(
                this, [this, key, mode, scan] { finished(key, mode, scan); }, Qt::QueuedConnection);
        });
}

void TrackScanner::finished(const QString& key, ScanMode mode, const TrackScan& scan) {
    const auto pending = m_pending.find(key);
    if (pending == m_pending.end())
        return;
    // A failed scan, or one cancelled with its flag still set, is not run again: it is removed and
    // emitted as it is.
    if ((scan.cancelled && !pending->cancel->load()) || (scan.ok() && pending->wanted > mode)) {
        // Asked for again after a cancel, or for an envelope while the length was being found.
        start(key, *pending);
        return;
    }
    // Copied before the erase, which ends the entry the reference points into.
    const QString path = pending->path;
    m_pending.erase(pending);
    emit scanned(path, scan);
}

std::optional<TrackScan> TrackScanner::lookup(const QString& path, ScanMode mode) const {
    return m_cache->find(path, mode);
}

void TrackScanner::cancel(const QString& path) {
    const auto pending = m_pending.constFind(TrackScanCache::keyOf(path));
    if (pending != m_pending.cend())
        pending->cancel->store(true);
}

void TrackScanner::cancelAll() {
    for (const Pending& pending : std::as_const(m_pending))
        pending.cancel->store(true);
}

void TrackScanner::cancelAllAndWait() {
    cancelAll();
    m_pool.waitForDone();
}

} // namespace media
