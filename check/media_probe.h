#pragma once
// The check's track probe over the media module's scanner: the exact length, or why the device
// cannot play the file.

#include "check/findings.h"

namespace media {
class TrackScanCache;
struct TrackScan;
} // namespace media

namespace check {

// cache (may be null) keeps each length for the next check; it must outlive the probe's use.
TrackProbe mediaTrackProbe(media::TrackScanCache* cache = nullptr);

// What a scan tells the check.
TrackInfo trackInfoOf(const media::TrackScan& scan);

} // namespace check
