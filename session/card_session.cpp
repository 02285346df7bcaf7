#include "session/card_session.h"

#include "card/card_files.h"
#include "check/card_check.h"
#include "check/media_probe.h"
#include "drives/card_identity.h"
#include "preview/track_scanner.h"
#include "session/library_model.h"
#include "session/playlist_model.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace session {

CardSession::CardSession(QObject* parent)
    : QObject(parent), m_readIdentity(drives::cardIdentity), m_library(new LibraryModel(this)),
      m_playlist(new PlaylistModel(this)), m_marks(new QFutureWatcher<check::LibraryCheck>(this)),
      m_scanCache(std::make_shared<media::TrackScanCache>()) {
    connect(m_marks, &QFutureWatcher<check::LibraryCheck>::finished, this, &CardSession::marked);
}

CardSession::~CardSession() {
    m_marks->waitForFinished();
}

card::CardStatus CardSession::choose(const QString& root) {
    const bool changed = root != m_root;
    m_root = root;
    if (changed)
        emit rootChanged(root);
    const card::CardStatus listed = listLibrary();
    // A Save cut off between its two renames is finished before the user opens a playlist.
    if (!root.isEmpty())
        card::finishInterruptedPlaylists(root);
    return listed;
}

card::CardStatus CardSession::listLibrary() {
    m_folder.reset();
    card::CardResult<QStringList> listed = card::listLibrary(m_root);
    m_identity = m_root.isEmpty() ? QString() : m_readIdentity(m_root);
    card::sortLibrary(listed.value);
    m_library->setNames(listed.value);
    // A listing that failed part-way keeps the names read before; the library file is not
    // rewritten from them.
    const card::CardStatus failure = listed.ok() ? saveLibraryFile() : listed.error;
    markLibrary();
    emit libraryListed();
    return failure;
}

const card::CardFolder& CardSession::folder() const {
    if (!m_folder)
        m_folder = m_root.isEmpty() ? card::CardFolder{} : card::CardFolder::read(m_root).value;
    return *m_folder;
}

card::CardStatus CardSession::saveLibraryFile() const {
    if (m_library->names().isEmpty())
        return std::nullopt; // the library file on the card stays as it is
    return card::writeLibraryFile(m_root, m_library->names());
}

QString CardSession::pathOf(const QString& name) const {
    if (m_root.isEmpty() || !card::isPlainName(name))
        return {};
    const auto found = folder().findFile(name);
    return found ? card::cardPath(m_root, *found) : QString();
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
    const QString root = m_root;
    const QStringList names = m_library->names();
    m_marks->setFuture(QtConcurrent::run([root, names] {
        return root.isEmpty() ? check::LibraryCheck{} : check::checkLibraryFiles(root, names);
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
