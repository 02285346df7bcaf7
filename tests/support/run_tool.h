#pragma once
// Runs a command-line tool for a test fixture (mtools, mkfs.vfat, fusefat) and tells whether it
// succeeded; mtools is told to skip its own sanity checks of the image.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

inline bool runTool(const QString& program, const QStringList& args, QString* output = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}
