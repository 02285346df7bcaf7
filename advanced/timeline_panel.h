#pragma once
// The track under the advanced window's boxes: its length, the timeline strip, and listening
// to it to set cue times by ear. It reads the boxes of its window and writes only the one the
// user stamps.

#include "timeline/timeline_model.h"

#include <QPointer>
#include <QWidget>

class frmAdv;
class QLabel;
class QLineEdit;
class QPushButton;
class TimelineWidget;
namespace media {
class Claim;
class TrackScanner;
struct TrackScan;
} // namespace media

class TimelinePanel : public QWidget {
    Q_OBJECT
public:
    // Adds itself at the bottom of the window's page.
    explicit TimelinePanel(frmAdv& adv);
    ~TimelinePanel() override;

    // The window now shows another track (or the same one afresh).
    void showTrack();
    // Stops what this window plays; nothing when the preview plays another file.
    void stop();

    QString trackPath() const { return m_path; }
    qint64 lengthMs() const { return m_model.lengthMs; }

    QLabel* lblTrackLength = nullptr;
    TimelineWidget* picTimeline = nullptr;
    QPushButton* cmdAdvPlay = nullptr;
    QPushButton* cmdAdvStop = nullptr;
    QPushButton* cmdStamp = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scanned(const QString& path, const media::TrackScan& scan);
    void applyScan(const media::TrackScan& scan);
    void timesChanged();
    void markPastEnd(QLineEdit* box);
    void play(qint64 fromMs);
    void frame(qint64 ms);
    void stamp();
    bool playsOurs() const;
    QLineEdit* targetBox() const;

    frmAdv& m_adv;
    media::TrackScanner* m_scanner = nullptr;
    QList<QLineEdit*> m_boxes;
    QPointer<QLineEdit> m_lastBox;
    QString m_path; // the track's file on the card; empty when it has none
    timeline::Model m_model;
    media::Claim* m_claim = nullptr; // null where the window has no player
};
