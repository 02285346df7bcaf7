#pragma once
// Shared by the hostile-card and card-fault tests: raw fixture files, whole-tree fingerprints,
// and a main window driven through its control names with every message box recorded.

#include "tests/support/main_window_driver.h"
#include "ui/program.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hostile {

// A file under folder whose relative name is given as raw bytes, so names that are not valid
// UTF-8 can be made as another system would have left them.
inline bool putRaw(const QString& folder, const QByteArray& rawName, const QByteArray& bytes) {
    const QByteArray path = QFile::encodeName(folder) + '/' + rawName;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    return ::close(fd) == 0 && done == bytes.size();
}

inline bool put(const QString& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder + u'/' + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every entry below folder (hidden ones and folders included) with a fingerprint of its bytes.
using Fingerprints = QMap<QByteArray, QByteArray>;

inline Fingerprints fingerprints(const QString& folder) {
    Fingerprints out;
    const QByteArray base = QFile::encodeName(QDir(folder).absolutePath()) + '/';
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray raw = QFile::encodeName(path);
        const QByteArray relative = raw.mid(base.size());
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) {
            out.insert(relative, "link:" + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            out.insert(relative, "folder");
        } else {
            QFile f(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            QByteArray print = "unreadable";
            if (f.open(QIODevice::ReadOnly) && hash.addData(&f))
                print = hash.result().toHex() + ':' + QByteArray::number(info.size());
            out.insert(relative, print);
        }
    }
    return out;
}

// The relative names whose entries were added, removed or changed, sorted.
inline QStringList changedEntries(const Fingerprints& before, const Fingerprints& after) {
    QStringList changed;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (after.value(it.key()) != it.value())
            changed.append(QFile::decodeName(it.key()));
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            changed.append(QFile::decodeName(it.key()));
    changed.sort();
    return changed;
}

// The main window with every message box answered and kept.
struct Driver : MainWindowDriver {
    Driver() : MainWindowDriver(Boxes::Recorded) {}
};

} // namespace hostile
