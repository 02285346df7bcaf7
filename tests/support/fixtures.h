#pragma once
// The committed MP3 fixtures (tests/preview/fixtures), by file name.

#include <QByteArray>
#include <QFile>
#include <QString>

inline QString fixture(const char* name) {
    return QStringLiteral(VELTRIO_SOURCE_DIR "/tests/preview/fixtures/") + QLatin1String(name);
}

// Empty when the fixture cannot be read, which the test's write of it then reports.
inline QByteArray fixtureBytes(const char* name) {
    QFile file(fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
