/*
 * Fills the playlist's loudness column by measuring each entry's card file on a one-thread pool
 * and posting the results back to this object's thread. ask turns rows into jobs, skips names
 * already asked and marks names with no card path at once. Each task answers from the shared scan
 * cache first and then decodes the rest. A generation number and a shared cancel flag let
 * remeasure and stop drop an earlier listing's work, and m_running counts tasks until idle is
 * emitted.
 */
#include "session/playlist_loudness.h"

#include "preview/track_scan_cache.h"
#include "session/card_session.h"
#include "session/playlist_model.h"

#include <QElapsedTimer>

#include <cmath>

namespace session {

namespace {

std::optional<double> integratedOf(const media::TrackScan& scan) {
    if (!scan.ok() || !scan.loudness.measured || !std::isfinite(scan.loudness.integrated))
        return std::nullopt;
    return scan.loudness.integrated;
}

} // namespace

PlaylistLoudness::PlaylistLoudness(CardSession& session, PlaylistModel& playlist)
    : QObject(&session), m_session(session), m_playlist(playlist),
      m_cancel(std::make_shared<std::atomic<bool>>(false)) {
    // One decode at a time: the window and the scanner's own work keep the other cores.
    m_pool.setMaxThreadCount(1);
    // Inserted rows are asked alone and a reset asks every row; a new root clears the column, and
    // each listing measures again.
    connect(&playlist, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { ask(first, last); });
    connect(&playlist, &QAbstractItemModel::modelReset, this, [this] { ask(0, m_playlist.count() - 1); });
    connect(&session, &CardSession::rootChanged, this, [this] { m_playlist.clearLoudness(); });
    connect(&session, &CardSession::libraryListed, this, &PlaylistLoudness::remeasure);
}

PlaylistLoudness::~PlaylistLoudness() {
    m_cancel->store(true);
    m_pool.waitForDone();
}

void PlaylistLoudness::remeasure() {
    // Tasks already started hold the old flag and stop at their next check; new tasks get a fresh
    // one, and the higher generation makes arrived drop whatever the old ones still post.
    m_cancel->store(true);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    ++m_generation;
    m_asked.clear();
    ask(0, m_playlist.count() - 1);
}

void PlaylistLoudness::stop() {
    m_cancel->store(true);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    ++m_generation;
    m_asked.clear();
    // Unlike remeasure, this waits until every started task has finished.
    m_pool.waitForDone();
}

void PlaylistLoudness::ask(int first, int last) {
    if (m_session.root().isEmpty())
        return; // the listing that follows a choice asks for them all
    QList<Job> jobs;
    QList<Result> none;
    // Clamped to the playlist: a reset of an empty playlist asks rows 0 to -1, and nothing is
    // done.
    for (int row = std::max(first, 0); row <= last && row < m_playlist.count(); ++row) {
        const QString& name = m_playlist.row(row).name;
        if (m_asked.contains(name))
            continue;
        m_asked.insert(name);
        // The session's one listing of the card: a look-up, not a read of the card.
        const QString path = m_session.pathOf(name);
        if (path.isEmpty())
            none.append({name, std::nullopt});
        else
            jobs.append({name, path});
    }
    if (!none.isEmpty())
        m_playlist.setLoudness(none);
    if (jobs.isEmpty())
        return;
    // Matched by the final post(true), which each task sends even when it is cancelled.
    ++m_running;
    m_pool.start([this, jobs, generation = m_generation, cancel = m_cancel, cache = m_session.scanCache()] {
        QList<Result> batch;
        int decodes = 0;
        QElapsedTimer sincePost;
        sincePost.start();
        auto post = [&](bool done) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, results = std::exchange(batch, {}), decodes, done] {
                    arrived(generation, results, decodes, done);
                },
                Qt::QueuedConnection);
            decodes = 0;
            sincePost.restart();
        };
        // What the cache knows marks the rows at once; the decodes follow.
        QList<Job> unknown;
        for (const Job& job : jobs) {
            if (cancel->load())
                break;
            if (const auto known = cache->find(job.path, media::ScanMode::WithLoudness))
                batch.append({job.name, integratedOf(*known)});
            else
                unknown.append(job);
        }
        if (!batch.isEmpty())
            post(false);
        for (const Job& job : std::as_const(unknown)) {
            if (cancel->load())
                break;
            // The cache is shared, so the file may have been stored since the first pass.
            std::optional<media::TrackScan> scan = cache->find(job.path, media::ScanMode::WithLoudness);
            if (!scan) {
                // Stamped first: a file that changes while it is decoded is decoded again next time.
                const media::FileStamp stamp = media::TrackScanCache::stampOf(job.path);
                scan = media::scanTrack(job.path, media::ScanMode::WithLoudness, cancel.get());
                // A cancelled scan is not cached; the loop stops, and the final post still goes
                // out.
                if (scan->cancelled)
                    break;
                cache->insert(job.path, stamp, media::ScanMode::WithLoudness, *scan);
                ++decodes;
            }
            batch.append({job.name, integratedOf(*scan)});
            // A batch goes out once 100 ms have passed since the last post, not once per file.
            if (sincePost.elapsed() >= 100)
                post(false);
        }
        post(true);
    });
}

void PlaylistLoudness::arrived(int generation, const QList<Result>& results, int decodes, bool done) {
    // Decodes are counted from every task, stale ones included, since they filled the cache all
    // the same.
    m_decodes += decodes;
    if (done)
        --m_running;
    if (generation == m_generation && !results.isEmpty()) {
        m_playlist.setLoudness(results);
        emit measured();
    }
    // With two tasks started, idle waits for both of their final posts.
    if (m_running == 0)
        emit idle();
}

} // namespace session
