#pragma once
// Files the copying benchmarks share: MP3-sized files of random bytes, a show card made of them, and
// the plain tools they are weighed against.

#include "card/card_formats.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace benchfiles {

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// count files "song00.mp3"… of bytes random bytes each in folder (ending in '/'); their names.
inline QStringList writeSongs(const QString& folder, int count, qsizetype bytes) {
    QRandomGenerator gen(7);
    QByteArray data(bytes, Qt::Uninitialized);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        gen.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        names << QStringLiteral("song%1.mp3").arg(i, 2, 10, QChar(u'0'));
        writeFile(folder + names.back(), data);
    }
    return names;
}

// A show on the card at root (ending in '/'): count songs, their settings files and ten playlists.
inline void writeShow(const QString& root, int count, qsizetype bytes) {
    QDir().mkpath(root + QStringLiteral("Programs"));
    QStringList advs;
    for (const QString& name : writeSongs(root, count, bytes)) {
        advs << name + QStringLiteral(" V7");
        writeFile(root + card::trackSettingsName(name), card::trackSettingsBytes(advs.back()));
    }
    for (int n = 0; n < 10; ++n) {
        writeFile(root + QStringLiteral("Programs/Program%1.txt").arg(n), card::listFileBytes(advs));
        writeFile(root + QStringLiteral("Programs/Program%1.adv").arg(n),
                  card::nameFileBytes(QStringLiteral("Show")));
    }
    writeFile(root + QStringLiteral("Programs/RootDir.txt"), card::listFileBytes(advs));
}

// An empty folder name inside base, made afresh, so that every method writes to the same disk.
inline QString freshFolder(const QString& base, const QString& name) {
    QDir dir(base);
    QDir(dir.filePath(name)).removeRecursively();
    dir.mkpath(name);
    return dir.filePath(name) + u'/';
}

inline bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace benchfiles
