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

using namespace Qt::StringLiterals;

namespace session {

CardSession::CardSession(QObject* parent)
    : QObject(parent), m_readIdentity(drives::cardIdentity), m_library(new LibraryModel(this)),
      m_playlist(new PlaylistModel(this)), m_scanCache(std::make_shared<media::TrackScanCache>()) {}

CardSession::~CardSession() = default;

card::CardStatus CardSession::choose(const QString& root) {
    const bool changed = root != m_root;
    m_root = root;
    if (changed)
        emit rootChanged(root);
    return listLibrary();
}

card::CardStatus CardSession::listLibrary() {
    QStringList names;
    card::CardStatus failure;
    m_folder = {};
    if (!m_root.isEmpty()) {
        card::CardResult<card::CardFolder> read = card::CardFolder::read(m_root);
        m_folder = std::move(read.value);
        failure = read.error;
        for (const QString& name : m_folder.files())
            if (card::isLibraryName(name))
                names.append(name);
    }
    m_identity = m_root.isEmpty() ? QString() : m_readIdentity(m_root);
    card::sortLibrary(names);
    m_library->setNames(names);
    // A listing that failed part-way keeps the names read before; the library file is not
    // rewritten from them.
    if (!failure)
        failure = saveLibraryFile();
    markLibrary();
    emit libraryListed();
    return failure;
}

card::CardStatus CardSession::saveLibraryFile() const {
    if (m_library->names().isEmpty())
        return std::nullopt; // the library file on the card stays as it is
    return card::writeLibraryFile(m_root, m_library->names());
}

QString CardSession::pathOf(const QString& name) const {
    if (m_root.isEmpty() || !card::isPlainName(name))
        return {};
    const auto found = m_folder.findFile(name);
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
    const QStringList& names = m_library->names();
    const check::LibraryCheck checked =
        m_root.isEmpty() ? check::LibraryCheck{} : check::checkLibraryFiles(m_root, names);
    for (int i = 0; i < checked.files.size() && i < names.size(); ++i)
        m_library->setMarks(i, checked.files[i].findings, checked.files[i].hasTrackSettings);
    QStringList lines;
    for (const check::LeftOutGroup& group : checked.leftOut)
        lines.append(group.text());
    const QString note = lines.join(u'\n');
    if (note != m_libraryNote) {
        m_libraryNote = note;
        emit libraryNoteChanged(note);
    }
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
    const media::ScanMode mode = media::ScanMode::LengthOnly;
    std::optional<media::TrackScan> scan = m_scanCache->find(path, mode);
    if (!scan) {
        const media::FileStamp stamp = media::TrackScanCache::stampOf(path);
        scan = media::scanTrack(path, mode);
        m_scanCache->insert(path, stamp, mode, *scan);
    }
    if (!scan->ok())
        return std::nullopt;
    return scan->durationMs();
}

} // namespace session
