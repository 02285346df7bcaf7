#include "session/card_session.h"

#include "backup/history.h"
#include "card/card_files.h"
#include "check/card_check.h"
#include "check/media_probe.h"
#include "drives/card_identity.h"
#include "drives/mount_watcher.h"
#include "preview/track_scanner.h"
#include "session/library_model.h"
#include "session/playlist_loudness.h"
#include "session/playlist_model.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace session {

CardSession::CardSession(QObject* parent)
    : QObject(parent), m_readIdentity(drives::cardIdentity), m_library(new LibraryModel(this)),
      m_playlist(new PlaylistModel(this)), m_marks(new QFutureWatcher<check::LibraryCheck>(this)),
      m_scanCache(std::make_shared<media::TrackScanCache>()) {
    connect(m_marks, &QFutureWatcher<check::LibraryCheck>::finished, this, &CardSession::marked);
    m_historyThread.setMaxThreadCount(1);
    m_playlistLoudness = new PlaylistLoudness(*this, *m_playlist);
}

CardSession::~CardSession() {
    settleHistory();
    m_marks->waitForFinished();
}

card::CardStatus CardSession::choose(const QString& root) {
    const bool changed = root != m_root;
    m_root = root;
    if (changed)
        emit rootChanged(root);
    // The card as it was found, so that the first change the program makes has a before. Reading
    // and hashing every text file is slow on a card: it runs beside the listing, and whatever
    // writes first waits for it.
    const bool keepFound = changed && !root.isEmpty() && drives::isVeltrioCard(root);
    if (keepFound)
        m_foundSnapshot = QtConcurrent::run(&m_historyThread, [root] { return snapshotOf(root); });
    const card::CardStatus listed = listLibrary();
    settleHistory();
    // A Save cut off between its two renames is finished before the user opens a playlist.
    if (!root.isEmpty())
        listed ? card::finishInterruptedPlaylists(root) : card::finishInterruptedPlaylists(folder());
    if (changed && !keepFound && !root.isEmpty() && drives::isVeltrioCard(root))
        keepHistory(root); // the listing has just made it a card
    return listed;
}

card::CardStatus CardSession::listLibrary() {
    forgetListing();
    // One reading of the root serves the library, its file and everyone's look-ups after it.
    card::CardResult<card::CardFolder> read =
        m_root.isEmpty() ? card::CardResult<card::CardFolder>{} : card::CardFolder::read(m_root);
    QStringList names = card::libraryOf(read.value);
    m_identity = m_root.isEmpty() ? QString() : m_readIdentity(m_root);
    // The same files in the same order as the last listing, in the same language: the same
    // library order (listing the card again is common, and sorting thousands of names is not free).
    const QString language = QLocale().name();
    if (names.isEmpty() || names != m_sorting.listed || language != m_sorting.language) {
        m_sorting.listed = names;
        m_sorting.language = language;
        card::sortLibrary(names);
        m_sorting.sorted = names;
    } else {
        names = m_sorting.sorted;
    }
    m_library->setNames(std::move(names));
    // A listing that failed part-way keeps the names read before; the library file is not
    // rewritten from them, and the look-ups read the card again when asked.
    card::CardStatus failure = read.error;
    if (read.ok() && !m_root.isEmpty()) {
        m_folder = std::move(read.value);
        const bool hadPrograms = m_folder->findFolder(card::programsFolder()).has_value();
        failure = saveLibraryFile(&*m_folder);
        if (!hadPrograms)
            forgetListing(); // the write made the Programs folder: the listing no longer holds
    }
    markLibrary();
    emit libraryListed();
    return failure;
}

void CardSession::forgetListing() {
    m_folder.reset();
    m_paths.clear();
}

const card::CardFolder& CardSession::folder() const {
    if (!m_folder)
        m_folder = m_root.isEmpty() ? card::CardFolder{} : card::CardFolder::read(m_root).value;
    return *m_folder;
}

card::CardStatus CardSession::saveLibraryFile() {
    return saveLibraryFile(nullptr);
}

card::CardStatus CardSession::saveLibraryFile(const card::CardFolder* listed) {
    if (m_library->names().isEmpty())
        return std::nullopt; // the library file on the card stays as it is
    // Listing rewrites the library file each time; the history is asked only when it changes.
    bool changes = false;
    const auto beforeChange = [this, &changes] {
        keepHistory(m_root);
        changes = true;
    };
    const card::CardStatus result = listed ? card::writeLibraryFile(*listed, m_library->names(), beforeChange)
                                           : card::writeLibraryFile(m_root, m_library->names(), beforeChange);
    if (changes)
        keepHistory(m_root);
    return result;
}

card::CardStatus CardSession::writeCard(const std::function<card::CardStatus(const QString& root)>& write) {
    keepHistory(m_root);
    const card::CardStatus result = write(m_root);
    keepHistory(m_root);
    return result;
}

card::CardStatus CardSession::restoreCard(const std::function<card::CardStatus(const QString& root)>& write) {
    const RestoreMark mark = beforeRestore();
    const card::CardStatus result = write(m_root);
    afterRestore(mark);
    return result;
}

namespace {
QByteArray playlistFilesNow(const QString& root, const QString& number) {
    QByteArray bytes;
    for (const QString& relative : {card::playlistFile(number), card::playlistNameFile(number)})
        if (const auto path = card::resolveFile(root, relative))
            bytes += card::readBounded(*path, card::kMaxPlaylistFileBytes).value + '\0';
        else
            bytes += "-\0";
    return bytes;
}
} // namespace

CardSession::RestoreMark CardSession::beforeRestore() {
    keepHistory(m_root);
    const QString number = m_playlist->number();
    return {number, playlistFilesNow(m_root, number)};
}

void CardSession::afterRestore(const RestoreMark& mark) {
    keepHistory(m_root);
    listLibrary();
    if (playlistFilesNow(m_root, mark.number) == mark.playlistNow)
        return;
    const auto opened = card::openPlaylist(m_root, mark.number);
    if (opened.ok())
        m_playlist->open(mark.number, opened.value.name, opened.value.fileNames, opened.value.advStrings,
                         opened.value.entries, u"Restore"_s);
    else
        m_playlist->open(mark.number, m_playlist->title(), {}, {}, {}, u"Restore"_s);
    m_playlist->markSaved();
}

backup::SnapshotOutcome CardSession::snapshotOf(const QString& root) {
    if (root.isEmpty() || !QFileInfo(card::normalizedRoot(root)).isDir())
        return {}; // no card there: the write itself says so
    return backup::snapshotBeforeWrite(root);
}

void CardSession::settleHistory() {
    if (m_foundSnapshot.isValid())
        noteHistory(std::exchange(m_foundSnapshot, {}).result());
}

void CardSession::keepHistory(const QString& root) {
    settleHistory();
    noteHistory(snapshotOf(root));
}

void CardSession::noteHistory(const backup::SnapshotOutcome& outcome) {
    if (outcome.error.isEmpty() || outcome.cardUnreadable || m_historyNoted)
        return;
    m_historyNoted = true;
    m_historyNote = u"The card's history could not be kept on this computer (%1); the card was still "
                    u"written."_s.arg(outcome.error);
    // With the status line of the write that follows, or alone when that write says nothing.
    QTimer::singleShot(0, this, [this] {
        if (!m_historyNote.isEmpty())
            showStatus(QString());
    });
}

void CardSession::showStatus(const QString& text) {
    const QString note = std::exchange(m_historyNote, QString());
    emit statusMessage(note.isEmpty() ? text : text.isEmpty() ? note : text + u" — "_s + note);
}

QString CardSession::pathOf(const QString& name) const {
    if (m_root.isEmpty() || !card::isPlainName(name))
        return {};
    // The playlist's total and its loudness marks each ask for every entry after a change.
    if (const auto known = m_paths.constFind(name); known != m_paths.cend())
        return *known;
    const auto found = folder().findFile(name);
    return *m_paths.insert(name, found ? card::cardPath(m_root, *found) : QString());
}

bool CardSession::mountsChanged() {
    if (m_root.isEmpty() || m_readIdentity(m_root) == m_identity)
        return false;
    listLibrary();
    return true;
}

void CardSession::cardReturned() {
    if (!m_root.isEmpty())
        listLibrary();
}

void CardSession::markLibrary() {
    // Off the window's thread: the listing shows at once, its marks follow as soon as they are read.
    m_marks->setProperty("listing", ++m_listing);
    m_marks->future().cancel(); // an earlier listing's marks, not begun yet, are never read
    const QString root = m_root;
    const QStringList names = m_library->names();
    // The listing's own reading of the root, when it still holds: the card is not read again.
    std::optional<QList<card::FolderEntry>> read;
    if (m_folder)
        read = m_folder->entries();
    m_marks->setFuture(QtConcurrent::run([root, names, read] {
        if (root.isEmpty())
            return check::LibraryCheck{};
        return read ? check::checkLibraryFiles(root, names, *read) : check::checkLibraryFiles(root, names);
    }));
}

void CardSession::marked() {
    if (m_marks->property("listing").toInt() != m_listing || !m_marks->future().isResultReadyAt(0))
        return;
    const check::LibraryCheck checked = m_marks->result();
    QList<QList<check::Finding>> findings;
    QList<bool> settings;
    findings.reserve(checked.files.size());
    settings.reserve(checked.files.size());
    for (const check::FileCheck& file : checked.files) {
        findings.append(file.findings);
        settings.append(file.hasTrackSettings);
    }
    m_library->setAllMarks(findings, settings);
    QStringList lines;
    for (const check::LeftOutGroup& group : checked.leftOut)
        lines.append(group.text());
    const QString note = lines.join(u'\n');
    if (note != m_libraryNote) {
        m_libraryNote = note;
        emit libraryNoteChanged(note);
    }
    emit libraryMarked();
}

media::TrackScanner* CardSession::scanner() {
    if (!m_scanner) {
        m_scanner = new media::TrackScanner(this, m_scanCache);
        connect(m_scanner, &media::TrackScanner::scanned, this, &CardSession::scanned);
    }
    return m_scanner;
}

void CardSession::scanned(const QString& path, const media::TrackScan& scan) {
    if (scan.cancelled || m_root.isEmpty())
        return;
    // A file of the card's root: its mark changes, and nothing is read from the card for it.
    const QFileInfo info(path);
    if (QDir::cleanPath(info.absolutePath()) !=
        QDir::cleanPath(QDir(card::normalizedRoot(m_root)).absolutePath()))
        return;
    const QString name = info.fileName();
    const QString problem = check::trackInfoOf(scan).problem;
    m_library->setAudioFinding(name, problem.isEmpty() ? std::nullopt
                                                       : std::optional(check::notMpegAudio(name, problem)));
}

std::optional<qint64> CardSession::lengthOf(const QString& path) const {
    const media::TrackScan scan =
        media::cachedOrScanned(path, media::ScanMode::LengthOnly, m_scanCache.get());
    if (!scan.ok())
        return std::nullopt;
    return scan.durationMs();
}

} // namespace session
