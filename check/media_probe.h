#pragma once
// The check's track probe over the media module's scanner: the exact length, or why the device
// cannot play the file.

#include "check/findings.h"

namespace media {
class TrackScanCache;
struct TrackScan;
} // namespace media

namespace check {

// cache (may be null) keeps each scan for the next check; it must outlive the probe's use. Each
// track is decoded once, for its loudness too; the level change is worked out for target (LUFS),
// the true peak measured only for tracks that would be boosted.
TrackProbe mediaTrackProbe(media::TrackScanCache* cache = nullptr, double target = kDefaultLevelTarget);

// What a scan tells the check.
TrackInfo trackInfoOf(const media::TrackScan& scan);

} // namespace check
