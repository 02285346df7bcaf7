#pragma once
// The track's timeline strip: waveform, pause markers, one lane per output and ALL, a seconds
// scale, and the playhead. Everything but the playhead is drawn once into a pixmap, so moving the playhead
// repaints two thin columns only.

#include "timeline/timeline_model.h"

#include <QPixmap>
#include <QWidget>

class QPainter;

class TimelineWidget : public QWidget {
    Q_OBJECT
public:
    explicit TimelineWidget(QWidget* parent = nullptr);

    const timeline::Model& model() const { return m_model; }
    void setModel(timeline::Model model);
    // Milliseconds into the track, or -1 for no playhead.
    void setPlayhead(qint64 ms);
    qint64 playhead() const { return m_playheadMs; }

    // Where a time sits on the strip and back (widget coordinates).
    int xOf(double seconds) const;
    double secondsAt(int x) const;

    QSize sizeHint() const override;

signals:
    // A click on the strip, or Left, Right and Home on the keyboard.
    void seekRequested(qint64 ms);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect playheadRect(qint64 ms) const;
    void drawBackground();
    // The strip the painter shares with the cue sheet; the seconds scale is drawn under it.
    QRect stripArea() const;
    void drawScale(QPainter& p, const QRect& plot);

    timeline::Model m_model;
    QPixmap m_background; // invalid until painted for the current model and size
    qint64 m_playheadMs = -1;
};
