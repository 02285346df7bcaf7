#include "backup/history.h"
#include "backup/restore.h"

#include "card/card_formats.h"
#include "drives/mount_watcher.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace backup {

namespace {

bool saveFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = path + u": "_s + file.errorString();
    return false;
}

std::optional<Snapshot> readManifest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    Snapshot s;
    s.id = QFileInfo(path).completeBaseName();
    s.time = QDateTime::fromString(object.value(u"time"_s).toString(), Qt::ISODateWithMs);
    if (!s.time.isValid())
        return std::nullopt;
    const QJsonObject files = object.value(u"files"_s).toObject();
    for (auto it = files.begin(); it != files.end(); ++it)
        s.files.insert(it.key(), it.value().toString().toLatin1());
    return s;
}

// Oldest first; unreadable manifests are passed over.
QList<Snapshot> readManifests(const QString& cardDir) {
    QList<Snapshot> list;
    const QDir dir(cardDir + u"/snapshots"_s);
    for (const QString& name : dir.entryList({u"*.json"_s}, QDir::Files, QDir::Name))
        if (auto s = readManifest(dir.filePath(name)))
            list.append(*s);
    std::stable_sort(list.begin(), list.end(),
                     [](const Snapshot& a, const Snapshot& b) { return a.time < b.time; });
    return list;
}

} // namespace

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

QByteArray History::blob(const QString& cardDir, const QByteArray& sha) const {
    QFile file(cardDir + u"/blobs/"_s + QString::fromLatin1(sha));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

SnapshotOutcome History::takeSnapshot(const QString& root, const QDateTime& now) {
    const auto files = readTextFiles(root);
    if (!files.ok())
        return {false, files.error->text()};
    FileHashes hashes;
    for (auto it = files.value.cbegin(); it != files.value.cend(); ++it)
        hashes.insert(it.key(), sha256Hex(it.value()));

    const QString dir = cardFolder(root);
    const QList<Snapshot> earlier = readManifests(dir);
    if (!earlier.isEmpty() && earlier.constLast().files == hashes)
        return {};
    if (!QDir().mkpath(dir + u"/blobs"_s) || !QDir().mkpath(dir + u"/snapshots"_s))
        return {false, u"%1: the folder cannot be made"_s.arg(dir)};

    QString error;
    for (auto it = files.value.cbegin(); it != files.value.cend(); ++it) {
        const QString path = dir + u"/blobs/"_s + QString::fromLatin1(hashes.value(it.key()));
        if (!QFileInfo::exists(path) && !saveFile(path, it.value(), &error))
            return {false, error};
    }
    QJsonObject filesObject;
    for (auto it = hashes.cbegin(); it != hashes.cend(); ++it)
        filesObject.insert(it.key(), QString::fromLatin1(it.value()));
    const QDateTime utc = now.toUTC();
    const QJsonObject manifest{{u"time"_s, utc.toString(Qt::ISODateWithMs)},
                               {u"card"_s, QDir::cleanPath(QFileInfo(root).absoluteFilePath())},
                               {u"files"_s, filesObject}};
    QString id = utc.toString(u"yyyyMMdd-HHmmsszzz"_s);
    for (int n = 1; QFileInfo::exists(dir + u"/snapshots/"_s + id + u".json"_s); ++n)
        id = utc.toString(u"yyyyMMdd-HHmmsszzz"_s) + u'-' + QString::number(n);
    if (!saveFile(dir + u"/snapshots/"_s + id + u".json"_s,
                  QJsonDocument(manifest).toJson(QJsonDocument::Compact), &error))
        return {false, error};
    thin(dir, utc);
    return {true, {}};
}

// Of snapshots older than a week only each day's last stays; of all, the newest hundred. Contents
// no snapshot holds any more go with them.
void History::thin(const QString& cardDir, const QDateTime& now) const {
    QList<Snapshot> all = readManifests(cardDir);
    QSet<QDate> daysSeen;
    QList<Snapshot> kept, dropped;
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        const bool old = it->time < now.addDays(-kDaysKeptWhole);
        const QDate day = it->time.toLocalTime().date();
        const bool keep = kept.size() < kKeptSnapshots && (!old || !daysSeen.contains(day));
        if (old)
            daysSeen.insert(day);
        (keep ? kept : dropped).append(*it);
    }
    if (dropped.isEmpty())
        return;
    for (const Snapshot& s : dropped)
        QFile::remove(cardDir + u"/snapshots/"_s + s.id + u".json"_s);
    QSet<QString> used;
    for (const Snapshot& s : kept)
        for (const QByteArray& sha : s.files)
            used.insert(QString::fromLatin1(sha));
    QDir blobs(cardDir + u"/blobs"_s);
    for (const QString& name : blobs.entryList(QDir::Files))
        if (!used.contains(name))
            blobs.remove(name);
}

QList<Snapshot> History::snapshots(const QString& root) const {
    const QString dir = cardFolder(root);
    QList<Snapshot> list = readManifests(dir);
    const BlobLoader load = [this, &dir](const QByteArray& sha) { return blob(dir, sha); };
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i].change = i == 0 ? describeContents(list[i].files)
                                : describeChanges(list[i - 1].files, list[i].files, load);
    return list;
}

std::optional<QByteArray> History::fileBytes(const QString& root, const Snapshot& snapshot,
                                             const QString& relative) const {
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
    if (const auto part = playlistPart(relative))
        for (auto it = snapshot.files.cbegin(); it != snapshot.files.cend(); ++it)
            if (const auto other = playlistPart(it.key()); other && other->number == part->number)
                wanted << it.key();
    for (const QString& path : wanted) {
        const auto bytes = fileBytes(root, snapshot, path);
        if (!bytes)
            return card::CardError{path, u"This version is no longer in the card's history"_s};
        files.insert(path, *bytes);
    }
    return writeTextFiles(root, files);
}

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
