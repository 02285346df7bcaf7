#include "editor/playlist_timing.h"

#include "advanced/timeline_model.h"
#include "editor/frmMain.h"
#include "editor/library_tooltip.h"
#include "editor/preview_sound.h"
#include "preview/MP3Player.h"
#include "preview/player.h"
#include "preview/track_scanner.h"
#include "ui/widget_kit.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QShortcut>

using namespace Qt::StringLiterals;

PlaylistTiming::PlaylistTiming(frmMain& w) : QObject(&w), m_w(w) {
    QWidget* c = w.centralWidget();
    lblTotalTime = ui::plainLabel(c, u"lblTotalTime"_s, QString());
    lblNowPlaying = ui::plainLabel(c, u"lblNowPlaying"_s, QString());
    lblNowPlaying->setToolTip(u"What the preview plays, and where"_s);

    connect(w.trackScanner(), &media::TrackScanner::scanned, this, &PlaylistTiming::scanned);
    m_totalLater.setSingleShot(true);
    // Scan results arrive in bursts: one recount for a burst.
    m_totalLater.setInterval(50);
    connect(&m_totalLater, &QTimer::timeout, this, &PlaylistTiming::updateTotal);
    QAbstractItemModel* playlist = w.lstList->model();
    auto recount = [this] { m_totalLater.start(); };
    connect(playlist, &QAbstractItemModel::rowsInserted, this, recount);
    connect(playlist, &QAbstractItemModel::rowsRemoved, this, recount);
    connect(playlist, &QAbstractItemModel::rowsMoved, this, recount);
    connect(playlist, &QAbstractItemModel::modelReset, this, recount);
    connect(playlist, &QAbstractItemModel::dataChanged, this, recount);
    QAbstractItemModel* library = w.lstCard->model();
    connect(library, &QAbstractItemModel::rowsInserted, this, &PlaylistTiming::libraryListed);
    // Another card: the playlist's files are found afresh.
    connect(library, &QAbstractItemModel::rowsInserted, this, recount);
    connect(library, &QAbstractItemModel::modelReset, this, [this] {
        m_libraryItems.clear();
        m_libraryLater.stop();
    });
    m_libraryLater.setSingleShot(true);
    m_libraryLater.setInterval(0);
    connect(&m_libraryLater, &QTimer::timeout, this, &PlaylistTiming::askLibraryLengths);
    connect(library, &QAbstractItemModel::rowsRemoved, this, &PlaylistTiming::libraryListed);

    // Auditioning a library file: Space in the list, or its context menu.
    mnuCardPreview = ui::action(w.lstCard, "mnuCardPreview", u"Preview"_s);
    mnuCardPreview->setShortcut(QKeySequence(Qt::Key_Space));
    mnuCardPreview->setShortcutContext(Qt::WidgetShortcut);
    w.lstCard->addAction(mnuCardPreview);
    w.lstCard->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(mnuCardPreview, &QAction::triggered, this, &PlaylistTiming::previewLibraryFile);

    // The player says when it moves: nothing is asked while it is idle.
    if (media::Player* player = w.player()) {
        connect(player, &media::Player::stateChanged, this, &PlaylistTiming::updateNowPlaying);
        connect(player, &media::Player::positionChanged, this, &PlaylistTiming::updateNowPlaying);
    }
    updateTotal();
}

QString PlaylistTiming::totalText(int tracks, qint64 knownMs, int unknown) {
    QString text =
        (tracks == 1 ? u"1 track"_s : u"%1 tracks"_s.arg(tracks)) + u", "_s + timeline::clockText(knownMs);
    if (unknown > 0)
        text += u" (%1 of unknown length)"_s.arg(unknown);
    return text;
}

QString PlaylistTiming::nowPlayingText(const QString& fileName, qint64 positionMs, qint64 lengthMs) {
    return u"Playing %1 — %2 / %3"_s.arg(fileName, timeline::clockText(positionMs),
                                         lengthMs >= 0 ? timeline::clockText(lengthMs) : u"?"_s);
}

QString PlaylistTiming::pathOf(const QString& name) const {
    const QString root = m_w.cardRoot();
    if (root.isEmpty() || !card::isPlainName(name))
        return {};
    return card::resolveFile(root, name).value_or(QString());
}

void PlaylistTiming::libraryListed() {
    m_libraryItems.clear();
    m_asked.clear();
    m_nextLibraryRow = 0;
    m_libraryLater.start();
}

void PlaylistTiming::askLibraryLengths() {
    // Thousands of files: each turn asks for a slice, so listing and typing never wait.
    constexpr int kSlice = 200;
    media::TrackScanner* scanner = m_w.trackScanner();
    const QString root = m_w.cardRoot();
    const int end = std::min(m_w.lstCard->count(), m_nextLibraryRow + kSlice);
    for (; m_nextLibraryRow < end; ++m_nextLibraryRow) {
        QListWidgetItem* item = m_w.lstCard->item(m_nextLibraryRow);
        const QString path = card::cardPath(root, item->text());
        m_libraryItems.insert(media::TrackScanCache::keyOf(path), item);
        if (const auto scan = scanner->lookup(path))
            scanned(path, *scan);
        else
            scanner->request(path, media::ScanMode::LengthOnly);
    }
    if (m_nextLibraryRow < m_w.lstCard->count())
        m_libraryLater.start();
}

void PlaylistTiming::scanned(const QString& path, const media::TrackScan& scan) {
    if (scan.cancelled)
        return;
    if (QListWidgetItem* item = m_libraryItems.value(media::TrackScanCache::keyOf(path))) {
        editor::setLibraryTipPart(item, editor::LengthTip,
                                  scan.ok()
                                      ? item->text() + u" — "_s + timeline::lengthText(scan.durationMs())
                                      : item->text() + u" — length unknown: "_s + scan.reason);
    }
    if (m_w.lstList->count() > 0)
        m_totalLater.start();
}

void PlaylistTiming::updateTotal() {
    media::TrackScanner* scanner = m_w.trackScanner();
    const int tracks = m_w.lstList->count();
    qint64 known = 0;
    int unknown = 0;
    // One listing of the card for the whole playlist, not a look-up per entry.
    const QString root = m_w.cardRoot();
    const auto folder =
        root.isEmpty() || tracks == 0 ? card::CardResult<card::CardFolder>{} : card::CardFolder::read(root);
    auto pathIn = [&](const QString& name) -> QString {
        if (root.isEmpty() || !folder.ok() || !card::isPlainName(name))
            return {};
        const auto found = folder.value.findFile(name);
        return found ? card::cardPath(root, *found) : QString();
    };
    for (int i = 0; i < tracks; ++i) {
        const QString path = pathIn(m_w.lstList->item(i)->text());
        const auto scan = path.isEmpty() ? std::nullopt : scanner->lookup(path);
        if (scan && scan->ok()) {
            known += scan->durationMs();
            continue;
        }
        ++unknown;
        if (!path.isEmpty() && !scan && !m_asked.contains(path)) {
            m_asked.insert(path);
            scanner->request(path, media::ScanMode::LengthOnly);
        }
    }
    lblTotalTime->setText(totalText(tracks, known, unknown));
}

void PlaylistTiming::updateNowPlaying() {
    const media::Player* player = m_w.player();
    const QString text = player && player->isPlaying()
                             ? nowPlayingText(QFileInfo(player->openFile()).fileName(), player->positionMs(),
                                              player->lengthMs())
                             : QString();
    if (lblNowPlaying->text() != text)
        lblNowPlaying->setText(text);
}

void PlaylistTiming::previewLibraryFile() {
    const int row = ui::selectedRow(m_w.lstCard);
    if (row < 0)
        return;
    const QString name = m_w.lstCard->item(row)->text();
    MP3Player::StopMP3();
    const QString path = pathOf(name);
    editor::PlayMP3(path.isEmpty() ? card::cardPath(m_w.cardRoot(), name) : path, &m_w);
    updateNowPlaying();
}
