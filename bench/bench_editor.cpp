// The main window's long operations on a 10,000-file card, each beside the card core's own
// operation that it wraps: listing a card, ">>>" and Open of a 10,000-entry playlist.

#include "bench_main.h"
#include "card/card_files.h"
#include "editor/frmMain.h"
#include "preview/track_scanner.h"
#include "session/card_session.h"
#include "session/library_model.h"
#include "session/playlist_model.h"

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

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFiles = 10000;

struct Card {
    QTemporaryDir dir;
    QString root;
    QStringList names; // the library, sorted
    QString playlistNumber = u"1"_s;

    Card() {
        root = dir.path() + u'/';
        QDir().mkpath(root + u"Programs"_s);
        QByteArray playlist;
        for (int i = 0; i < kFiles; ++i) {
            // Mixed case so that sorting has work to do.
            const QString name =
                (i % 3 ? u"Track %1.mp3"_s : u"track %1.mp3"_s).arg((i * 7919) % kFiles, 5, 10, QChar(u'0'));
            QFile(root + name).open(QIODevice::WriteOnly);
            if (i % 10 == 0) { // every tenth file has track settings
                QFile adv(root + card::trackSettingsName(name));
                adv.open(QIODevice::WriteOnly);
                adv.write(card::trackSettingsBytes(name + u"1V5 P10 1+20"_s));
            }
            names.append(name);
            playlist += card::entryLine(name + u" V7 P5"_s);
        }
        playlist += "end\r\n";
        QFile list(root + card::playlistFile(playlistNumber));
        list.open(QIODevice::WriteOnly);
        list.write(playlist);
        card::sortLibrary(names);
    }
};

Card& testCard() {
    static Card c;
    return c;
}

struct Window {
    std::unique_ptr<frmMain> w = std::make_unique<frmMain>();
    Window() {
        w->show();
        QApplication::processEvents();
    }
    // Types the card root and presses Enter, then lets the window paint.
    void choose(const QString& root) {
        w->drvCard->setEditText(root);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w->drvCard->lineEdit(), &press);
        QApplication::processEvents();
    }
    // Lets the listing's length look-ups (asked a slice per turn) all be answered, so that they do
    // not count towards whatever is measured next.
    void settle() {
        const session::LibraryModel* library = w->session()->library();
        const QModelIndex last = library->index(library->rowCount() - 1, 0);
        while (library->data(last, session::LibraryModel::LengthRole).toString().isEmpty() ||
               w->session()->scanner()->pendingCount() > 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

// ---- Listing: choose drive -> library shown and library file written ---------------------------

void BM_CoreListing(benchmark::State& state) {
    Card& c = testCard();
    for (auto _ : state) {
        auto listed = card::listLibrary(c.root);
        card::sortLibrary(listed.value);
        auto failed = card::writeLibraryFile(c.root, listed.value);
        benchmark::DoNotOptimize(failed);
    }
}

void BM_WindowListing(benchmark::State& state) {
    Card& c = testCard();
    Window win;
    for (auto _ : state) {
        win.choose(c.root);
        if (win.w->session()->library()->rowCount() != kFiles)
            state.SkipWithError("library not listed");
    }
}

// ---- ">>>" of 10,000 ---------------------------------------------------------------------------

void BM_CoreAddAll(benchmark::State& state) {
    Card& c = testCard();
    for (auto _ : state) {
        auto strings = card::advStringsCard(c.root, c.names);
        benchmark::DoNotOptimize(strings);
    }
}

void BM_WindowAddAll(benchmark::State& state) {
    Card& c = testCard();
    Window win;
    win.choose(c.root);
    win.settle(); // the listing's own length look-ups are not Add All's
    for (auto _ : state) {
        win.w->cmdAddAll->click();
        QApplication::processEvents();
        state.PauseTiming();
        if (win.w->playlist()->count() != kFiles)
            state.SkipWithError("playlist not filled");
        win.w->playlist()->replaceAll({}, {}, QStringLiteral("Clear"));
        win.w->playlist()->stack()->clear();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// ---- Open of a 10,000-entry playlist -----------------------------------------------------------

void BM_CoreOpen(benchmark::State& state) {
    Card& c = testCard();
    for (auto _ : state) {
        auto opened = card::openPlaylist(c.root, c.playlistNumber);
        benchmark::DoNotOptimize(opened);
    }
}

void BM_WindowOpen(benchmark::State& state) {
    Card& c = testCard();
    Window win;
    win.w->drvCard->setEditText(c.root);
    win.w->session()->choose(c.root);
    win.w->txtList->setText(c.playlistNumber);
    win.settle();
    for (auto _ : state) {
        win.w->cmdLoad->click();
        QApplication::processEvents();
        if (win.w->playlist()->count() != kFiles)
            state.SkipWithError("playlist not opened");
    }
}

} // namespace

BENCHMARK(BM_CoreListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreAddAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowAddAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
