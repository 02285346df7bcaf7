/*
 * Keeps three labels and the library's tool tips up to date with track lengths that the session's
 * scanner reports. Scan results land in scanned, which caches each length by path, fills in the
 * library row's tool tip and starts a short single-shot timer; that timer batches playlist edits
 * and scan bursts into one updateTotal. Each library listing clears the caches and requests
 * library lengths in slices, one slice per turn of the event loop. An event filter on the library
 * view decides whether Space triggers Preview or goes to the view's type-to-find, and player
 * signals drive the now-playing line.
 */
#include "editor/playlist_timing.h"

#include "card/card_files.h"
#include "editor/preview_sound.h"
#include "preview/MP3Player.h"
#include "preview/player.h"
#include "preview/track_scanner.h"
#include "session/card_session.h"
#include "session/library_model.h"
#include "session/playlist_model.h"
#include "timeline/timeline_model.h"
#include "ui/widget_kit.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QShortcut>

using namespace Qt::StringLiterals;

PlaylistTiming::PlaylistTiming(session::CardSession& session, QWidget* window, QAbstractItemView* library)
    : QObject(window), m_session(session), m_window(window), m_library(library) {
    // The labels are created here but placed by the window.
    lblTotalTime = ui::plainLabel(window, u"lblTotalTime"_s, QString());
    lblNowPlaying = ui::plainLabel(window, u"lblNowPlaying"_s, QString());
    lblNowPlaying->setToolTip(u"What the preview plays, and where"_s);

    connect(session.scanner(), &media::TrackScanner::scanned, this, &PlaylistTiming::scanned);
    m_totalLater.setSingleShot(true);
    // Scan results arrive in bursts: one recount for a burst.
    m_totalLater.setInterval(50);
    connect(&m_totalLater, &QTimer::timeout, this, &PlaylistTiming::updateTotal);
    QAbstractItemModel* playlist = session.playlist();
    // Every trigger only restarts the 50 ms timer, so many edits or scan results in a row lead to
    // one updateTotal.
    auto recount = [this] { m_totalLater.start(); };
    connect(playlist, &QAbstractItemModel::rowsInserted, this, recount);
    connect(playlist, &QAbstractItemModel::rowsRemoved, this, recount);
    connect(playlist, &QAbstractItemModel::rowsMoved, this, recount);
    connect(playlist, &QAbstractItemModel::modelReset, this, recount);
    // Marks (loudness jumps) change no entry's file.
    connect(playlist, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // An empty roles list means any role may have changed, so it recounts as well.
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole))
                    m_totalLater.start();
            });
    // Each listing: the library's lengths are asked for, and (another card, perhaps) the
    // playlist's files are found afresh.
    connect(&session, &session::CardSession::libraryListed, this, &PlaylistTiming::libraryListed);
    // Connected after libraryListed, so the caches are already cleared when the recount runs.
    connect(&session, &session::CardSession::libraryListed, this, recount);
    m_libraryLater.setSingleShot(true);
    // An interval of 0 runs askLibraryLengths on the next turn of the event loop, after the
    // listing's own work is done.
    m_libraryLater.setInterval(0);
    connect(&m_libraryLater, &QTimer::timeout, this, &PlaylistTiming::askLibraryLengths);

    // Auditioning a library file: Space in the list, or its context menu.
    mnuCardPreview = ui::action(library, "mnuCardPreview", u"Preview"_s);
    mnuCardPreview->setShortcut(QKeySequence(Qt::Key_Space));
    // WidgetShortcut limits Space to the library view while it has focus, so Space in other
    // widgets is left alone.
    mnuCardPreview->setShortcutContext(Qt::WidgetShortcut);
    library->addAction(mnuCardPreview);
    // The view's context menu lists its actions, here Preview.
    library->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(mnuCardPreview, &QAction::triggered, this, &PlaylistTiming::previewLibraryFile);
    // While a name is being typed to find it, Space belongs to the name.
    library->installEventFilter(this);

    // The player says when it moves: nothing is asked while it is idle.
    if (media::Player* player = session.player()) {
        connect(player, &media::Player::stateChanged, this, &PlaylistTiming::updateNowPlaying);
        connect(player, &media::Player::positionChanged, this, &PlaylistTiming::updateNowPlaying);
    }
    updateTotal();
}

// Only key events for the library view are handled, and the base filter still sees everything.
// Space is taken away from the Preview shortcut only while the user is typing a name to find.
bool PlaylistTiming::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched != m_library || (type != QEvent::KeyPress && type != QEvent::ShortcutOverride))
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Shift and keypad keys still count as plain; Ctrl, Alt or Meta with Space leaves the shortcut
    // alone.
    const bool plain = !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    // The view's own type-to-find forgets what was typed after this pause.
    const bool finding = m_typed.isValid() && m_typed.elapsed() < QApplication::keyboardInputInterval();
    const bool space = key->key() == Qt::Key_Space;
    // Accepting ShortcutOverride delivers Space to the view as an ordinary key instead of firing
    // the Preview shortcut.
    if (type == QEvent::ShortcutOverride) {
        if (space && plain && finding) {
            event->accept(); // to the view's search, not the Preview action
            return true;
        }
    } else if (plain && !key->text().isEmpty() && key->text().at(0).isPrint() && (!space || finding)) {
        // Printable keys restart the typing window, and so does Space while a search is already
        // going on, which lets a name with spaces be typed.
        m_typed.start();
    }
    return QObject::eventFilter(watched, event);
}

QString PlaylistTiming::durationText(qint64 ms) {
    // Negative values count as 0 here. For example, 26,001,000 ms is s = 26,001, which gives 7 h,
    // 13 min and 21 s, shown as "7:13:21".
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    if (s < 3600)
        return timeline::clockText(ms);
    return u"%1:%2:%3"_s.arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar(u'0')).arg(s % 60, 2, 10, QChar(u'0'));
}

QString PlaylistTiming::totalText(int tracks, qint64 knownMs, int unknown) {
    QString text =
        (tracks == 1 ? u"1 track"_s : u"%1 tracks"_s.arg(tracks)) + u", "_s + durationText(knownMs);
    // The unknown count is shown only when it is above zero.
    if (unknown > 0)
        text += u" (%1 of unknown length)"_s.arg(unknown);
    return text;
}

QString PlaylistTiming::nowPlayingText(const QString& fileName, qint64 positionMs, qint64 lengthMs) {
    // A negative length means it is not known and is shown as "?".
    return u"Playing %1 — %2 / %3"_s.arg(fileName, timeline::clockText(positionMs),
                                         lengthMs >= 0 ? timeline::clockText(lengthMs) : u"?"_s);
}

QString PlaylistTiming::pathOf(const QString& name) const {
    return m_session.pathOf(name);
}

// A new listing may come from another card, so rows, asked paths and lengths from the old listing
// no longer apply and are all dropped before the first slice starts.
void PlaylistTiming::libraryListed() {
    m_libraryItems.clear();
    m_asked.clear();
    m_lengths.clear();
    m_nextLibraryRow = 0;
    m_libraryLater.start();
}

void PlaylistTiming::askLibraryLengths() {
    // Thousands of files: each turn asks for a slice, so listing and typing never wait.
    constexpr int kSlice = 200;
    media::TrackScanner* scanner = m_session.scanner();
    const QString root = m_session.root();
    const session::LibraryModel* library = m_session.library();
    const int count = library->rowCount();
    // With 450 files, the turns cover rows 0..199, then 200..399, then 400..449, and only then
    // does the restart below stop.
    const int end = std::min(count, m_nextLibraryRow + kSlice);
    for (; m_nextLibraryRow < end; ++m_nextLibraryRow) {
        const QString path = card::cardPath(root, library->name(m_nextLibraryRow));
        // Rows are keyed by the cache key, not the raw path, so that a scan result can be matched
        // back to its row.
        m_libraryItems.insert(media::TrackScanCache::keyOf(path), m_nextLibraryRow);
        // A cached scan is handled at once; anything else is requested, and its answer comes back
        // through scanned.
        if (const auto scan = scanner->lookup(path))
            scanned(path, *scan);
        else
            scanner->request(path, media::ScanMode::LengthOnly);
    }
    if (m_nextLibraryRow < count)
        m_libraryLater.start();
}

void PlaylistTiming::scanned(const QString& path, const media::TrackScan& scan) {
    // Cancelled scans carry no length and are ignored, so a later request can still fill the
    // entry.
    if (scan.cancelled)
        return;
    // Library files too: the total then finds their lengths without reading each file's stamp.
    m_lengths.insert(path, scan.ok() ? scan.durationMs() : -1);
    const auto row = m_libraryItems.constFind(media::TrackScanCache::keyOf(path));
    if (row != m_libraryItems.cend())
        showLength(*row, path, scan);
    // With an empty playlist no recount is needed; the library scans alone do not change the
    // total.
    if (m_session.playlist()->count() > 0)
        m_totalLater.start();
}

void PlaylistTiming::showLength(int row, const QString& path, const media::TrackScan& scan) {
    session::LibraryModel* library = m_session.library();
    const QString name = library->name(row);
    // A length-only answer never hides the loudness an earlier scan of the file measured.
    const auto fuller = m_session.scanner()->lookup(path, media::ScanMode::WithLoudness);
    const QString loudness = media::loudnessText(fuller ? fuller->loudness : scan.loudness);
    // A failed scan shows its reason in place of the length.
    library->setLengthTip(row, scan.ok() ? QString(name + u" — "_s + timeline::lengthText(scan.durationMs()) +
                                                   (loudness.isEmpty() ? QString() : u" · "_s + loudness))
                                         : name + u" — length unknown: "_s + scan.reason);
}

void PlaylistTiming::updateTotal() {
    media::TrackScanner* scanner = m_session.scanner();
    const session::PlaylistModel* playlist = m_session.playlist();
    const int tracks = playlist->count();
    qint64 known = 0;
    int unknown = 0;
    // The session's one listing of the card, not a look-up per entry.
    auto pathIn = [this](const QString& name) { return m_session.pathOf(name); };
    for (int i = 0; i < tracks; ++i) {
        const QString path = pathIn(playlist->name(i));
        // A name that the session cannot find on the card has no length and counts as unknown.
        if (path.isEmpty()) {
            ++unknown;
            continue;
        }
        auto length = m_lengths.constFind(path);
        // m_asked stops the same path from being requested on every recount while its scan is
        // still pending.
        if (length == m_lengths.cend() && !m_asked.contains(path)) {
            // Once per file and listing: the cache's freshness check reads the file's stamp.
            if (const auto scan = scanner->lookup(path)) {
                // insert returns an iterator, so the length just found counts in this same pass.
                length = m_lengths.insert(path, scan->ok() ? scan->durationMs() : -1);
            } else {
                m_asked.insert(path);
                scanner->request(path, media::ScanMode::LengthOnly);
            }
        }
        // Files whose scan is still pending, or whose scan failed (-1), count as unknown until
        // scanned triggers another recount.
        if (length != m_lengths.cend() && *length >= 0)
            known += *length;
        else
            ++unknown;
    }
    lblTotalTime->setText(totalText(tracks, known, unknown));
}

void PlaylistTiming::updateNowPlaying() {
    const media::Player* player = m_session.player();
    const QString text = player && player->isPlaying()
                             ? nowPlayingText(QFileInfo(player->openFile()).fileName(), player->positionMs(),
                                              player->lengthMs())
                             : QString();
    // positionChanged fires often, so the label is written only when the text actually changes.
    if (lblNowPlaying->text() != text)
        lblNowPlaying->setText(text);
}

void PlaylistTiming::previewLibraryFile() {
    // With no row selected, or a row without a name, the name is empty and nothing plays.
    const QString name = m_session.library()->name(ui::selectedRow(m_library));
    if (name.isEmpty())
        return;
    // The current preview is stopped before the new file starts.
    MP3Player::StopMP3();
    const QString path = pathOf(name);
    // When the session has no path for the name, the path is built from the card root.
    editor::PlayMP3(path.isEmpty() ? card::cardPath(m_session.root(), name) : path, m_window);
    updateNowPlaying();
}
