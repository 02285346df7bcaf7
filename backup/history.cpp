/*
 * Keeps a per-card history beneath m_folder: cardKey picks the card's subfolder, "blobs" holds
 * each file content once under its SHA-256 hex name, and "snapshots" holds manifests named by UTC
 * time. takeSnapshot reads the card's text files and hashes them. It stops if they match the
 * newest readable manifest; otherwise it stores the missing blobs, then the manifest, then thins
 * old snapshots. snapshots() reads the manifests oldest first and describes each against the one
 * before. fileBytes checks a blob against its hash, and the two restore methods hand the checked
 * bytes to writeTextFiles.
 */
#include "backup/history.h"
#include "backup/restore.h"

#include "card/card_formats.h"
#include "drives/mount_watcher.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace backup {

namespace {

// The 18-character time prefix puts the most significant field first, so sorting ids by name sorts
// them by time. The counter is three zero-padded digits, which keeps two snapshots taken in the
// same millisecond apart.
constexpr QLatin1StringView kIdFormat = "yyyyMMdd-HHmmsszzz"_L1; // then "-" and a counter
constexpr QLatin1StringView kSuffix = ".snapshot"_L1;

// Written beside its name and renamed, unsynced: the history is a safety net, and a file a crash
// cut short is told by its hash (contents) or its missing end line (manifests) and passed over.
bool saveFile(const QString& path, const QByteArray& bytes, QString* error) {
    // The target path only ever gets a finished file through the rename. A crash leaves at most a
    // stray ".new" file.
    QFile file(path + u".new"_s);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
        file.flush()) {
        file.close();
        if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) ==
            0)
            return true;
    }
    *error = path + u": "_s + file.errorString();
    // Any failure in the open, write, flush or rename steps lands here. The partial ".new" file is
    // deleted, and the error carries the path and Qt's message.
    file.remove();
    return false;
}

// A manifest: "time ISO" and "card PATH" lines, then one "SHA256 PATH" line per file, then "end".
QByteArray manifestBytes(const QDateTime& time, const QString& root, const FileHashes& files) {
    // Each file line is 64 hex characters, a space, then the path. Both readers below depend on
    // that fixed width.
    QByteArray bytes = "time " + time.toString(Qt::ISODateWithMs).toUtf8() + "\ncard " + root.toUtf8() + '\n';
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        bytes += it.value() + ' ' + it.key().toUtf8() + '\n';
    return bytes + "end\n";
}

QDateTime idTime(const QString& id) {
    // Only the time prefix is parsed, and the counter is ignored. A name that doesn't fit the
    // format gives an invalid time. The fields were written from a UTC time, so they are tagged
    // UTC instead of being read as local time.
    QDateTime time = QDateTime::fromString(id.left(kIdFormat.size()), kIdFormat);
    time.setTimeZone(QTimeZone::utc());
    return time;
}

// The card's snapshot ids, oldest first (the names sort by time).
QStringList snapshotIds(const QString& cardDir) {
    QStringList ids = QDir(cardDir + u"/snapshots"_s).entryList({u"*"_s + kSuffix}, QDir::Files, QDir::Name);
    for (QString& id : ids)
        id.chop(kSuffix.size());
    // Files that carry the suffix but have no parsable time prefix are not treated as snapshots.
    ids.removeIf([](const QString& id) { return !idTime(id).isValid(); });
    return ids;
}

QString manifestPath(const QString& cardDir, const QString& id) {
    return cardDir + u"/snapshots/"_s + id + kSuffix;
}

// The hashes a manifest names, added to used; only the fixed-width start of each line is read.
void addHashes(const QString& cardDir, const QString& id, QSet<QByteArray>& used) {
    QFile file(manifestPath(cardDir, id));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // A line counts only if it has 64 characters, a space, and at least one path character. There
    // is no end-line check here, so a manifest cut short still keeps the blobs it names.
    for (qsizetype at = 0, end; (end = bytes.indexOf('\n', at)) >= 0; at = end + 1)
        if (end - at > 65 && bytes[at + 64] == ' ')
            used.insert(bytes.mid(at, 64));
}

std::optional<Snapshot> readManifest(const QString& cardDir, const QString& id) {
    QFile file(manifestPath(cardDir, id));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // A manifest without its final "end" line was cut short, and it is treated as absent.
    if (!bytes.endsWith("\nend\n"))
        return std::nullopt;
    Snapshot s;
    s.id = id;
    // The time comes from the id, not from the manifest's "time" line.
    s.time = idTime(id);
    for (qsizetype at = 0, end; (end = bytes.indexOf('\n', at)) >= 0; at = end + 1) {
        const QByteArrayView line(bytes.constData() + at, end - at);
        if (line.size() > 65 && line[64] == ' ')
            s.files.insert(QString::fromUtf8(line.sliced(65)), line.first(64).toByteArray());
    }
    return s;
}

// Unreadable or cut-short manifests are dropped, so the list can have gaps between ids.
QList<Snapshot> readManifests(const QString& cardDir) {
    QList<Snapshot> list;
    for (const QString& id : snapshotIds(cardDir))
        if (auto s = readManifest(cardDir, id))
            list.append(*s);
    return list;
}

} // namespace

// canonicalFilePath is empty for a path that doesn't exist, and then the cleaned absolute path is
// used. The UUID key applies only when the folder is exactly a volume's mount point. That way the
// card keeps its history wherever it is mounted, while a plain folder is keyed by the first 24 hex
// characters of its path's hash.
QString cardKey(const QString& root) {
    const QString canonical = QFileInfo(root).canonicalFilePath();
    const QString folder =
        canonical.isEmpty() ? QDir::cleanPath(QFileInfo(root).absoluteFilePath()) : canonical;
    if (const auto volume = drives::volumeAt(drives::currentVolumes(), folder);
        volume && !volume->uuid.isEmpty() && QDir::cleanPath(volume->mountPoint) == folder)
        return u"uuid-"_s + volume->uuid;
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256);
    return u"folder-"_s + QString::fromLatin1(hash.toHex().left(24));
}

History::History(QString folder) : m_folder(std::move(folder)) {}

QString History::defaultFolder() {
    // The command line runs before any application object names the program: the same folder then.
    if (QCoreApplication::applicationName().isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               u"/veltrio-setup/history"_s;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/history"_s;
}

QString History::cardFolder(const QString& root) const {
    return m_folder + u'/' + cardKey(root);
}

// Gives empty bytes when the blob can't be opened. fileBytes catches this through the hash check,
// but snapshots() passes the bytes on as they are.
QByteArray History::blob(const QString& cardDir, const QByteArray& sha) const {
    QFile file(cardDir + u"/blobs/"_s + QString::fromLatin1(sha));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

SnapshotOutcome History::takeSnapshot(const QString& root, const QDateTime& now) {
    const auto files = readTextFiles(root);
    if (!files.ok())
        return {false, files.error->text(), true};
    FileHashes hashes;
    for (auto it = files.value.cbegin(); it != files.value.cend(); ++it)
        hashes.insert(it.key(), sha256Hex(it.value()));

    const QString dir = cardFolder(root);
    const QStringList ids = snapshotIds(dir);
    // Only the newest id is compared. If its manifest is cut short, the comparison is skipped and
    // a new snapshot is taken. An unchanged card returns the default outcome: not taken, no error.
    if (!ids.isEmpty())
        if (const auto last = readManifest(dir, ids.constLast()); last && last->files == hashes)
            return {};
    if (!QDir().mkpath(dir + u"/blobs"_s) || !QDir().mkpath(dir + u"/snapshots"_s))
        return {false, u"%1: the folder cannot be made"_s.arg(dir)};

    QString error;
    // Blobs are written before the manifest, so a saved manifest never names content that was
    // never stored. A blob that already exists under its hash is reused without rewriting.
    for (auto it = files.value.cbegin(); it != files.value.cend(); ++it) {
        const QString path = dir + u"/blobs/"_s + QString::fromLatin1(hashes.value(it.key()));
        if (!QFileInfo::exists(path) && !saveFile(path, it.value(), &error))
            return {false, error};
    }
    const QDateTime utc = now.toUTC();
    QString id;
    // The first try is the time plus "-000". If that manifest exists, "-001" follows, and so on
    // until the name is free.
    for (int n = 0; id.isEmpty() || QFileInfo::exists(manifestPath(dir, id)); ++n)
        id = utc.toString(kIdFormat) + u'-' + QString::number(n).rightJustified(3, u'0');
    if (!saveFile(manifestPath(dir, id),
                  manifestBytes(utc, QDir::cleanPath(QFileInfo(root).absoluteFilePath()), hashes), &error))
        return {false, error};
    // Thinning uses the new snapshot's own time as "now".
    thin(dir, utc);
    return {true, {}};
}

// Of snapshots older than a week only each day's last stays; of all, the newest hundred. Contents
// no snapshot holds any more go with them.
void History::thin(const QString& cardDir, const QDateTime& now) const {
    const QStringList ids = snapshotIds(cardDir);
    QSet<QDate> daysSeen;
    QStringList kept, dropped;
    for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
        const QDateTime time = idTime(*it);
        const bool old = time < now.addDays(-kDaysKeptWhole);
        const QDate day = time.toLocalTime().date();
        const bool keep = kept.size() < kKeptSnapshots && (!old || !daysSeen.contains(day));
        if (old)
            daysSeen.insert(day);
        (keep ? kept : dropped).append(*it);
    }
    // With nothing dropped, the blobs are left as they are.
    if (dropped.isEmpty())
        return;
    for (const QString& id : dropped)
        QFile::remove(manifestPath(cardDir, id));
    // The kept set is read back from the manifests on disk. Any blob file whose name is not a kept
    // hash is deleted, and that includes leftover ".new" files.
    QSet<QByteArray> used;
    for (const QString& id : kept)
        addHashes(cardDir, id, used);
    QDir blobs(cardDir + u"/blobs"_s);
    for (const QString& name : blobs.entryList(QDir::Files))
        if (!used.contains(name.toLatin1()))
            blobs.remove(name);
}

QList<Snapshot> History::snapshots(const QString& root) const {
    const QString dir = cardFolder(root);
    QList<Snapshot> list = readManifests(dir);
    // The lambda holds dir by reference; that reference stays valid only for the loop below.
    const BlobLoader load = [this, &dir](const QByteArray& sha) { return blob(dir, sha); };
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i].change = i == 0 ? describeContents(list[i].files)
                                : describeChanges(list[i - 1].files, list[i].files, load);
    return list;
}

std::optional<QByteArray> History::fileBytes(const QString& root, const Snapshot& snapshot,
                                             const QString& relative) const {
    // Gives nullopt when the snapshot lacks the path, or when the blob is missing or no longer
    // matches its hash.
    const auto sha = snapshot.files.constFind(relative);
    if (sha == snapshot.files.cend())
        return std::nullopt;
    const QByteArray bytes = blob(cardFolder(root), *sha);
    if (sha256Hex(bytes) != *sha)
        return std::nullopt;
    return bytes;
}

card::CardStatus History::restoreFile(const QString& root, const Snapshot& snapshot,
                                      const QString& relative) const {
    TextFiles files;
    QStringList wanted{relative};
    // For a playlist file, every snapshot file with the same number string is added too, so the
    // .txt and .adv files are restored together.
    if (const auto part = playlistPart(relative))
        for (auto it = snapshot.files.cbegin(); it != snapshot.files.cend(); ++it)
            if (const auto other = playlistPart(it.key()); other && other->number == part->number)
                wanted << it.key();
    // All bytes are fetched before anything is written, so a lost blob aborts with the card
    // untouched.
    for (const QString& path : wanted) {
        const auto bytes = fileBytes(root, snapshot, path);
        if (!bytes)
            return card::CardError{path, u"This version is no longer in the card's history"_s};
        files.insert(path, *bytes);
    }
    return writeTextFiles(root, files);
}

// Like restoreFile, every blob is checked before any write. After the write, playlists the
// snapshot didn't hold are deleted.
card::CardStatus History::restoreSnapshot(const QString& root, const Snapshot& snapshot) const {
    TextFiles files;
    for (auto it = snapshot.files.cbegin(); it != snapshot.files.cend(); ++it) {
        const auto bytes = fileBytes(root, snapshot, it.key());
        if (!bytes)
            return card::CardError{it.key(), u"This version is no longer in the card's history"_s};
        files.insert(it.key(), *bytes);
    }
    if (auto error = writeTextFiles(root, files))
        return error;
    return removePlaylistsNotIn(root, files);
}

SnapshotOutcome snapshotBeforeWrite(const QString& root) {
    return History().takeSnapshot(root);
}

} // namespace backup
