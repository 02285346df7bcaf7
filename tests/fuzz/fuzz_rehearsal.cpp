// A rehearsal run of any playlist with any presses. The input is lines: the first holds presses
// ("12.5:next 30:pause"), each further line an entry: its length in milliseconds ("?" unknown,
// "!" not on the card), a blank, its advanced string. Event times never go backwards, the clock
// only moves on, and the run ends.
#include "rehearsal/rehearse_command.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace rehearsal;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

// More steps than any run of this size takes: the run is going round in circles.
constexpr int kMaxSteps = 20'000;

struct Watch {
    qint64 lastAt = 0;
    bool done = false;
    void see(const QList<Event>& events, const Rehearsal& run) {
        for (const Event& e : events) {
            check(e.atMs >= lastAt && e.atMs <= run.nowMs());
            check(!done); // nothing after the end
            check(e.row >= 0 && e.row <= run.input().entries.size());
            lastAt = e.atMs;
            done = e.kind == Event::Done;
        }
        check(run.volume() >= 0 && run.volume() <= 9);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(u'\n');
    QList<Press> presses;
    for (const QString& word : lines.front().split(u' ', Qt::SkipEmptyParts))
        if (const auto press = parsePress(word); press && presses.size() < 40)
            presses << *press;
    Input input;
    input.number = QStringLiteral("1");
    for (const QString& line : lines.sliced(1)) {
        if (input.entries.size() >= 30)
            break;
        const QString length = line.section(u' ', 0, 0);
        const QString adv = line.section(u' ', 1);
        bool ok = false;
        const qint64 ms = length.toLongLong(&ok);
        Entry entry = entryFromAdvString(
            adv, ok ? std::optional<qint64>(std::clamp<qint64>(ms, 0, 1'000'000'000)) : std::nullopt);
        entry.missing = length == u'!';
        input.entries << entry;
    }
    input.noPlaylist = lines.size() == 1 && lines.front().startsWith(u'-');

    std::stable_sort(presses.begin(), presses.end(),
                     [](const Press& a, const Press& b) { return a.atMs < b.atMs; });
    Rehearsal run(input);
    Watch watch;
    watch.see(run.advanceTo(0), run);
    int steps = 0;
    for (const Press& p : std::as_const(presses)) {
        // Up to the press one due time at a time, so a run that stands still is seen here.
        for (auto due = run.nextDueMs(); due && *due <= p.atMs; due = run.nextDueMs()) {
            check(*due >= run.nowMs());
            check(++steps < kMaxSteps);
            watch.see(run.advanceTo(*due), run);
        }
        const qint64 before = run.nowMs();
        watch.see(run.press(p.button, p.atMs), run);
        check(run.nowMs() == std::max(before, p.atMs));
    }
    while (const auto due = run.nextDueMs()) {
        check(*due >= run.nowMs());
        check(++steps < kMaxSteps);
        watch.see(run.advanceTo(*due), run);
        check(run.nowMs() == *due);
    }
    check(run.isDone() || run.state() == State::Paused || run.state() == State::Cued ||
          run.state() == State::Playing);
    check(run.isDone() == watch.done);
    return 0;
}
