/*
 * Gives a test a throwaway card root inside a QTemporaryDir, deleted together with the object,
 * plus helpers that build, write, read and test files by paths relative to that root.
 */
#pragma once
// A card in a temporary folder: its root path ends in '/', files are written as raw bytes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

class TempCard {
public:
    TempCard() = default;
    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path() + QLatin1Char('/'); }
    QString path(const QString& relative) const { return root() + relative; }

    // Creates any missing parent folders, then truncates; true only when every byte was written.
    bool write(const QString& relative, const QByteArray& bytes) const {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    bool mkdir(const QString& relative) const { return QDir().mkpath(path(relative)); }
    // A missing or unreadable file reads as an empty array, the same as an empty file.
    QByteArray read(const QString& relative) const {
        QFile f(path(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }

private:
    QTemporaryDir m_dir;
};
