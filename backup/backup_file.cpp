/*
 * Writes a card's text files, and optionally its music, into a stored zip with a JSON manifest
 * that lists each file's path, size, SHA-256 and kind, and reads such zips back. writeBackup
 * streams every entry through writeEntry into a hidden temporary file beside the target, appends
 * the manifest last, syncs the file to disk, reads it back with verifyBackup and only then renames
 * it onto the target. readBackup and verifyBackup share readArchive, which checks each entry's
 * name, kind, size and hash against the parsed manifest; readBackup also hashes music and extracts
 * it to numbered files, while verifyBackup checks music by size alone and keeps none of it.
 */
#include "backup/backup_file.h"
#include "backup/history.h"
#include "backup/sha256.h"

#include "card/card_formats.h"
#include "card/card_ops.h"
#include "card/mp3_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace backup {

namespace {

constexpr QLatin1StringView kFormat = "veltrio-card-backup"_L1;
constexpr QLatin1StringView kManifestName = "manifest.json"_L1;
constexpr QLatin1StringView kCardPrefix = "card/"_L1;
// Caps the manifest kept in memory while reading; text files are capped by the card's own limit
// and music by none.
constexpr qint64 kMaxManifestBytes = 64 * 1024 * 1024;
// One megabyte per read and write while streaming an entry.
constexpr qsizetype kPiece = 1 << 20;

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

QString archiveError(archive* a) {
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : u"unknown error"_s;
}

QJsonObject manifestJson(const Manifest& m) {
    QJsonArray files;
    for (const ManifestFile& f : m.files)
        files.append(QJsonObject{{u"path"_s, f.path},
                                 {u"size"_s, double(f.size)},
                                 {u"sha256"_s, QString::fromLatin1(f.sha256)},
                                 {u"music"_s, f.music}});
    return {{u"format"_s, kFormat},
            {u"formatVersion"_s, m.formatVersion},
            {u"programVersion"_s, m.programVersion},
            {u"created"_s, m.created.toString(Qt::ISODate)},
            {u"cardLabel"_s, m.cardLabel},
            {u"cardIdentity"_s, m.cardIdentity},
            {u"files"_s, files}};
}

// The manifest, or the reason it is not one of ours.
std::optional<Manifest> parseManifest(const QByteArray& bytes, QString* reason, bool* newer) {
    QJsonParseError parseError;
    const QJsonObject o = QJsonDocument::fromJson(bytes, &parseError).object();
    // A parse error, or a document without the format marker, is refused as a foreign file rather
    // than reported as damage.
    if (parseError.error != QJsonParseError::NoError || o.value(u"format"_s).toString() != kFormat) {
        *reason = u"its manifest is not that of a Veltrio card backup"_s;
        return std::nullopt;
    }
    Manifest m;
    // A missing version reads as -1 and is refused below; the newer-version check comes first so
    // that a later format is reported as such.
    m.formatVersion = o.value(u"formatVersion"_s).toInt(-1);
    m.programVersion = o.value(u"programVersion"_s).toString();
    if (m.formatVersion > kBackupFormatVersion) {
        *newer = true;
        *reason = u"it was made by a newer version of the program (%1, backup format %2); this version "
                  u"reads backup format %3 and does not guess at a newer one"_s.arg(m.programVersion)
                      .arg(m.formatVersion)
                      .arg(kBackupFormatVersion);
        return std::nullopt;
    }
    if (m.formatVersion < 1) {
        *reason = u"its manifest has no format version"_s;
        return std::nullopt;
    }
    m.created = QDateTime::fromString(o.value(u"created"_s).toString(), Qt::ISODate);
    m.cardLabel = o.value(u"cardLabel"_s).toString();
    m.cardIdentity = o.value(u"cardIdentity"_s).toString();
    QSet<QString> seen;
    for (const QJsonValue& v : o.value(u"files"_s).toArray()) {
        const QJsonObject f = v.toObject();
        // A missing size reads as -1, which the completeness check below refuses.
        ManifestFile file{f.value(u"path"_s).toString(), qint64(f.value(u"size"_s).toDouble(-1)),
                          f.value(u"sha256"_s).toString().toLatin1(), f.value(u"music"_s).toBool()};
        // Music must be a plain, visible library name; anything else must be one of the card's
        // text file paths.
        const bool nameOk = file.music ? card::isPlainName(file.path) && !card::isHiddenName(file.path) &&
                                             card::isLibraryName(file.path)
                                       : isTextFilePath(file.path);
        if (!nameOk) {
            *reason = u"it names \"%1\", which is not a card file's name"_s.arg(file.path);
            return std::nullopt;
        }
        // A SHA-256 written in hex is 64 characters long, so any other length means the field is
        // missing or cut short.
        if (file.size < 0 || file.sha256.size() != 64) {
            *reason = u"its manifest entry for \"%1\" is incomplete"_s.arg(file.path);
            return std::nullopt;
        }
        // Names are compared case-folded, so "Readme.txt" and "README.TXT" count as the same file.
        if (seen.contains(file.path.toCaseFolded())) {
            *reason = u"it names \"%1\" twice"_s.arg(file.path);
            return std::nullopt;
        }
        seen.insert(file.path.toCaseFolded());
        m.files.append(file);
    }
    return m;
}

// Writes one regular file entry; data comes from next(buffer) until it gives 0 bytes (-1: error).
template <typename Next>
QString writeEntry(archive* a, const QString& name, qint64 size, Next next, Sha256* hash,
                   const std::function<bool(qint64)>& wrote = {}) {
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    const QByteArray encoded = name.toUtf8();
    archive_entry_set_pathname_utf8(entry.get(), encoded.constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // The size goes into the header before any data is written, so a source that grows or shrinks
    // while being read is caught by the written != size check below.
    archive_entry_set_size(entry.get(), size);
    archive_entry_set_mtime(entry.get(), QDateTime::currentSecsSinceEpoch(), 0);
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK)
        return archiveError(a);
    qint64 written = 0;
    QByteArray buffer(kPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 n = next(buffer);
        if (n < 0)
            return u"%1 cannot be read"_s.arg(name);
        if (n == 0)
            break;
        if (hash)
            hash->addData(QByteArrayView(buffer.constData(), n));
        if (archive_write_data(a, buffer.constData(), size_t(n)) != n)
            return archiveError(a);
        written += n;
        // The callback both reports progress and asks whether to stop; returning false ends the
        // entry with the cancelled text.
        if (wrote && !wrote(n))
            return cancelledText();
    }
    if (written != size)
        return u"%1 changed while it was backed up"_s.arg(name);
    return {};
}

} // namespace

QString cancelledText() {
    return u"Cancelled"_s;
}

qint64 musicSize(const QString& root) {
    qint64 total = 0;
    const auto library = card::listLibrary(root);
    for (const QString& name : library.value)
        total += QFileInfo(card::cardPath(root, name)).size();
    return total;
}

BackupOutcome writeBackup(const QString& root, const QString& file, const BackupOptions& options) {
    BackupOutcome outcome;
    const auto texts = readTextFiles(root);
    if (!texts.ok())
        return {texts.error->text(), {}};
    QStringList music;
    if (options.withMusic) {
        const auto library = card::listLibrary(root);
        if (!library.ok())
            return {library.error->text(), {}};
        music = library.value;
    }
    const WorkHooks& hooks = options.hooks;
    qint64 total = 0, done = 0;
    // Progress counts the bytes of text and music only; the manifest is written without the
    // callback and is not counted.
    for (const QByteArray& bytes : texts.value)
        total += bytes.size();
    for (const QString& name : music)
        total += QFileInfo(card::cardPath(root, name)).size();
    const auto wrote = [&](qint64 n) {
        done += n;
        if (hooks.progress)
            hooks.progress(done, total);
        return !hooks.cancelled();
    };
    Manifest& m = outcome.manifest;
    m.programVersion = QString::fromLatin1(VELTRIO_VERSION);
    m.created = QDateTime::currentDateTimeUtc();
    m.cardLabel = QStorageInfo(root).name();
    m.cardIdentity = cardKey(root);

    const QFileInfo target(file);
    // E.g. a target "/media/x/card.zip" gets "/media/x/.card.zip.XXXXXX": a hidden name in the
    // same folder, so the final rename stays on one file system, and the target is never left half
    // written.
    QTemporaryFile temp(target.absolutePath() + u"/."_s + target.fileName() + u".XXXXXX"_s);
    if (!temp.open())
        return {u"%1: %2"_s.arg(target.absoluteFilePath(), temp.errorString()), {}};
    ArchivePtr a(archive_write_new());
    archive_write_set_format_zip(a.get());
    // MP3s do not shrink, and a stored zip is the fastest to write and to check.
    archive_write_set_format_option(a.get(), "zip", "compression", "store");
    if (archive_write_open_fd(a.get(), temp.handle()) != ARCHIVE_OK)
        return {archiveError(a.get()), {}};

    QString error;
    for (auto it = texts.value.cbegin(); it != texts.value.cend() && error.isEmpty(); ++it) {
        bool given = false;
        const QByteArray& bytes = it.value();
        error = writeEntry(
            a.get(), kCardPrefix + it.key(), bytes.size(),
            [&](QByteArray& buffer) -> qint64 {
                if (given)
                    return 0;
                given = true;
                // Each text entry is handed over whole in a single call, and the next call returns
                // 0 to end it.
                buffer = bytes;
                return bytes.size();
            },
            nullptr, wrote);
        // Text files are hashed from the bytes already in memory, the same bytes just written.
        m.files.append({it.key(), bytes.size(), sha256Hex(bytes), false});
    }
    for (const QString& name : music) {
        if (!error.isEmpty())
            break;
        QFile source(card::cardPath(root, name));
        if (!source.open(QIODevice::ReadOnly)) {
            error = u"%1: %2"_s.arg(source.fileName(), source.errorString());
            break;
        }
        // Hashed from the very bytes the archive gets: its entry and its manifest line cannot differ.
        Sha256 hash;
        const qint64 size = source.size();
        error = writeEntry(
            a.get(), kCardPrefix + name, size,
            [&](QByteArray& buffer) -> qint64 {
                buffer.resize(kPiece);
                // A short read at the end returns fewer bytes and then 0; a read error returns -1,
                // which writeEntry reports.
                return source.read(buffer.data(), buffer.size());
            },
            &hash, wrote);
        const QByteArray sha = hash.hexResult();
        m.files.append({name, size, sha, true});
    }
    if (error.isEmpty()) {
        // The manifest is written last, once every file's size and hash is known.
        const QByteArray manifest = QJsonDocument(manifestJson(m)).toJson(QJsonDocument::Indented);
        bool given = false;
        error = writeEntry(
            a.get(), kManifestName, manifest.size(),
            [&](QByteArray& buffer) -> qint64 {
                if (given)
                    return 0;
                given = true;
                buffer = manifest;
                return manifest.size();
            },
            nullptr);
    }
    if (error.isEmpty() && archive_write_close(a.get()) != ARCHIVE_OK)
        error = archiveError(a.get());
    // Flushed and synced before the read-back and the rename, so what is checked and renamed has
    // reached the disk.
    if (error.isEmpty() && (!temp.flush() || ::fsync(temp.handle()) != 0))
        error = u"%1: %2"_s.arg(temp.fileName(), qt_error_string(errno));
    if (!error.isEmpty())
        return {error, {}};

    WorkHooks checking;
    // Only cancellation is passed on, so the read-back reports no progress of its own.
    checking.cancel = hooks.cancel;
    const ReadOutcome check = verifyBackup(temp.fileName(), checking);
    if (hooks.cancelled())
        return {cancelledText(), {}};
    if (!check.ok())
        return {u"The backup did not read back as written: %1"_s.arg(check.reason), {}};
    temp.close();
    // On any return before this point the temporary file still removes itself when it goes out of
    // scope.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return {u"%1: %2"_s.arg(target.absoluteFilePath(), qt_error_string(errno)), {}};
    // The file now has the target's name, so the temporary file object must not try to remove it
    // under its old name.
    temp.setAutoRemove(false);
    return outcome;
}

namespace {

ReadOutcome readArchive(const QString& file, const QString& musicFolder, bool hashMusic,
                        const WorkHooks& hooks) {
    ReadOutcome out;
    // Every damage report clears any contents gathered so far and returns the outcome as it
    // stands.
    auto damaged = [&](const QString& reason) {
        out.failure = ReadFailure::Damaged;
        out.reason = reason;
        out.contents = {};
        return out;
    };
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        out.failure = ReadFailure::CannotOpen;
        out.reason = u"%1: %2"_s.arg(file, input.errorString());
        return out;
    }
    const qint64 fileSize = input.size();
    ArchivePtr a(archive_read_new());
    // A backup just written is read through its central directory, as other zip programs read it:
    // a file whose end did not reach the disk is refused even when every entry before it is whole.
    if (hashMusic)
        archive_read_support_format_zip(a.get());
    else
        archive_read_support_format_zip_seekable(a.get());
    if (archive_read_open_fd(a.get(), input.handle(), 1 << 20) != ARCHIVE_OK)
        return damaged(u"it is not a zip file (%1)"_s.arg(archiveError(a.get())));

    struct Seen {
        qint64 size = 0;
        QByteArray sha256;
    };
    QMap<QString, Seen> seen; // by card-relative path
    QByteArray manifestBytes;
    bool manifestSeen = false;
    for (int index = 0;; ++index) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return damaged(u"it cannot be read to its end (%1)"_s.arg(archiveError(a.get())));
        const char* rawName = archive_entry_pathname_utf8(entry);
        // Falls back to the raw name when there is no UTF-8 form of it.
        if (!rawName)
            rawName = archive_entry_pathname(entry);
        const QString name = QString::fromUtf8(rawName ? rawName : "");
        if (archive_entry_filetype(entry) == AE_IFDIR)
            continue; // a folder entry writes nothing
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) ||
            archive_entry_symlink(entry))
            return damaged(u"it holds \"%1\", which is a link or a device, not a file"_s.arg(name));
        const bool isManifest = name == kManifestName;
        const QString relative = name.mid(kCardPrefix.size());
        // Music must be a plain library name; text paths are checked separately by isTextFilePath.
        const bool music = !isManifest && card::isPlainName(relative) && card::isLibraryName(relative);
        if (!isManifest && (!name.startsWith(kCardPrefix) || (!isTextFilePath(relative) && !music) ||
                            card::isHiddenName(relative)))
            return damaged(u"it holds \"%1\", which is not a card file's name"_s.arg(name));
        // The manifest has its own flag because it is never put in seen; text and music are keyed
        // by their path after "card/".
        if (isManifest ? manifestSeen : seen.contains(relative))
            return damaged(u"it holds \"%1\" twice"_s.arg(name));

        // Music goes to a file of ours under a number; text stays in memory, within the card's limits.
        const qint64 limit = isManifest ? kMaxManifestBytes : music ? -1 : card::kMaxPlaylistFileBytes;
        std::unique_ptr<QFile> extracted;
        if (music && !musicFolder.isEmpty()) {
            // Named by the entry's position in the archive, e.g. the fourth header gives
            // "track-3"; NewOnly makes the open fail rather than overwrite a file already there.
            extracted = std::make_unique<QFile>(musicFolder + u"/track-"_s + QString::number(index));
            if (!extracted->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                out.failure = ReadFailure::CannotOpen;
                out.reason = u"%1: %2"_s.arg(extracted->fileName(), extracted->errorString());
                return out;
            }
        }
        Sha256 hash;
        // When verifying, music is neither hashed, kept nor extracted; only its byte count is
        // taken.
        const bool hashed = hashMusic || !music;
        QByteArray kept;
        qint64 size = 0;
        for (;;) {
            const void* data = nullptr;
            size_t n = 0;
            la_int64_t offset = 0;
            const int got = archive_read_data_block(a.get(), &data, &n, &offset);
            if (got == ARCHIVE_EOF)
                break;
            // Blocks must arrive contiguous from offset 0; a gap or overlap counts as damage.
            if (got != ARCHIVE_OK || offset != size)
                return damaged(u"\"%1\" cannot be read (%2)"_s.arg(name, archiveError(a.get())));
            size += qint64(n);
            // A cancel is reported as CannotOpen with the cancelled text, not as damage.
            if (hooks.cancelled()) {
                out.failure = ReadFailure::CannotOpen;
                out.reason = cancelledText();
                out.contents = {};
                return out;
            }
            if (hooks.progress)
                hooks.progress(std::min<qint64>(archive_filter_bytes(a.get(), -1), fileSize), fileSize);
            if (limit >= 0 && size > limit)
                return damaged(u"\"%1\" is larger than such a file can be"_s.arg(name));
            const QByteArrayView piece(static_cast<const char*>(data), qsizetype(n));
            if (hashed)
                hash.addData(piece);
            if (extracted) {
                if (extracted->write(piece.data(), piece.size()) != piece.size()) {
                    out.failure = ReadFailure::CannotOpen;
                    out.reason = u"%1: %2"_s.arg(extracted->fileName(), extracted->errorString());
                    return out;
                }
            } else if (!music) {
                kept.append(piece);
            }
        }
        if (isManifest) {
            manifestBytes = kept;
            manifestSeen = true;
            continue;
        }
        // Unhashed music is stored with an empty hash, which the manifest check below lets through
        // for music alone.
        seen.insert(relative, {size, hashed ? hash.hexResult() : QByteArray()});
        if (extracted) {
            if (!extracted->flush())
                return damaged(extracted->errorString());
            out.contents.music.insert(relative, extracted->fileName());
        } else if (!music) {
            out.contents.texts.insert(relative, kept);
        }
    }
    if (!manifestSeen)
        return damaged(u"it holds no manifest"_s);
    QString reason;
    bool newer = false;
    const auto manifest = parseManifest(manifestBytes, &reason, &newer);
    if (!manifest) {
        if (newer) {
            out.failure = ReadFailure::NewerVersion;
            out.reason = reason;
            out.contents = {};
            return out;
        }
        return damaged(reason);
    }
    for (const ManifestFile& f : manifest->files) {
        const auto it = seen.constFind(f.path);
        if (it == seen.cend())
            return damaged(u"\"%1\" is named in its manifest but missing"_s.arg(f.path));
        // A hash mismatch is tolerated only for music when verifying, where music was never
        // hashed.
        if (it->size != f.size || (it->sha256 != f.sha256 && !(f.music && !hashMusic)))
            return damaged(u"\"%1\" does not match its manifest (size or SHA-256)"_s.arg(f.path));
        // A text path marked as music, or a music name marked as text, contradicts the manifest.
        if (isTextFilePath(f.path) == f.music)
            return damaged(u"\"%1\" is not what its manifest says"_s.arg(f.path));
    }
    // Each manifest file has been found in seen by now, so a difference in count means the archive
    // holds entries the manifest leaves out; the loop names the first of them.
    if (seen.size() != manifest->files.size())
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            if (std::none_of(manifest->files.cbegin(), manifest->files.cend(),
                             [&](const ManifestFile& f) { return f.path == it.key(); }))
                return damaged(u"\"%1\" is not named in its manifest"_s.arg(it.key()));
    out.contents.manifest = *manifest;
    return out;
}

} // namespace

ReadOutcome readBackup(const QString& file, const QString& musicFolder, const WorkHooks& hooks) {
    // Hashes music and extracts it into musicFolder, so restored music is checked against the
    // manifest's SHA-256.
    return readArchive(file, musicFolder, true, hooks);
}

ReadOutcome verifyBackup(const QString& file, const WorkHooks& hooks) {
    // Reads with the seekable zip reader through the central directory and checks music by size
    // only, keeping nothing on disk.
    return readArchive(file, {}, false, hooks);
}

} // namespace backup
