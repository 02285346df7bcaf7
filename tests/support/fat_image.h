#pragma once
// A real FAT card: an image made by mkfs.vfat, filled with mtools, then mounted through fusefat,
// read-only (which must never write) so the window meets FAT's letter-case rules and a
// write-protected card, or read-write for the copy. Unmounted when the fixture goes.

#include "tests/support/run_tool.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

class FatImage {
public:
    // The tool's path; mkfs.vfat lives in sbin, which may not be on PATH.
    static QString tool(const char* name) {
        const QString found = QStandardPaths::findExecutable(QLatin1String(name));
        return found.isEmpty()
                   ? QStandardPaths::findExecutable(QLatin1String(name),
                                                    {QStringLiteral("/sbin"), QStringLiteral("/usr/sbin")})
                   : found;
    }
    // What this machine lacks for a mounted image (a tool or /dev/fuse); empty when nothing.
    static QString missing() {
        for (const char* name : {"mkfs.vfat", "mcopy", "mmd", "fusefat", "fusermount"})
            if (tool(name).isEmpty())
                return QLatin1String(name) + QStringLiteral(" is not installed");
        if (!QFile::exists(QStringLiteral("/dev/fuse")))
            return QStringLiteral("/dev/fuse does not exist");
        return {};
    }

    FatImage() = default;
    FatImage(const FatImage&) = delete;
    FatImage& operator=(const FatImage&) = delete;
    ~FatImage() { unmount(); }

    QString image() const { return m_dir.filePath(QStringLiteral("card.img")); }
    QString mountPoint() const { return m_dir.filePath(QStringLiteral("card")); }
    QString root() const { return mountPoint() + u'/'; }
    bool isMounted() const { return m_mounted; }

    // An empty FAT image labelled VELTRIO (8 MB unless told); error gets the tool's output.
    bool create(QString* error = nullptr, int kilobytes = 8192) {
        return m_dir.isValid() && runTool(tool("mkfs.vfat"),
                                          {QStringLiteral("-C"), QStringLiteral("-n"),
                                           QStringLiteral("VELTRIO"), image(), QString::number(kilobytes)},
                                          error);
    }
    // A file on the image; cardName is its path on the card, e.g. "Programs/Program1.txt".
    bool put(const QString& cardName, const QByteArray& bytes) {
        QFile payload(m_dir.filePath(QStringLiteral("payload")));
        if (!payload.open(QIODevice::WriteOnly | QIODevice::Truncate) || payload.write(bytes) != bytes.size())
            return false;
        payload.close();
        return runTool(tool("mcopy"),
                       {QStringLiteral("-i"), image(), payload.fileName(), QStringLiteral("::") + cardName});
    }
    bool mkdir(const QString& cardName) {
        return runTool(tool("mmd"), {QStringLiteral("-i"), image(), QStringLiteral("::") + cardName});
    }
    QByteArray imageHash() const {
        QFile f(image());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        return f.open(QIODevice::ReadOnly) && hash.addData(&f) ? hash.result().toHex() : QByteArray();
    }

    // Mounts the image read-only and waits until it shows as a FUSE volume; error says why not.
    bool mountReadOnly(QString* error = nullptr) { return mount(QStringLiteral("ro"), error); }
    // Read-write: fusefat's "rw+" is the mode that writes.
    bool mountReadWrite(QString* error = nullptr) { return mount(QStringLiteral("rw+"), error); }
    bool mount(const QString& options, QString* error = nullptr) {
        if (!QDir().mkpath(mountPoint()))
            return false;
        if (!runTool(tool("fusefat"), {QStringLiteral("-o"), options, image(), mountPoint()}, error))
            return false;
        m_mounted = true;
        if (QTest::qWaitFor([this] { return QStorageInfo(mountPoint()).fileSystemType().contains("fuse"); },
                            10000))
            return true;
        if (error)
            *error = QStringLiteral("the image did not appear as a mounted volume");
        return false;
    }
    // Another process may look at the volume for a moment (a drive lister): retry, then detach.
    bool unmount() {
        if (!m_mounted)
            return true;
        m_mounted = false;
        const QStringList args{QStringLiteral("-u"), mountPoint()};
        return QTest::qWaitFor([&] { return runTool(tool("fusermount"), args); }, 5000) ||
               runTool(tool("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), mountPoint()});
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
