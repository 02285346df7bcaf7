#include "editor/rehearsal_timeline.h"

#include <QPainter>

RehearsalTimeline::RehearsalTimeline(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("picRehearsalTimeline"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(
        QStringLiteral("The current entry: its length, its commands (marks) and where it plays (the line)"));
}

void RehearsalTimeline::setEntry(std::optional<qint64> lengthMs, const QList<rehearsal::Command>& commands) {
    m_hasEntry = true;
    m_lengthMs = lengthMs;
    m_commands = commands;
    m_positionMs = 0;
    update();
}

void RehearsalTimeline::clearEntry() {
    m_hasEntry = false;
    m_commands.clear();
    m_positionMs = 0;
    update();
}

void RehearsalTimeline::setPositionMs(qint64 ms) {
    const int before = xOf(m_positionMs);
    m_positionMs = ms;
    // Repaints only when the playhead moves by a pixel: the strip is redrawn many times a second.
    if (xOf(ms) != before)
        update();
}

qint64 RehearsalTimeline::spanMs() const {
    if (m_lengthMs && *m_lengthMs > 0)
        return *m_lengthMs;
    // Unknown length: room for every command and the playhead, and some more.
    qint64 span = 10'000;
    for (const rehearsal::Command& command : m_commands)
        span = qMax(span, command.atMs + 5'000);
    return qMax(span, m_positionMs + 5'000);
}

int RehearsalTimeline::xOf(qint64 ms) const {
    const int inner = qMax(1, width() - 8);
    return 4 + int(qBound<qint64>(0, ms, spanMs()) * inner / qMax<qint64>(1, spanMs()));
}

void RehearsalTimeline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!m_hasEntry)
        return;
    const int top = height() / 3;
    const int barHeight = height() / 3;
    const QColor bar = m_lengthMs ? pal.color(QPalette::Button) : pal.color(QPalette::AlternateBase);
    p.fillRect(QRect(QPoint(xOf(0), top), QPoint(xOf(spanMs()), top + barHeight)), bar);
    p.setPen(pal.color(QPalette::Dark));
    p.drawRect(QRect(QPoint(xOf(0), top), QPoint(xOf(spanMs()), top + barHeight)));
    // Marks above the bar for outputs, below for pauses: two at one second stay apart.
    for (const rehearsal::Command& command : m_commands) {
        const int x = xOf(command.atMs);
        const bool pause = command.kind == rehearsal::Command::Pause;
        p.setPen(QPen(pause ? QColor(0x1f, 0x4e, 0xb4) : QColor(0xc0, 0x6a, 0x00), 2));
        if (pause)
            p.drawLine(x, top + barHeight, x, height() - 3);
        else
            p.drawLine(x, 3, x, top);
    }
    p.setPen(QPen(QColor(0xc0, 0x10, 0x10), 2));
    const int head = xOf(m_positionMs);
    p.drawLine(head, 1, head, height() - 2);
}
