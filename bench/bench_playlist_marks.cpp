// The playlist's loudness jump marks for a 10,000-entry playlist (500 files at five levels, each
// played 20 times) whose files' loudness the scan cache already holds, beside opening the same
// playlist in the model, in the same process. CPU time is the window's thread's alone (the look-ups
// in the cache run on a thread of their own); real time includes waiting for them.
// - BM_OpenPlaylistModel (baseline): the entries opened into the playlist model, no card chosen.
// - BM_MarkPlaylistCached: every entry's file asked for again and the rows marked from the cache.
// - BM_JumpTips: every row's jump and tool tip read, as a view reading all of them would.

#include "bench_main.h"
#include "preview/mp3_gain.h"
#include "session/card_session.h"
#include "session/playlist_loudness.h"
#include "session/playlist_model.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kEntries = 10000;
constexpr int kFiles = 500;

struct Show {
    QTemporaryDir dir;
    QString root;
    QStringList names, advs;

    Show() {
        root = dir.path() + u'/';
        QFile f(QStringLiteral(VELTRIO_SOURCE_DIR "/tests/preview/fixtures/tone.mp3"));
        f.open(QIODevice::ReadOnly);
        const QByteArray tone = f.readAll();
        for (int i = 0; i < kFiles; ++i) {
            QFile out(root + u"Track %1.mp3"_s.arg(i, 3, 10, QChar(u'0')));
            out.open(QIODevice::WriteOnly);
            // Levels 0 to 12 dB below the tone: many neighbours jump.
            QByteArray bytes = tone;
            media::changeGain(bytes, -2 * (i % 5));
            out.write(bytes);
        }
        for (int i = 0; i < kEntries; ++i) {
            const QString name = u"Track %1.mp3"_s.arg((i * 7) % kFiles, 3, 10, QChar(u'0'));
            names.append(name);
            advs.append(name + (i % 2 ? u" V7"_s : u" V5"_s));
        }
    }
};

Show& show() {
    static Show s;
    return s;
}

void waitIdle(const session::PlaylistLoudness* loudness) {
    while (loudness->busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_OpenPlaylistModel(benchmark::State& state) {
    Show& s = show();
    for (auto _ : state) {
        session::PlaylistModel model;
        model.open(u"1"_s, u"Show"_s, s.names, s.advs, {}, u"Open"_s);
        benchmark::DoNotOptimize(model.count());
    }
}

// The session's own: the card chosen and the playlist opened once, every file decoded once into
// the cache before the clock starts.
struct Marked {
    session::CardSession session;
    Marked() {
        Show& s = show();
        session.choose(s.root);
        session.playlist()->open(u"1"_s, u"Show"_s, s.names, s.advs, {}, u"Open"_s);
        waitIdle(session.playlistLoudness());
    }
};

void BM_MarkPlaylistCached(benchmark::State& state) {
    Marked m;
    session::PlaylistLoudness* loudness = m.session.playlistLoudness();
    const int decodes = loudness->decodes();
    for (auto _ : state) {
        m.session.playlist()->clearLoudness();
        loudness->remeasure();
        waitIdle(loudness);
    }
    if (loudness->decodes() != decodes)
        state.SkipWithError("decoded again");
    const session::PlaylistModel* model = m.session.playlist();
    int marked = 0;
    for (int row = 0; row < model->count(); ++row)
        marked += model->loudnessJump(row) ? 1 : 0;
    state.counters["marked"] = marked;
}

void BM_JumpTips(benchmark::State& state) {
    Marked m;
    const session::PlaylistModel* model = m.session.playlist();
    for (auto _ : state) {
        qsizetype chars = 0;
        for (int row = 0; row < model->count(); ++row)
            chars += model->data(model->index(row, 0), Qt::ToolTipRole).toString().size();
        benchmark::DoNotOptimize(chars);
    }
}

} // namespace

BENCHMARK(BM_OpenPlaylistModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkPlaylistCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JumpTips)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // the card's history stays out of the user's data
    return runBenchmarks(argc, argv);
}
