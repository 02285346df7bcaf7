#pragma once
// The main window driven the way a user drives it, through its control names: choosing a card,
// clicking, reading the lists. With Boxes::Recorded the driver answers every message box itself
// and keeps what each operation showed; with Boxes::ByTest a ModalWatcher of the test does that.

#include "advanced/frmAdv.h"
#include "editor/frmMain.h"
#include "preview/media_commands.h"

#include <QPushButton> // before the watcher, which needs the complete button types

#include "session/card_session.h"
#include "session/playlist_model.h"
#include "tests/support/list_views.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/no_volumes.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <memory>

// Entries put at the end of the playlist, as Add puts them (one step).
inline void addEntries(frmMain& w, const QStringList& names, const QStringList& advStrings) {
    w.playlist()->insert(w.playlist()->count(), names, advStrings, QStringLiteral("Add"));
}
inline void addEntry(frmMain& w, const QString& name, const QString& advString) {
    addEntries(w, {name}, {advString});
}

// The card root chosen without the drive box's own events (its library is listed).
inline void putRoot(frmMain& w, const QString& root) {
    w.drvCard->setEditText(root);
    w.session()->choose(root);
}

// The root added to the drive list, made the current item and chosen.
inline void setRootItem(frmMain& w, const QString& root) {
    w.drvCard->addItem(root);
    w.drvCard->setCurrentIndex(w.drvCard->count() - 1);
    w.session()->choose(root);
}

// Types the root into the drive box key by key and presses Enter.
inline void typeRoot(frmMain& w, const QString& root) {
    QLineEdit* e = w.drvCard->lineEdit();
    e->clear();
    QTest::keyClicks(e, root);
    QTest::keyClick(e, Qt::Key_Return);
}

// Pastes the root into the drive box and presses Enter, as a user choosing a mount path.
inline void enterRoot(frmMain& w, const QString& root) {
    QLineEdit* e = w.drvCard->lineEdit();
    e->setText(root);
    QTest::keyClick(e, Qt::Key_Return);
}

// Adds the root as an item of the drive box and chooses it in the drop-down list; false when the
// list did not open or close.
[[nodiscard]] inline bool pickRoot(frmMain& w, const QString& root) {
    QComboBox* combo = w.drvCard;
    combo->addItem(root);
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    if (!QTest::qWaitFor([&] { return view->isVisible(); }))
        return false;
    view->setCurrentIndex(view->model()->index(combo->count() - 1, 0));
    QTest::keyClick(view, Qt::Key_Return);
    return QTest::qWaitFor([&] { return !view->isVisible(); });
}

// One message box as the user saw it, with the operation that showed it.
struct Seen {
    QString operation;
    SeenBox box;
};

class MainWindowDriver {
public:
    enum class Boxes { ByTest, Recorded };

    explicit MainWindowDriver(Boxes boxes = Boxes::ByTest)
        : m_watcher(boxes == Boxes::Recorded ? std::make_unique<ModalWatcher>() : nullptr),
          w(std::make_unique<frmMain>(nullptr, noVolumes)) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qWarning("window not exposed");
    }
    ~MainWindowDriver() {
        w->closeAdvanced();
        w.reset();
    }

    // A missing control is a broken test, not a finding: stop at once.
    template <typename T = QWidget> T* get(const char* name) const {
        T* c = w->findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    QPushButton* button(const char* name) const { return get<QPushButton>(name); }
    QListView* list(const char* name) const { return get<QListView>(name); }
    QLineEdit* edit(const char* name) const { return get<QLineEdit>(name); }
    frmAdv* adv() const { return w->advWindow(); }

    void click(const char* name) const { QTest::mouseClick(button(name), Qt::LeftButton); }
    void select(const char* listName, int row) const { ui::selectRow(list(listName), row); }
    void typeRoot(const QString& root) const { ::typeRoot(*w, root); }
    [[nodiscard]] bool pickRoot(const QString& root) const { return ::pickRoot(*w, root); }
    // Both playlist lists hold one row per entry.
    bool inStep() const { return rows(list("lstList")) == rows(list("lstListAdv")); }

    // ---- Boxes::Recorded: each operation returns the boxes it showed, all of them stay in seen.

    // Runs one operation with the given answer to questions.
    template <typename F>
    QList<SeenBox> run(const QString& operation, QMessageBox::StandardButton answer, F&& f) {
        ModalWatcher& watcher = recorder();
        watcher.clear();
        watcher.setAnswer(answer);
        f();
        const QList<SeenBox> boxes = watcher.boxes();
        for (const SeenBox& box : boxes)
            seen.append({operation, box});
        return boxes;
    }
    QList<SeenBox> click(const QString& operation, const char* name,
                         QMessageBox::StandardButton answer = QMessageBox::Ok) {
        return run(operation, answer, [&] { QTest::mouseClick(button(name), Qt::LeftButton); });
    }
    // A button of the open advanced settings window.
    QList<SeenBox> clickAdv(const QString& operation, const char* name) {
        frmAdv* adv = w->advWindow();
        if (!adv)
            qFatal("no advanced settings window for %s", qPrintable(operation));
        auto* b = adv->findChild<QPushButton*>(QLatin1String(name));
        if (!b)
            qFatal("no control %s", name);
        return run(operation, QMessageBox::Ok, [&] { QTest::mouseClick(b, Qt::LeftButton); });
    }
    QList<SeenBox> chooseRoot(const QString& root) {
        return run(QStringLiteral("choose drive"), QMessageBox::Ok, [&] { enterRoot(*w, root); });
    }
    // Every box seen so far, one per line, for failure messages.
    QString report() const {
        QString out;
        for (const Seen& s : seen)
            out += s.operation + QStringLiteral(": ") + s.box.text.left(300) + u'\n';
        return out;
    }

private:
    ModalWatcher& recorder() const {
        if (!m_watcher)
            qFatal("the driver records boxes only when made with Boxes::Recorded");
        return *m_watcher;
    }
    // Made before the window, so that it answers the boxes the window shows while it opens.
    std::unique_ptr<ModalWatcher> m_watcher;

public:
    // The preview's audio, as the program installs it; outlives the window.
    media::CommandLayer media;
    media::ScopedCommandLayer installedMedia{media};
    std::unique_ptr<frmMain> w;
    QList<Seen> seen;
};
