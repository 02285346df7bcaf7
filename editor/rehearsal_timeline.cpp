/*
 * Draws a strip for the current rehearsal entry: a bar covering the entry's length, a tick for
 * each command and a playhead line. All positions go through xOf, which maps milliseconds onto the
 * width between 4-pixel margins using spanMs. When the length is unknown, spanMs stretches to fit
 * the commands and the playhead. Output commands are marked above the bar and pauses below it, and
 * labels that share a place are merged or dropped so they never overlap.
 */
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
    // A new entry always starts with the playhead at 0.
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
    // The old x is taken before the position changes; for an unknown length spanMs depends on the
    // position, so both x values are computed at the current width.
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
    // With a width of 208 the inner width is 200, so with a span of 10,000, 5,000 ms lands at 4 +
    // 100 = 104; times outside 0..span stay at the edges.
    const int inner = qMax(1, width() - 8);
    return 4 + int(qBound<qint64>(0, ms, spanMs()) * inner / qMax<qint64>(1, spanMs()));
}

QString RehearsalTimeline::markLabel(const rehearsal::Command& command) {
    switch (command.kind) {
    case rehearsal::Command::Pause:
        return QStringLiteral("P");
    case rehearsal::Command::OutputOn:
        return QStringLiteral("%1 on").arg(command.output);
    case rehearsal::Command::OutputOff:
        return QStringLiteral("%1 off").arg(command.output);
    case rehearsal::Command::AllOn:
        return QStringLiteral("all on");
    case rehearsal::Command::AllOff:
        return QStringLiteral("all off");
    }
    // A kind outside these five gets no label.
    return {};
}

void RehearsalTimeline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!m_hasEntry)
        return;
    QFont small = font();
    small.setPixelSize(10);
    p.setFont(small);
    const int labelHeight = p.fontMetrics().height();
    // top leaves room above the bar for the output labels, and barHeight leaves the same room
    // below it for the pause labels.
    const int top = labelHeight + 8;
    const int barHeight = qMax(6, height() - 2 * top);
    // A different fill marks a bar whose length is unknown and is only a guess from spanMs.
    const QColor bar = m_lengthMs ? pal.color(QPalette::Button) : pal.color(QPalette::AlternateBase);
    p.fillRect(QRect(QPoint(xOf(0), top), QPoint(xOf(spanMs()), top + barHeight)), bar);
    p.setPen(pal.color(QPalette::Dark));
    p.drawRect(QRect(QPoint(xOf(0), top), QPoint(xOf(spanMs()), top + barHeight)));
    // Marks above the bar for outputs, below for pauses: two at one second stay apart. Each
    // carries its label; marks at one place share one ("1 on, 2 on"), and a label that would
    // run into the one before it is left out (the event list names every command).
    struct Row {
        int x = -1;
        QString text;
        int right = -1000; // where the last drawn label ends
    };
    Row above, below;
    // Draws a row's pending label centred on its x, clamped inside the widget, and only if it
    // starts more than 3 pixels past the row's last drawn label; the pending text is cleared
    // either way.
    auto flush = [&](Row& row, bool pause) {
        if (row.text.isEmpty())
            return;
        const int w = p.fontMetrics().horizontalAdvance(row.text);
        const int left = qBound(1, row.x - w / 2, qMax(1, width() - w - 1));
        if (left > row.right + 3) {
            p.setPen(pal.color(QPalette::Text));
            p.drawText(QRect(left, pause ? height() - labelHeight - 1 : 1, w + 1, labelHeight),
                       Qt::AlignCenter, row.text);
            row.right = left + w;
        }
        row.text.clear();
    };
    for (const rehearsal::Command& command : m_commands) {
        const int x = xOf(command.atMs);
        const bool pause = command.kind == rehearsal::Command::Pause;
        p.setPen(QPen(pause ? QColor(0x1f, 0x4e, 0xb4) : QColor(0xc0, 0x6a, 0x00), 2));
        if (pause)
            p.drawLine(x, top + barHeight, x, height() - labelHeight - 2);
        else
            p.drawLine(x, labelHeight + 2, x, top);
        Row& row = pause ? below : above;
        // Only consecutive commands at the same x share a label; a new x first draws the previous
        // one.
        if (row.x != x)
            flush(row, pause);
        row.x = x;
        row.text += (row.text.isEmpty() ? QString() : QStringLiteral(", ")) + markLabel(command);
    }
    flush(above, false);
    flush(below, true);
    // The playhead is drawn last, so it lies on top of the bar and the marks.
    p.setPen(QPen(QColor(0xc0, 0x10, 0x10), 2));
    const int head = xOf(m_positionMs);
    p.drawLine(head, 1, head, height() - 2);
}
