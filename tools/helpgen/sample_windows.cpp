#include "tools/helpgen/sample_windows.h"

#include "advanced/frmAdv.h"
#include "card/card_files.h"
#include "editor/frmMain.h"
#include "editor/frmRehearse.h"
#include "editor/rehearsal_run.h"
#include "preview/track_scan_cache.h"
#include "session/card_session.h"
#include "session/library_model.h"
#include "session/playlist_model.h"
#include "ui/widget_kit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>

#include <cmath>

using namespace Qt::StringLiterals;

namespace helpgen {

namespace {

const QStringList kLibrary = {u"Welcome.mp3"_s,      u"Opening Theme.mp3"_s, u"Storm Effects.mp3"_s,
                              u"Intermission.mp3"_s, u"Finale.mp3"_s,        u"Curtain Call.mp3"_s,
                              u"Applause.mp3"_s,     u"Lobby Music.mp3"_s};
const QStringList kPlaylist = {u"Welcome.mp3"_s,      u"Opening Theme.mp3"_s, u"Storm Effects.mp3"_s,
                               u"Intermission.mp3"_s, u"Finale.mp3"_s,        u"Curtain Call.mp3"_s};

void settle() {
    // Labels that count on a short timer (the playlist's total) get their turn too.
    const QDeadlineTimer turn(200);
    while (!turn.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Every named, visible control, in the window's coordinates; menu titles as "menu:<text>".
QHash<QString, QRect> controlsOf(QWidget* window) {
    QHash<QString, QRect> rects;
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* w : children) {
        // Windows owned by this one (the advanced window is one) are shots of their own.
        if (w->objectName().isEmpty() || w->window() != window || !w->isVisibleTo(window))
            continue;
        QRect r(QPoint(0, 0), w->size());
        // A wide label is marked where its text stands, not across its whole width.
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            const QSize text = label->fontMetrics().size(0, label->text());
            r = QStyle::alignedRect(label->layoutDirection(), label->alignment(), text.boundedTo(r.size()),
                                    label->contentsRect());
        }
        rects.insert(w->objectName(), r.translated(w->mapTo(window, QPoint(0, 0))));
    }
    if (auto* bar = window->findChild<QMenuBar*>()) {
        const auto actions = bar->actions();
        for (QAction* action : actions) {
            const QRect r = bar->actionGeometry(action);
            if (r.isValid())
                rects.insert(u"menu:"_s + QString(action->text()).remove(u'&'),
                             QRect(bar->mapTo(window, r.topLeft()), r.size()));
        }
    }
    return rects;
}

Shot shotOf(QWidget* window) {
    Shot shot;
    if (!window)
        return shot;
    settle();
    shot.image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.title = window->windowTitle();
    shot.controls = controlsOf(window);
    return shot;
}

} // namespace

SampleWindows::SampleWindows(bool compact) {
    if (!m_card.isValid()) {
        m_error = u"cannot create a temporary card folder"_s;
        return;
    }
    fillCard();
    // No volumes of this machine: the pictures must not depend on where they are made.
    m_main = std::make_unique<frmMain>(nullptr, [] { return QList<VolumeInfo>{}; });
    m_main->show();
    settle();
    // Following the drives before the sample card is put in the box, as a moment after start-up;
    // the card is then no drive it marks, whatever settle()'s timing.
    m_main->driveFollower();
    if (compact)
        m_main->resize(m_main->minimumSizeHint().expandedTo(QSize(700, 470)));
    seedLengths();
    fillMainWindow();
    const QString shownRoot = m_main->drvCard->currentText();
    // The lengths and the timeline read the sample card, whatever the drive box shows.
    m_main->drvCard->setEditText(m_card.path() + u'/');
    settle();
    m_main->showAdvanced(sampleAdvString(), false);
    settle();
    m_main->drvCard->setEditText(shownRoot);
    settle();
    m_valid = true;
}

SampleWindows::~SampleWindows() {
    m_rehearse.reset();
    if (m_main) {
        m_main->closeAdvanced();
        m_main->hide(); // no unload: nothing of the sample card needs writing
    }
}

QString SampleWindows::sampleAdvString() {
    return u"Opening Theme.mp36V6 1+0 3+10 P30 3-40 1-60 P95"_s;
}

void SampleWindows::fillCard() {
    // Names only: the windows list and add files without reading the music.
    for (const QString& name : kLibrary) {
        QFile f(m_card.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write("ID3");
    }
    QDir(m_card.path()).mkpath(u"Programs"_s);
    QFile show(m_card.filePath(u"Programs/Program3.txt"_s));
    if (show.open(QIODevice::WriteOnly))
        show.write(card::listFileBytes(
            {u"Welcome.mp3 V7"_s, sampleAdvString(), u"Storm Effects.mp3 V8 2+5 2-15"_s}));
    QFile adv(m_card.filePath(u"Opening Theme.adv"_s));
    if (adv.open(QIODevice::WriteOnly))
        adv.write(sampleAdvString().toLatin1() + "\r\n");
}

void SampleWindows::seedLengths() {
    const QList<int> seconds = {65, 204, 160, 480, 252, 144, 45, 750};
    for (qsizetype i = 0; i < kLibrary.size(); ++i) {
        const QString path = m_card.filePath(kLibrary[i]);
        media::TrackScan scan;
        scan.sampleRate = 44100;
        scan.channelCount = 2;
        scan.samples = qint64(seconds[i]) * scan.sampleRate;
        if (kLibrary[i] == u"Opening Theme.mp3"_s) {
            // A quiet start, a swell and a loud ending, with a beat on top.
            const int count = seconds[i] * media::EnvelopeRate;
            for (int k = 0; k < count; ++k) {
                const double t = double(k) / count;
                const double level = 0.25 + 0.55 * t * t + 0.2 * std::sin(t * 40) * std::sin(t * 40);
                const double beat = 0.5 + 0.5 * std::abs(std::sin(k * 0.21));
                scan.envelope.append(quint8(std::clamp(level * beat * 255, 0.0, 255.0)));
            }
        }
        // As full as any scan gets, so that nothing measures the sample files (they hold no music).
        m_main->scanCache()->insert(path, media::TrackScanCache::stampOf(path), media::ScanMode::WithLoudness,
                                    scan);
    }
}

void SampleWindows::fillMainWindow() {
    frmMain& w = *m_main;
    const QString root = m_card.path() + u'/';
    if (w.drvCard) {
        w.drvCard->addItem(root);
        w.drvCard->setCurrentIndex(w.drvCard->count() - 1);
        w.drvCard->setEditText(root);
    }
    w.session()->choose(root);
    settle();
    if (w.lstCard && w.cmdAdd) {
        for (const QString& name : kPlaylist) {
            const int row = w.session()->library()->rowOf(name);
            if (row < 0)
                continue;
            ui::selectRow(w.lstCard, row);
            w.cmdAdd->click();
        }
        ui::selectRow(w.lstCard, 2);
    }
    if (w.txtList)
        w.txtList->setText(u"3"_s);
    if (w.txtName)
        w.txtName->setText(u"Evening Show"_s);
    if (w.lstList && w.playlist()->count() > 1)
        ui::selectRow(w.lstList, 1);
    settle(); // the playlist's total is counted on the sample card
    // The drive box shows where a card is usually found rather than the sample's temporary path.
    if (w.drvCard && w.drvCard->isEditable())
        w.drvCard->setEditText(u"/media/user/VELTRIO/"_s);
    settle();
}

QWidget* SampleWindows::mainWindow() const {
    return m_main.get();
}
QWidget* SampleWindows::advWindow() const {
    return m_main ? m_main->advWindow() : nullptr;
}

Shot SampleWindows::mainShot() {
    return shotOf(mainWindow());
}
Shot SampleWindows::advShot() {
    return shotOf(advWindow());
}

Shot SampleWindows::rehearseShot() {
    if (!m_rehearse) {
        const QString root = m_card.path() + u'/';
        // The sample files hold no music: the lengths are the show's, told here.
        m_rehearse = std::make_unique<frmRehearse>(
            nullptr, [root] { return root; },
            [](const QString& path) -> std::optional<qint64> {
                return path.endsWith(u"Welcome.mp3"_s) ? 20'000 : 120'000;
            },
            nullptr);
        m_rehearse->resize(720, 470);
        m_rehearse->rehearse(u"3"_s);
        // On to the Opening Theme's own pause at 30 s, outputs 1 and 3 on: the cued entry started
        // as the remote would.
        RehearsalRun* run = m_rehearse->run();
        for (int i = 0; i < 8 && run->engine()->state() != rehearsal::State::Paused; ++i) {
            if (run->engine()->state() == rehearsal::State::Cued)
                run->press(rehearsal::Button::Pause);
            else if (!run->jumpToNextEvent())
                break;
            settle();
        }
    }
    return shotOf(m_rehearse.get());
}

} // namespace helpgen
