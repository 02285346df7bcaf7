// Start-up: the main window built and shown, beside a bare Qt window with the same controls; and a
// card of 10,000 files none of which decode, listed and scanned with the window's session.
//
// The bare window (BM_StartupBareWindow) builds, with no logic, connections or models, the same
// controls as the main window, counted from it at run time: each control of its central widget by
// its Qt class (a list view is a list view, an editable box an editable box, a hidden control
// hidden), a menu bar with as many menus and actions, its other menus, and a status bar. A
// control's own parts (a list's scroll bars, a combo box's edit field) come with the control, as
// they do in the main window. BM_StartupLabelsWindow is the earlier baseline, kept for comparison:
// as many labels and buttons as the main window has widgets of any kind, those parts included.

#include "bench_main.h"
#include "editor/frmMain.h"
#include "preview/track_scanner.h"
#include "session/card_session.h"
#include "session/library_model.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string_view>
#include <vector>

namespace {

size_t heapInUse() {
    return mallinfo2().uordblks;
}

int controlsOfMainWindow() {
    static const int count = [] {
        frmMain w;
        return int(w.findChildren<QWidget*>().size());
    }();
    return count;
}

// What the main window is made of, as the bare window builds it.
struct Control {
    const char* qtClass;
    bool hidden = false;
    bool editable = false; // a combo box
};
struct Layout {
    std::vector<Control> controls;
    std::vector<int> menus;      // actions per menu of the menu bar
    std::vector<int> otherMenus; // actions per menu outside it (context menus)
    bool statusBar = false;
};

constexpr const char* kClasses[] = {"QComboBox", "QListView", "QLineEdit", "QPushButton",
                                    "QLabel",    "QFrame",    "QWidget"};

const char* qtClassOf(const QObject* o) {
    for (const QMetaObject* m = o->metaObject(); m; m = m->superClass())
        for (const char* c : kClasses)
            if (qstrcmp(m->className(), c) == 0)
                return c;
    return "QWidget";
}

// The controls under parent: plain containers (QWidget, QFrame) count and are looked into; any
// other control counts with its own parts.
void collect(const QWidget* parent, std::vector<Control>& out) {
    for (const QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow())
            continue;
        const char* c = qtClassOf(w);
        const auto* box = qobject_cast<const QComboBox*>(w);
        out.push_back({c, w->isHidden(), box && box->isEditable()});
        if (qstrcmp(c, "QWidget") == 0 || qstrcmp(c, "QFrame") == 0)
            collect(w, out);
    }
}

const Layout& layoutOfMainWindow() {
    static const Layout layout = [] {
        Layout l;
        frmMain w;
        collect(w.centralWidget(), l.controls);
        for (const QAction* a : w.menuBar()->actions())
            if (a->menu())
                l.menus.push_back(int(a->menu()->actions().size()));
        for (const QMenu* m : w.findChildren<QMenu*>())
            if (!m->menuAction()->associatedObjects().contains(w.menuBar()))
                l.otherMenus.push_back(int(m->actions().size()));
        l.statusBar = w.findChild<QStatusBar*>() != nullptr;
        return l;
    }();
    return layout;
}

QWidget* bareControl(const Control& c, QWidget* parent) {
    const std::string_view name = c.qtClass;
    if (name == "QComboBox") {
        auto* box = new QComboBox(parent);
        // As the main window makes its box editable: setEditable() would also build the popup.
        if (c.editable)
            box->setLineEdit(new QLineEdit(box));
        return box;
    }
    if (name == "QListView")
        return new QListView(parent);
    if (name == "QLineEdit")
        return new QLineEdit(parent);
    if (name == "QPushButton")
        return new QPushButton(u"Button"_qs, parent);
    if (name == "QLabel")
        return new QLabel(u"Label"_qs, parent);
    if (name == "QFrame")
        return new QFrame(parent);
    return new QWidget(parent);
}

void shown(QWidget& w) {
    w.show();
    for (int i = 0; i < 1000 && !(w.windowHandle() && w.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

// Times make() building a window, and shown() showing it; the window is taken down untimed.
template <typename Make> void timeStartup(benchmark::State& state, const Make& make) {
    size_t heap = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        std::unique_ptr<QWidget> w = make();
        shown(*w);
        heap = heapInUse() - before;
        state.PauseTiming();
        w.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["heap_bytes"] = double(heap);
}

void BM_StartupMainWindow(benchmark::State& state) {
    controlsOfMainWindow();
    timeStartup(state, [] { return std::make_unique<frmMain>(); });
}

// The main window's controls, menus and status bar, bare, in one grid.
void BM_StartupBareWindow(benchmark::State& state) {
    const Layout& layout = layoutOfMainWindow();
    timeStartup(state, [&layout] {
        auto w = std::make_unique<QMainWindow>();
        for (int actions : layout.menus) {
            QMenu* menu = w->menuBar()->addMenu(u"Menu"_qs);
            for (int i = 0; i < actions; ++i)
                menu->addAction(u"Action"_qs);
        }
        for (int actions : layout.otherMenus) {
            auto* menu = new QMenu(w.get());
            for (int i = 0; i < actions; ++i)
                menu->addAction(u"Action"_qs);
        }
        if (layout.statusBar)
            w->statusBar();
        auto* central = new QWidget(w.get());
        auto* grid = new QGridLayout(central);
        int placed = 0;
        for (const Control& c : layout.controls) {
            QWidget* control = bareControl(c, central);
            if (c.hidden) {
                control->hide();
            } else {
                grid->addWidget(control, placed / 6, placed % 6);
                ++placed;
            }
        }
        w->setCentralWidget(central);
        w->resize(860, 620);
        return w;
    });
}

// The earlier baseline: buttons and labels, as many as the main window's widgets of any kind
// (scroll bars, menus and the like included), in one grid.
void BM_StartupLabelsWindow(benchmark::State& state) {
    const int controls = controlsOfMainWindow();
    timeStartup(state, [controls] {
        auto w = std::make_unique<QMainWindow>();
        auto* central = new QWidget(w.get());
        auto* grid = new QGridLayout(central);
        for (int i = 0; i < controls; ++i) {
            QWidget* c = i % 2 ? static_cast<QWidget*>(new QPushButton(u"Button"_qs, central))
                               : new QLabel(u"Label"_qs, central);
            grid->addWidget(c, i / 6, i % 6);
        }
        w->setCentralWidget(central);
        w->resize(860, 620);
        return w;
    });
}

// 10,000 files that are no MP3 audio: listed, then every scan result marks its row. No step may
// read the card per result.
constexpr int kFiles = 10'000;

QTemporaryDir& undecodableCard() {
    static QTemporaryDir dir;
    static const bool filled = [] {
        for (int i = 0; i < kFiles; ++i) {
            QFile f(dir.path() + u"/Track %1.mp3"_qs.arg(i, 5, 10, QChar(u'0')));
            if (!f.open(QIODevice::WriteOnly) || f.write("not audio at all") < 0)
                return false;
        }
        return true;
    }();
    (void)filled;
    return dir;
}

void BM_UndecodableCardListing(benchmark::State& state) {
    const QString root = undecodableCard().path() + u'/';
    for (auto _ : state) {
        session::CardSession s;
        s.choose(root);
        if (s.library()->rowCount() != kFiles)
            state.SkipWithError("not listed");
    }
}

void BM_UndecodableCardListingAndScan(benchmark::State& state) {
    const QString root = undecodableCard().path() + u'/';
    for (auto _ : state) {
        session::CardSession s;
        s.choose(root);
        media::TrackScanner* scanner = s.scanner();
        int results = 0;
        QObject::connect(scanner, &media::TrackScanner::scanned, [&results] { ++results; });
        for (const QString& name : s.library()->names())
            scanner->request(root + name, media::ScanMode::LengthOnly);
        while (results < kFiles)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (s.library()
                ->data(s.library()->index(kFiles - 1), session::LibraryModel::FindingsRole)
                .toStringList()
                .isEmpty())
            state.SkipWithError("not marked");
    }
}

} // namespace

BENCHMARK(BM_StartupBareWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupLabelsWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupMainWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndecodableCardListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndecodableCardListingAndScan)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
