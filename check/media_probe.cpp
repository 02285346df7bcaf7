/*
 * Turns the media module's track scans into the check's TrackInfo. The closure that
 * mediaTrackProbe returns takes a cached or fresh loudness scan. It lets probeInfo decide whether
 * a failed scan was really a read error, by reading the file itself through readError, and
 * otherwise maps the scan through trackInfoOf. It then works out the level change in whole gain
 * steps, measuring the true peak only for a boost and storing that peak back in the cache when
 * there is one.
 */
#include "check/media_probe.h"

#include "preview/loudness.h"
#include "preview/media_error.h"
#include "preview/track_scan.h"
#include "preview/track_scan_cache.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace check {

// Any scan error returns at once with only problem set, so length, loudness and peak stay empty
// for that file.
TrackInfo trackInfoOf(const media::TrackScan& scan) {
    TrackInfo info;
    // Short words: the finding's message puts them in brackets.
    switch (scan.error) {
    case media::NoError:
        break;
    case media::FileNotFound:
        info.problem = u"not found"_s;
        return info;
    case media::FileUnreadable:
        info.problem = u"unreadable"_s;
        return info;
    case media::NotMpegAudio:
        info.problem = u"not MPEG audio"_s;
        return info;
    case media::NotLayer3:
        info.problem = u"MPEG audio, but not layer 3"_s;
        return info;
    default:
        info.problem = u"it cannot be decoded"_s;
        return info;
    }
    // A cancelled scan gives neither length nor loudness, and it gives no problem either.
    if (scan.cancelled)
        return info;
    info.lengthMs = scan.durationMs();
    info.truncated = scan.truncated;
    // A measurement that is not finite leaves the field empty, so the table shows "-" and the
    // track counts as silent.
    if (scan.loudness.measured) {
        if (std::isfinite(scan.loudness.integrated))
            info.loudness = scan.loudness.integrated;
        if (std::isfinite(scan.loudness.samplePeakDb))
            info.peakDb = scan.loudness.samplePeakDb;
    }
    return info;
}

namespace {

// Why a file cannot be read, when it cannot: the system's own words. A scanner that gives up on a
// file may have met a read error rather than bytes that are not audio.
std::optional<QString> readError(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    // That limit is 16 MiB, which takes 256 reads of the 64 KiB chunk. The loop ends early at end
    // of file (n == 0) or on a failed read (n < 0).
    constexpr qint64 kLooked = 16 << 20; // as far as any scan reads before it refuses a file
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    qint64 total = 0;
    qint64 n = 0;
    while (total < kLooked && (n = file.read(chunk.data(), chunk.size())) > 0)
        total += n;
    if (n < 0 || file.error() != QFileDevice::NoError)
        return file.errorString();
    return std::nullopt;
}

// NoError and FileNotFound need no second look. For any other error the file is read here: if it
// reads cleanly and the scanner did not itself say FileUnreadable, the scanner's verdict (e.g.
// "not MPEG audio") stands.
TrackInfo probeInfo(const QString& path, const media::TrackScan& scan) {
    if (scan.error == media::NoError || scan.error == media::FileNotFound)
        return trackInfoOf(scan);
    const std::optional<QString> why = readError(path);
    if (!why && scan.error != media::FileUnreadable)
        return trackInfoOf(scan);
    // From here on the file counts as unreadable. When the scanner said FileUnreadable but the
    // read went through, the problem is the generic "a read error".
    TrackInfo info;
    info.unreadable = true;
    info.problem = why.value_or(u"a read error"_s);
    return info;
}

} // namespace

TrackProbe mediaTrackProbe(media::TrackScanCache* cache, double target) {
    return [cache, target](const QString& path) {
        // The stamp is taken before the scan, so an entry inserted later describes the file as it
        // was when it was scanned, not after a change made meanwhile.
        const media::FileStamp stamp = media::TrackScanCache::stampOf(path);
        media::TrackScan scan = media::cachedOrScanned(path, media::ScanMode::WithLoudness, cache);
        TrackInfo info = probeInfo(path, scan);
        info.levelTarget = target;
        if (info.loudness) {
            int steps = media::loudnessSteps(*info.loudness, target);
            // Only a boost needs the true peak. A cut or no change is used as loudnessSteps gives
            // it.
            if (steps > 0) {
                if (!scan.loudness.truePeakDb) {
                    scan.loudness.truePeakDb = media::measureTruePeak(path);
                    // The cache is rewritten only when a peak was found, so a failed measurement
                    // is tried again by the next check rather than stored.
                    if (cache && scan.loudness.truePeakDb)
                        cache->insert(path, stamp, media::ScanMode::WithLoudness, scan);
                }
                const auto truePeak = scan.loudness.truePeakDb;
                // Without a true peak no boost is given at all. Otherwise levelSteps may grant
                // fewer steps than loudness alone asks for.
                steps = truePeak ? media::levelSteps(*info.loudness, target, *truePeak) : 0;
            }
            // The change in dB is whole steps times GainStepDb. It stays empty for tracks with no
            // loudness.
            info.levelChangeDb = steps * media::GainStepDb;
        }
        return info;
    };
}

} // namespace check
