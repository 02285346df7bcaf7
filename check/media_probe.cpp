#include "check/media_probe.h"

#include "preview/media_error.h"
#include "preview/track_scan.h"
#include "preview/track_scan_cache.h"

#include <QFile>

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
    info.truncated = scan.truncated;
    return info;
}

namespace {

// Why a file cannot be read, when it cannot: the system's own words. A scanner that gives up on a
// file may have met a read error rather than bytes that are not audio.
std::optional<QString> readError(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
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

TrackInfo probeInfo(const QString& path, const media::TrackScan& scan) {
    if (scan.error == media::NoError || scan.error == media::FileNotFound)
        return trackInfoOf(scan);
    const std::optional<QString> why = readError(path);
    if (!why && scan.error != media::FileUnreadable)
        return trackInfoOf(scan);
    TrackInfo info;
    info.unreadable = true;
    info.problem = why.value_or(u"a read error"_s);
    return info;
}

} // namespace

TrackProbe mediaTrackProbe(media::TrackScanCache* cache) {
    return [cache](const QString& path) {
        return probeInfo(path, media::cachedOrScanned(path, media::ScanMode::LengthOnly, cache));
    };
}

} // namespace check
