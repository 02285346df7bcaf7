#pragma once
// The current entry drawn as a strip: its length, a mark at each command, and the playhead.

#include "rehearsal/commands.h"

#include <QList>
#include <QWidget>

#include <optional>

class RehearsalTimeline : public QWidget {
    Q_OBJECT
public:
    explicit RehearsalTimeline(QWidget* parent = nullptr);

    void setEntry(std::optional<qint64> lengthMs, const QList<rehearsal::Command>& commands);
    void clearEntry();
    void setPositionMs(qint64 ms);
    qint64 positionMs() const { return m_positionMs; }

    QSize sizeHint() const override { return {480, 60}; }
    QSize minimumSizeHint() const override { return {160, 48}; }

    // A mark's label: "P" for a pause, "3 on", "3 off", "all on", "all off".
    static QString markLabel(const rehearsal::Command& command);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 spanMs() const; // what the strip's width stands for
    int xOf(qint64 ms) const;

    bool m_hasEntry = false;
    std::optional<qint64> m_lengthMs;
    QList<rehearsal::Command> m_commands;
    qint64 m_positionMs = 0;
};
