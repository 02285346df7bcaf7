#include "card/card_ops.h"
#include "card/file_calls.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace card {

namespace {

constexpr QLatin1StringView kPrograms = "Programs"_L1;
constexpr QLatin1StringView kLinkRefused = "Is a symbolic link, which is not written through"_L1;

CardError noCard() {
    return {QString(), u"No card folder chosen"_s};
}

CardError systemError(const QString& path, int errorCode) {
    return {path, qt_error_string(errorCode)};
}

} // namespace

CardResult<QByteArray> readBounded(const QString& path, qint64 limit, const TooLargeReason& tooLarge) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, CardError{path, file.errorString()}};
    auto refused = [&](qint64 size) {
        return CardError{path, tooLarge ? tooLarge(size)
                                        : u"The file is larger than %1 bytes and is not read."_s.arg(limit)};
    };
    if (file.size() > limit)
        return {{}, refused(file.size())};
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        return {{}, CardError{path, file.errorString()}};
    if (bytes.size() > limit)
        return {{}, refused(bytes.size())};
    return {bytes, std::nullopt};
}

namespace {

// The start of a file up to and including its first CR (the whole file when it holds none), for
// the first-line parsers: a settings or name file is never read further than its first line.
CardResult<QByteArray> readFirstLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {{}, CardError{path, file.errorString()}};
    auto tooLarge = [&] {
        return CardError{path,
                         u"The file is larger than %1 bytes and is not read."_s.arg(kMaxFirstLineFileBytes)};
    };
    if (file.size() > kMaxFirstLineFileBytes)
        return {{}, tooLarge()};
    QByteArray bytes;
    qsizetype searched = 0;
    for (;;) {
        const QByteArray chunk = file.read(qMin<qint64>(4096, kMaxFirstLineFileBytes + 1 - bytes.size()));
        if (file.error() != QFileDevice::NoError)
            return {{}, CardError{path, file.errorString()}};
        bytes += chunk;
        const qsizetype cr = bytes.indexOf('\r', searched);
        if (cr >= 0) {
            bytes.truncate(cr + 1);
            return {bytes, std::nullopt};
        }
        searched = bytes.size();
        if (chunk.isEmpty())
            break;
        if (bytes.size() > kMaxFirstLineFileBytes)
            return {{}, tooLarge()};
    }
    return {bytes, std::nullopt};
}

// Resolves the folders of a card-relative path below folder (which ends in '/'), each component
// matched case-insensitively when the exact name is missing. Returns the folder path ending in '/'.
// A card holds no links: for writing, a linked folder is refused, as it could only lead off the card.
CardResult<QString> resolveFolders(QString folder, const QStringList& components, bool forWriting) {
    for (const QString& component : components) {
        if (!isPlainName(component))
            return {{}, CardError{folder + component, u"Not a folder name on the card"_s}};
        QString found = component;
        const QFileInfo exact(folder + component);
        if (!exact.isDir()) {
            if (exact.exists())
                return {{}, CardError{exact.filePath(), u"Not a folder"_s}};
            auto listing = CardFolder::read(folder);
            if (!listing.ok())
                return {{}, listing.error};
            if (auto dir = listing.value.findFolder(component))
                found = *dir;
            else if (auto other = listing.value.findEntry(component))
                return {{}, CardError{folder + *other, u"Not a folder"_s}};
            else
                return {{}, CardError{folder + component, u"No such folder"_s}};
        }
        if (forWriting && QFileInfo(folder + found).isSymLink())
            return {{}, CardError{folder + found, kLinkRefused}};
        folder += found + u'/';
    }
    return {folder, std::nullopt};
}

// The on-card path a write of relative goes to: folders resolved, an existing file in another
// letter case chosen (it is the same file on the card), links and folders refused.
CardResult<QString> writeTarget(const QString& base, const QString& relative) {
    QStringList components = relative.split(u'/');
    const QString name = components.takeLast();
    if (!isPlainName(name))
        return {{}, CardError{base + relative, u"Not a file name on the card"_s}};
    const auto folder = resolveFolders(base, components, true);
    if (!folder.ok())
        return {{}, folder.error};
    QString path = folder.value + name;
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        const auto listing = CardFolder::read(folder.value);
        if (!listing.ok())
            return {{}, listing.error};
        if (auto found = listing.value.findEntry(name))
            path = folder.value + *found;
    }
    const QFileInfo target(path);
    if (target.isSymLink())
        return {{}, CardError{path, kLinkRefused}};
    if (target.isDir())
        return {{}, CardError{path, u"Filename refers to a directory"_s}};
    return {path, std::nullopt};
}

// A complete, synced copy of a file's new bytes beside it, under a hidden name of its own, waiting
// to be put in place by one rename: the card never holds a half-written file under its real name.
struct Staged {
    QString target;
    QString temp; // empty: nothing staged
};

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

void discard(Staged& staged) {
    if (!staged.temp.isEmpty())
        ::unlink(encoded(staged.temp).constData());
    staged.temp.clear();
}

// Fills the staged file through fd with fill(fd), which returns 0 or an errno value.
// temp: the staged file's name, else a fresh ".saving-" one.
template <typename Fill>
CardResult<Staged> stage(const QString& target, Fill fill, const QString& temp = {}) {
    const QString folder = target.left(target.lastIndexOf(u'/') + 1);
    struct stat old;
    const bool replacing = ::stat(encoded(target).constData(), &old) == 0;
    Staged staged{target, {}};
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        staged.temp =
            !temp.isEmpty()
                ? temp
                : folder + u".saving-"_s +
                      QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');
        // Unreadable to others until it holds the old file's permissions.
        fd = ::open(encoded(staged.temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    replacing ? 0600 : 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 100 || !temp.isEmpty()))
            return {{}, systemError(target, errno)};
    }
    int failure = fill(fd);
    if (!failure && replacing)
        ::fchmod(fd, old.st_mode & 07777); // a FAT card may refuse: it keeps no permissions per file
    if (!failure && fileCalls().fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (failure) {
        discard(staged);
        return {{}, systemError(target, failure)};
    }
    return {staged, std::nullopt};
}

int writeAll(int fd, const char* data, qsizetype size) {
    for (qsizetype done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += n;
    }
    return 0;
}

CardResult<Staged> stageBytes(const QString& target, const QByteArray& bytes, const QString& temp = {}) {
    return stage(
        target, [&bytes](int fd) { return writeAll(fd, bytes.constData(), bytes.size()); }, temp);
}

// The file's present bytes, to put back if a later step fails.
CardResult<Staged> stageCopyOf(const QString& target) {
    const int source = ::open(encoded(target).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return {{}, systemError(target, errno)};
    auto copied = stage(target, [source](int fd) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(source, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? errno : 0;
            if (const int failure = writeAll(fd, buffer, n))
                return failure;
        }
    });
    ::close(source);
    return copied;
}

// Puts a staged file in place by one rename; on failure the old file is untouched and the staged one gone.
CardStatus place(Staged& staged) {
    if (fileCalls().rename(encoded(staged.temp).constData(), encoded(staged.target).constData()) != 0) {
        const int failure = errno;
        discard(staged);
        return systemError(staged.target, failure);
    }
    staged.temp.clear();
    return std::nullopt;
}

CardStatus checkNumber(const QString& root, const QString& number) {
    if (!isPlainName(playlistFileName(number)))
        return CardError{cardPath(root, kPrograms), u"\"%1\" is not a playlist number"_s.arg(number)};
    return std::nullopt;
}

// The "Programs" folder in a root already listed.
CardResult<QString> ensureProgramsIn(const CardFolder& rootFolder) {
    const QString root = rootFolder.path();
    if (auto entry = rootFolder.findEntry(kPrograms)) {
        const QString path = root + *entry;
        if (!QFileInfo(path).isDir())
            return {{}, CardError{path, u"A file of this name stands where the folder belongs"_s}};
        return {*entry, std::nullopt};
    }
    const QString path = root + kPrograms;
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        return {{}, systemError(path, errno)};
    return {QString(kPrograms), std::nullopt};
}

QString advStringFrom(const QByteArray& settingsFile, const QString& mp3Filename) {
    return parseTrackSettings(settingsFile).value_or(defaultAdvString(mp3Filename));
}

// One listing serves every name: the library can hold thousands of files.
CardResult<QStringList> advStringsIn(const CardFolder& folder, const QStringList& mp3Filenames) {
    QStringList strings;
    strings.reserve(mp3Filenames.size());
    for (const QString& name : mp3Filenames) {
        const QString settingsName = trackSettingsName(name);
        const auto found = isPlainName(settingsName) ? folder.findFile(settingsName) : std::nullopt;
        if (!found) {
            strings.append(defaultAdvString(name));
            continue;
        }
        const auto line = readFirstLine(folder.path() + *found);
        if (!line.ok())
            return {{}, line.error};
        strings.append(advStringFrom(line.value, name));
    }
    return {strings, std::nullopt};
}

} // namespace

FileCalls& fileCalls() {
    static FileCalls calls{::fsync, ::rename, ::readdir};
    return calls;
}

// ---- CardFolder::read ---------------------------------------------------------------------------------

namespace {

enum class EntryType { File, Folder, Other }; // Other: devices, broken links, undecodable names

// Calls add(raw name, type, link) for each entry of a folder path ending in '/', type one of
// DT_REG, DT_DIR and DT_UNKNOWN, links counted as what they point to (as any other lookup of the
// path) and flagged; returns 0, or the errno of a failure (at the start or part-way, after the
// entries already passed to add).
template <typename Add> int forEachRawEntry(const QString& folderPath, Add add) {
    // readdir() with the entry types it already knows: a card root holds thousands of files, and
    // QDirIterator looks at each one again (some 20 times slower); it also hides read errors.
    DIR* dir = ::opendir(QFile::encodeName(folderPath).constData());
    if (!dir)
        return errno;
    const int fd = ::dirfd(dir);
    int failure = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = fileCalls().readdir(dir);
        if (!entry) {
            failure = errno;
            break;
        }
        const char* raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        const auto typeOf = [](const struct stat& st) -> unsigned char {
            return S_ISREG(st.st_mode)   ? DT_REG
                   : S_ISDIR(st.st_mode) ? DT_DIR
                   : S_ISLNK(st.st_mode) ? DT_LNK
                                         : DT_UNKNOWN;
        };
        struct stat st;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) // a file system that does not say: the entry itself
            type = ::fstatat(fd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0 ? typeOf(st) : DT_UNKNOWN;
        const bool link = type == DT_LNK;
        if (link)
            type = ::fstatat(fd, raw, &st, 0) == 0 ? typeOf(st) : DT_UNKNOWN;
        add(raw, type == DT_REG || type == DT_DIR ? type : DT_UNKNOWN, link);
    }
    ::closedir(dir);
    return failure;
}

// Calls add(name, type) for each entry of a folder path ending in '/' (and the entry as
// FolderEntry to whole, when given); returns as forEachRawEntry.
template <typename Add>
int forEachEntry(const QString& folderPath, Add add, QList<FolderEntry>* whole = nullptr) {
    return forEachRawEntry(folderPath, [&add, whole](const char* raw, unsigned char type, bool link) {
        const QString name = QFile::decodeName(raw);
        if (whole)
            whole->append({name, type == DT_DIR, link});
        // A name whose bytes do not decode cleanly (written under another character set) has
        // no path that leads back to it: it cannot be listed or looked up.
        const QByteArrayView rawView(raw);
        const bool ascii = std::all_of(rawView.begin(), rawView.end(), [](char c) { return c >= 0; });
        if (!ascii && QFile::encodeName(name) != rawView)
            add(name, EntryType::Other);
        else
            add(name, type == DT_REG   ? EntryType::File
                      : type == DT_DIR ? EntryType::Folder
                                       : EntryType::Other);
    });
}

} // namespace

CardResult<CardFolder> CardFolder::read(const QString& folderPath) {
    CardFolder folder;
    folder.m_path = normalizedRoot(folderPath);
    if (folder.m_path.isEmpty())
        return {{}, noCard()};
    const int failure = forEachEntry(
        folder.m_path,
        [&folder](const QString& name, EntryType type) {
            folder.add(name, type == EntryType::File     ? Kind::File
                             : type == EntryType::Folder ? Kind::Folder
                                                         : Kind::Other);
        },
        &folder.m_entries);
    CardStatus error;
    if (failure)
        error = systemError(folder.m_path, failure);
    return {std::move(folder), error};
}

int listFolderEntries(const QString& folderPath, QList<FolderEntry>& entries) {
    return forEachRawEntry(normalizedRoot(folderPath),
                           [&entries](const char* raw, unsigned char type, bool link) {
                               entries.append({QFile::decodeName(raw), type == DT_DIR, link});
                           });
}

// ---- The card -----------------------------------------------------------------------------------

std::optional<QString> resolveFile(const QString& root, const QString& relative) {
    const QString base = normalizedRoot(root);
    if (base.isEmpty())
        return std::nullopt;
    QStringList components = relative.split(u'/');
    const QString name = components.takeLast();
    if (!isPlainName(name) || isHiddenName(name))
        return std::nullopt;
    const auto folder = resolveFolders(base, components, false);
    if (!folder.ok())
        return std::nullopt;
    const QString exact = folder.value + name;
    if (QFileInfo(exact).isFile())
        return exact;
    const auto listing = CardFolder::read(folder.value);
    if (!listing.ok())
        return std::nullopt;
    if (auto found = listing.value.findFile(name))
        return folder.value + *found;
    return std::nullopt;
}

bool fileExists(const QString& root, const QString& relative) {
    return resolveFile(root, relative).has_value();
}

QStringList libraryOf(const CardFolder& rootFolder) {
    QStringList names;
    names.reserve(rootFolder.files().size());
    for (const QString& name : rootFolder.files())
        if (isLibraryName(name))
            names.append(name);
    return names;
}

CardResult<QStringList> listLibrary(const QString& root) {
    if (root.isEmpty())
        return {};
    // The same files as CardFolder::files(), without the lookup indexes nothing here needs.
    const QString base = normalizedRoot(root);
    QStringList names;
    const int failure = forEachEntry(base, [&names](const QString& name, EntryType type) {
        if (type == EntryType::File && !isHiddenName(name) && isLibraryName(name))
            names.append(name);
    });
    if (failure)
        return {names, systemError(base, failure)};
    return {names, std::nullopt};
}

CardResult<QString> AdvStringCard(const QString& root, const QString& mp3Filename) {
    if (root.isEmpty())
        return {{}, noCard()};
    const QString settingsName = trackSettingsName(mp3Filename);
    if (!isPlainName(settingsName))
        return {defaultAdvString(mp3Filename), std::nullopt};
    const auto path = resolveFile(root, settingsName);
    if (!path) {
        // A card taken out of the reader must not pass for a track without a settings file.
        const QString base = normalizedRoot(root);
        struct stat st;
        if (::stat(QFile::encodeName(base).constData(), &st) != 0)
            return {{}, systemError(base, errno)};
        if (!S_ISDIR(st.st_mode))
            return {{}, CardError{base, u"Not a folder"_s}};
        return {defaultAdvString(mp3Filename), std::nullopt};
    }
    const auto line = readFirstLine(*path);
    if (!line.ok())
        return {{}, line.error};
    return {advStringFrom(line.value, mp3Filename), std::nullopt};
}

CardResult<QStringList> advStringsCard(const QString& root, const QStringList& mp3Filenames) {
    if (root.isEmpty())
        return {{}, noCard()};
    const auto folder = CardFolder::read(root);
    if (!folder.ok())
        return {{}, folder.error};
    return advStringsIn(folder.value, mp3Filenames);
}

CardResult<QString> ensureProgramsFolder(const QString& root) {
    const QString base = normalizedRoot(root);
    if (base.isEmpty())
        return {{}, noCard()};
    if (QFileInfo(base + kPrograms).isDir())
        return {QString(kPrograms), std::nullopt};
    const auto folder = CardFolder::read(base);
    if (!folder.ok())
        return {{}, folder.error};
    return ensureProgramsIn(folder.value);
}

CardStatus writeCardFile(const QString& root, const QString& relative, const QByteArray& bytes) {
    const QString base = normalizedRoot(root);
    if (base.isEmpty())
        return noCard();
    const auto target = writeTarget(base, relative);
    if (!target.ok())
        return target.error;
    auto staged = stageBytes(target.value, bytes);
    if (!staged.ok())
        return staged.error;
    return place(staged.value);
}

CardStatus writeLibraryFile(const QString& root, const QStringList& library,
                            const std::function<void()>& beforeChange) {
    if (library.isEmpty())
        return std::nullopt; // an empty library leaves the card's file as it is
    if (root.isEmpty())
        return noCard();
    const auto folder = CardFolder::read(root);
    if (!folder.ok())
        return folder.error;
    return writeLibraryFile(folder.value, library, beforeChange);
}

CardStatus writeLibraryFile(const CardFolder& rootFolder, const QStringList& library,
                            const std::function<void()>& beforeChange) {
    if (library.isEmpty())
        return std::nullopt;
    const QString root = rootFolder.path();
    if (root.isEmpty())
        return noCard();
    const auto strings = advStringsIn(rootFolder, library);
    if (!strings.ok())
        return strings.error;
    const auto programs = ensureProgramsIn(rootFolder);
    if (!programs.ok())
        return programs.error;
    const QString relative = programs.value + "/RootDir.txt"_L1;
    const QByteArray bytes = listFileBytes(strings.value);
    // A file that already holds these bytes is left alone: every listing asks for it, and a card
    // need not wear for bytes it has.
    const auto path = resolveFile(root, relative);
    const auto current = path ? readBounded(*path, kMaxPlaylistFileBytes) : CardResult<QByteArray>{};
    if (path && current.ok() && current.value == bytes)
        return std::nullopt;
    if (beforeChange)
        beforeChange();
    return writeCardFile(root, relative, bytes);
}

// A playlist's two files are written aside under names that pair them (".pair-" + a token + "-" +
// the file's own name): the playlist file first, under a name ending in "~", then the name file;
// the playlist half then drops its "~". Then the name file takes its place, and the playlist file
// last: that rename is the moment the device's playlist changes, so the device, which reads the
// playlist file, sees the old playlist or the new one whole. A write killed between the two
// renames leaves the playlist half alone beside the new name file; finishInterruptedPlaylists puts
// it in place on the next run. A ready playlist half alone can mean nothing else: it is ready only
// once both halves are whole and synced, and the name half goes only by its rename (or after the
// playlist half, when a write gives up).
namespace {

constexpr QLatin1StringView kPairPrefix = ".pair-"_L1;

struct PairTemp {
    QString token, target;
};
std::optional<PairTemp> pairTemp(const QString& name) {
    if (!name.startsWith(kPairPrefix))
        return std::nullopt;
    const qsizetype dash = name.indexOf(u'-', kPairPrefix.size());
    if (dash < 0)
        return std::nullopt;
    return PairTemp{name.mid(kPairPrefix.size(), dash - kPairPrefix.size()), name.mid(dash + 1)};
}

bool isPlaylistFileName(const QString& name) {
    static const QRegularExpression pattern(u"^Program[0-9]+\\.txt$"_s,
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

// A playlist half, ready ("Program3.txt") or still being written ("Program3.txt~").
bool isListHalf(const QString& target) {
    return isPlaylistFileName(target.endsWith(u'~') ? target.chopped(1) : target);
}

int syncFolder(const QString& folder) {
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int failure = fileCalls().fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return failure;
}

// Held by a playlist writer on the Programs folder while it writes, so that another program's
// clean-up never takes the halves of a write still under way for an interrupted one.
class FolderLock {
public:
    FolderLock(const QString& folder, int operation)
        : m_fd(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // A file system without locks (or a folder that cannot be opened) is written unlocked.
        m_held = m_fd < 0 || ::flock(m_fd, operation) == 0 || errno != EWOULDBLOCK;
    }
    ~FolderLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

// The work of finishInterruptedPlaylists in a Programs folder (ending in '/') whose lock is held.
CardStatus finishInterruptedIn(const QString& folder) {
    QMap<QString, QStringList> halves; // token to the temporaries' names
    const int failure = forEachEntry(folder, [&](const QString& name, EntryType type) {
        if (type == EntryType::File)
            if (const auto temp = pairTemp(name))
                halves[temp->token] << name;
    });
    if (failure)
        return systemError(folder, failure);
    for (const QStringList& names : std::as_const(halves)) {
        const auto temp = pairTemp(names.constFirst());
        if (names.size() == 1 && isPlaylistFileName(temp->target)) {
            // The name file is in place: the playlist file follows it.
            if (fileCalls().rename(encoded(folder + names.constFirst()).constData(),
                                   encoded(folder + temp->target).constData()) != 0)
                return systemError(folder + temp->target, errno);
            continue;
        }
        // Nothing was put in place yet: the playlist half goes first, as the writer's own clean-up does.
        QStringList ordered = names;
        std::sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) {
            return isListHalf(pairTemp(a)->target) && !isListHalf(pairTemp(b)->target);
        });
        for (const QString& name : std::as_const(ordered))
            ::unlink(encoded(folder + name).constData());
    }
    if (!halves.isEmpty())
        syncFolder(folder);
    return std::nullopt;
}

} // namespace

CardStatus finishInterruptedPlaylists(const QString& root) {
    const QString base = normalizedRoot(root);
    if (base.isEmpty())
        return noCard();
    const auto rootFolder = CardFolder::read(base);
    if (!rootFolder.ok())
        return rootFolder.error;
    return finishInterruptedPlaylists(rootFolder.value);
}

CardStatus finishInterruptedPlaylists(const CardFolder& rootFolder) {
    const QString base = rootFolder.path();
    if (base.isEmpty())
        return noCard();
    const auto programs = rootFolder.findFolder(kPrograms);
    if (!programs)
        return std::nullopt;
    const QString folder = base + *programs + u'/';
    const FolderLock lock(folder, LOCK_EX | LOCK_NB);
    if (!lock.held())
        return std::nullopt; // a writer is at work there: what it left is its own to finish
    return finishInterruptedIn(folder);
}

CardStatus writePlaylistFiles(const QString& root, const QString& number, const QByteArray& listBytes,
                              const QByteArray& nameBytes) {
    if (root.isEmpty())
        return noCard();
    if (auto bad = checkNumber(root, number))
        return bad;
    const auto programs = ensureProgramsFolder(root);
    if (!programs.ok())
        return programs.error;
    const QString base = normalizedRoot(root);
    const QString folder = programs.value + u'/';
    const QString listName = playlistFileName(number);
    const QString nameName = playlistNameFileName(number);
    auto failed = [&](CardError error, bool nameChanged = false) -> CardStatus {
        error.reason += u'\n' + (nameChanged ? u"%2 was changed; %1 was left as it was."_s
                                             : u"%1 and %2 were left as they were."_s)
                                    .arg(listName, nameName);
        return error;
    };
    const FolderLock lock(base + folder, LOCK_EX);
    if (auto error = finishInterruptedIn(base + folder))
        return failed(*error);

    const auto listTarget = writeTarget(base, folder + listName);
    if (!listTarget.ok())
        return failed(*listTarget.error);
    const auto nameTarget = writeTarget(base, folder + nameName);
    if (!nameTarget.ok())
        return failed(*nameTarget.error);
    const QString token = QString::number(QRandomGenerator::global()->generate(), 16);
    auto half = [&](const QString& target) -> QString {
        const QString dir = target.left(target.lastIndexOf(u'/') + 1);
        return dir + kPairPrefix + token + u'-' + target.mid(dir.size());
    };
    // The playlist half is written under a name of its own ("~" at the end) until the name half is
    // whole beside it: only then can a playlist half alone mean that the name file is in place.
    auto list = stageBytes(listTarget.value, listBytes, half(listTarget.value) + u'~');
    if (!list.ok())
        return failed(*list.error);
    auto nameFile = stageBytes(nameTarget.value, nameBytes, half(nameTarget.value));
    if (!nameFile.ok()) {
        discard(list.value);
        return failed(*nameFile.error);
    }
    CardResult<Staged> oldName;
    if (QFileInfo::exists(nameTarget.value))
        oldName = stageCopyOf(nameTarget.value);
    if (!oldName.ok()) {
        discard(list.value);
        discard(nameFile.value);
        return failed(*oldName.error);
    }
    if (fileCalls().rename(encoded(list.value.temp).constData(),
                           encoded(half(listTarget.value)).constData()) != 0) {
        const int error = errno;
        discard(list.value);
        discard(nameFile.value);
        discard(oldName.value);
        return failed(systemError(listTarget.value, error));
    }
    list.value.temp = half(listTarget.value);

    if (fileCalls().rename(encoded(nameFile.value.temp).constData(), encoded(nameTarget.value).constData()) !=
        0) {
        const int error = errno;
        discard(list.value); // first: a playlist half alone would be put in place
        discard(nameFile.value);
        discard(oldName.value);
        return failed(systemError(nameTarget.value, error));
    }
    nameFile.value.temp.clear();
    syncFolder(base + folder); // the name file's rename reaches the card before the playlist file's
    if (auto error = place(list.value)) {
        const bool restored = oldName.value.temp.isEmpty()
                                  ? ::unlink(encoded(nameTarget.value).constData()) == 0
                                  : !place(oldName.value).has_value();
        return failed(*error, !restored);
    }
    discard(oldName.value);
    syncFolder(base + folder);
    return std::nullopt;
}

CardStatus writePlaylist(const QString& root, const QString& number, const QStringList& advStrings,
                         const QString& name) {
    return writePlaylistFiles(root, number, listFileBytes(advStrings), nameFileBytes(name));
}

CardStatus writeTrackSettings(const QString& root, const QString& trackName, const QString& adv) {
    if (root.isEmpty())
        return noCard();
    // Only an MP3 file's name gives a settings name of its own; any other name could make the
    // settings overwrite the track itself or land outside the card.
    const QString settingsName = trackSettingsName(trackName);
    if (!isLibraryName(trackName) || !isPlainName(trackName) || !isPlainName(settingsName))
        return CardError{cardPath(root, trackName),
                         u"Not the name of an MP3 file in the card's root folder"_s};
    return writeCardFile(root, settingsName, trackSettingsBytes(adv));
}

CardStatus removeTrackSettings(const QString& root, const QString& trackName) {
    if (root.isEmpty())
        return noCard();
    const QString settingsName = trackSettingsName(trackName);
    if (!isLibraryName(trackName) || !isPlainName(trackName) || !isPlainName(settingsName))
        return CardError{cardPath(root, trackName),
                         u"Not the name of an MP3 file in the card's root folder"_s};
    const auto path = resolveFile(root, settingsName);
    if (!path)
        return std::nullopt;
    if (::unlink(encoded(*path).constData()) != 0)
        return systemError(*path, errno);
    return std::nullopt;
}

bool playlistExists(const QString& root, const QString& number) {
    return !root.isEmpty() && !checkNumber(root, number) && fileExists(root, playlistFile(number));
}

CardStatus deletePlaylist(const QString& root, const QString& number) {
    if (root.isEmpty())
        return noCard();
    if (auto bad = checkNumber(root, number))
        return bad;
    const auto path = resolveFile(root, playlistFile(number));
    if (!path)
        return systemError(cardPath(root, playlistFile(number)), ENOENT);
    QFile file(*path);
    if (!file.remove())
        return CardError{*path, file.errorString()};
    return std::nullopt;
}

CardResult<OpenedPlaylist> openPlaylist(const QString& root, const QString& number) {
    if (root.isEmpty())
        return {{}, noCard()};
    if (auto bad = checkNumber(root, number))
        return {{}, bad};
    const auto path = resolveFile(root, playlistFile(number));
    if (!path)
        return {{}, systemError(cardPath(root, playlistFile(number)), ENOENT)};
    const auto bytes = readBounded(*path, kMaxPlaylistFileBytes);
    if (!bytes.ok())
        return {{}, bytes.error};
    const auto folder = CardFolder::read(root);
    if (!folder.ok())
        return {{}, folder.error};

    OpenedPlaylist playlist;
    int place = 0;
    for (PlaylistEntry& entry : parsePlaylist(bytes.value)) {
        ++place;
        // A name from the file names a card file only when it cannot point anywhere else.
        if (isPlainName(entry.fileName) && folder.value.findFile(entry.fileName)) {
            playlist.fileNames.append(std::move(entry.fileName));
            playlist.advStrings.append(std::move(entry.advString));
            playlist.entries.append(place);
        } else {
            playlist.missing.append(std::move(entry.advString));
        }
    }

    if (const auto namePath = resolveFile(root, playlistNameFile(number))) {
        const auto line = readFirstLine(*namePath);
        if (!line.ok())
            return {{}, line.error};
        playlist.name = parseNameFile(line.value);
    } else {
        playlist.name = u"Program #"_s + number;
    }
    return {std::move(playlist), std::nullopt};
}

} // namespace card
