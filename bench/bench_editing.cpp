// Undo and redo on a 10,000-file card: undoing and redoing ">>>" beside ">>>" itself, and the
// memory 100 undo steps on a 10,000-entry playlist hold, beside the memory of the playlist.

#include "bench_main.h"
#include "card/card_files.h"
#include "editor/frmMain.h"
#include "session/playlist_model.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFiles = 10000;
// BM_UndoMemory makes this many edits, each on the 10,000-entry playlist.
constexpr int kSteps = 100;

struct Card {
    QTemporaryDir dir;
    QString root;
    Card() {
        root = dir.path() + u'/';
        for (int i = 0; i < kFiles; ++i) {
            // Zero-padding to five digits keeps text order the same as number order, from "Track
            // 00000.mp3" to "Track 09999.mp3".
            const QString name = u"Track %1.mp3"_s.arg(i, 5, 10, QChar(u'0'));
            // Opening for writing creates an empty file, which is closed when the temporary QFile
            // goes away.
            QFile(root + name).open(QIODevice::WriteOnly);
            // Files 0, 10, 20, and so on, 1,000 in all, get a settings file beside them.
            if (i % 10 == 0) {
                QFile adv(root + card::trackSettingsName(name));
                adv.open(QIODevice::WriteOnly);
                adv.write(card::trackSettingsBytes(name + u"1V5 P10 1+20"_s));
            }
        }
    }
};

Card& testCard() {
    // Built once, on the first call, and shared by every benchmark. The folder goes away when the
    // static is destroyed at exit.
    static Card c;
    return c;
}

struct Window {
    std::unique_ptr<frmMain> w = std::make_unique<frmMain>();
    // Chooses the card as a user would: the root is typed into the drive box and Return is sent to
    // its line edit. Pending events then run, so the card is listed before any benchmark starts.
    Window() {
        w->show();
        w->drvCard->setEditText(testCard().root);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w->drvCard->lineEdit(), &press);
        QApplication::processEvents();
    }
    void addAll() {
        w->cmdAddAll->click();
        // Each action is followed by processEvents, so the work it queues is done, and timed,
        // before the call returns.
        QApplication::processEvents();
    }
    void undo() {
        w->mnuUndo->trigger();
        QApplication::processEvents();
    }
    void redo() {
        w->mnuRedo->trigger();
        QApplication::processEvents();
    }
};

// The baseline: ">>>" itself, undone outside the timing.
void BM_AddAll(benchmark::State& state) {
    Window win;
    for (auto _ : state) {
        win.addAll();
        // Undoing outside the timing returns the playlist to empty, so every timed Add All starts
        // from the same state.
        state.PauseTiming();
        if (win.w->playlist()->count() != kFiles)
            state.SkipWithError("playlist not filled");
        win.undo();
        state.ResumeTiming();
    }
}

void BM_UndoAddAll(benchmark::State& state) {
    Window win;
    for (auto _ : state) {
        state.PauseTiming();
        win.addAll();
        state.ResumeTiming();
        win.undo();
        if (win.w->playlist()->count() != 0)
            state.SkipWithError("not undone");
    }
}

void BM_RedoAddAll(benchmark::State& state) {
    Window win;
    // One Add All before the loop gives the first undo something to take back. Each turn then
    // undoes without timing and times the redo.
    win.addAll();
    for (auto _ : state) {
        state.PauseTiming();
        win.undo();
        state.ResumeTiming();
        win.redo();
        if (win.w->playlist()->count() != kFiles)
            state.SkipWithError("not redone");
    }
}

size_t heapInUse() {
    // The bytes glibc's malloc reports as allocated, read before and after each stage.
    return mallinfo2().uordblks;
}

// 100 steps of every kind that keeps the entry count (remove, move, settings, drag) on a
// 10,000-entry playlist: the bytes the steps store, and the heap they hold, beside the heap
// the playlist itself holds.
void BM_UndoMemory(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh window per run, so the heap readings start from a window that has only the card
        // listed.
        Window win;
        const size_t empty = heapInUse();
        win.addAll();
        // Clearing the stack keeps Add All's own step out of the 100 counted below.
        win.w->playlist()->stack()->clear();
        const size_t filled = heapInUse();
        session::PlaylistModel* edits = win.w->playlist();
        for (int i = 0; i < kSteps; ++i) {
            // Rows stay below 9,900: i = 1 gives 97 and i = 99 gives 9,603. After 25 removals
            // 9,975 entries remain, so even row 9,899 + 50 = 9,949 is in range for the drag.
            const int row = (i * 97) % (kFiles - kSteps);
            switch (i % 4) {
            case 0:
                edits->remove(row, u"Remove"_s);
                break;
            case 1:
                edits->move(row, row + 50, u"Drag"_s);
                break;
            case 2:
                edits->setAdvStrings({row}, {edits->name(row) + u"6V3 P1 1A0 3+10 3-20"_s},
                                     u"Paste Settings"_s);
                break;
            default:
                edits->move(row + 1, row, u"Move Up"_s);
                break;
            }
        }
        QApplication::processEvents();
        state.counters["playlist_heap_MB"] = double(filled - empty) / 1e6;
        state.counters["steps"] = edits->stack()->count();
        state.counters["steps_stored_MB"] = double(edits->storedBytes()) / 1e6;
        // The max keeps the unsigned difference from wrapping when the heap ends smaller than it
        // was after filling.
        state.counters["steps_heap_MB"] = double(std::max(heapInUse(), filled) - filled) / 1e6;
        // The worst single step: Clear of the whole playlist stores the replaced lists once.
        edits->replaceAll({}, {}, u"Clear"_s);
        state.counters["with_clear_stored_MB"] = double(edits->storedBytes()) / 1e6;
    }
}

} // namespace

BENCHMARK(BM_AddAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoAddAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedoAddAll)->Unit(benchmark::kMillisecond);
// One iteration, since each one builds and fills a whole window and the counters describe that
// single run.
BENCHMARK(BM_UndoMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The widgets need a QApplication. The platform variable is set first, so it is read when that
    // object is made.
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
