#include "check/media_probe.h"

#include "preview/media_error.h"
#include "preview/track_scan.h"
#include "preview/track_scan_cache.h"

using namespace Qt::StringLiterals;

namespace check {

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
    if (scan.cancelled)
        return info;
    info.lengthMs = scan.durationMs();
    if (scan.truncated)
        info.problem = u"truncated: the end of the file is missing"_s;
    return info;
}

TrackProbe mediaTrackProbe(media::TrackScanCache* cache) {
    return [cache](const QString& path) {
        constexpr auto mode = media::ScanMode::LengthOnly;
        if (cache) {
            if (const auto known = cache->find(path, mode))
                return trackInfoOf(*known);
        }
        // Stamped before the scan, so a file changed meanwhile is not kept as scanned.
        const media::FileStamp stamp = cache ? media::TrackScanCache::stampOf(path) : media::FileStamp{};
        const media::TrackScan scan = media::scanTrack(path, mode);
        if (cache)
            cache->insert(path, stamp, mode, scan);
        return trackInfoOf(scan);
    };
}

} // namespace check
