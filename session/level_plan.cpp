/*
 * Measures a file for levelling and turns that measure into gain steps, table text and a transform
 * for the copy. measureForLevel does the slow work: a loudness scan, an optional true-peak pass
 * and a trial gain change on a copy in memory. levelStepsFor, loudnessCell and changeCell only
 * read the LevelMeasure it returns, and levelTransform wraps the chosen steps.
 */
#include "session/level_plan.h"

#include "preview/mp3_gain.h"
#include "preview/track_scan.h"

#include <QFile>

#include <cmath>

using namespace Qt::StringLiterals;

namespace session {

LevelMeasure measureForLevel(const QString& path, const std::atomic<bool>* cancel) {
    LevelMeasure m;
    const media::TrackScan scan = media::scanTrack(path, media::ScanMode::WithLoudness, cancel);
    if (!scan.ok() || !scan.loudness.measured) {
        m.reason = scan.reason.isEmpty() ? u"It could not be measured."_s : scan.reason;
        return m;
    }
    m.measured = true;
    m.loudness = scan.loudness;
    // Only a track that some target would boost needs its true peak.
    if (std::isfinite(m.loudness.integrated) &&
        media::loudnessSteps(m.loudness.integrated, kLevelTargetHighest) > 0)
        m.loudness.truePeakDb = media::measureTruePeak(path, cancel);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m.reason = file.errorString();
        return m;
    }
    // The bytes stay in memory and the one-step change is tried on them alone, so a refusal is
    // known while the file itself is only opened read-only.
    QByteArray trial = file.readAll();
    const media::GainChange change = media::changeGain(trial, 1);
    m.changeable = change.ok;
    m.reason = change.reason;
    return m;
}

int levelStepsFor(const LevelMeasure& m, double target) {
    if (!m.measured || !m.changeable || !std::isfinite(m.loudness.integrated))
        return 0;
    const int wanted = media::loudnessSteps(m.loudness.integrated, target);
    // A cut or no change is returned as it is, without the true peak; only a boost is limited by
    // it.
    if (wanted <= 0)
        return wanted;
    if (!m.loudness.truePeakDb)
        return 0; // a boost never goes ahead with its peak unknown
    return media::levelSteps(m.loudness.integrated, target, *m.loudness.truePeakDb);
}

QString loudnessCell(const LevelMeasure& m) {
    if (!m.measured)
        return {};
    const QString text = media::loudnessText(m.loudness);
    // Keeps the text before the first " · " separator, or all of it when there is none.
    return text.section(u" \u00b7 "_s, 0, 0);
}

QString changeCell(const LevelMeasure& m, double target) {
    if (!m.measured)
        return {};
    if (!m.changeable)
        return u"None: %1 It is copied as it is."_s.arg(m.reason);
    if (!std::isfinite(m.loudness.integrated))
        return media::gainChangeText(0);
    return media::gainChangeText(levelStepsFor(m, target));
}

std::function<QString(QByteArray&)> levelTransform(int steps) {
    if (steps == 0)
        return {};
    return [steps](QByteArray& bytes) { return media::changeGain(bytes, steps).reason; };
}

} // namespace session
