#pragma once
// Runs the built program as a user would from a terminal: no display, so that it takes the command
// line's path and never opens a window.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProgramRun {
    int code = -1; // -1: it crashed or did not finish in time
    QString out;
    QString err;
};

// dataHome, when given, holds the card history (XDG_DATA_HOME) instead of the user's own.
inline ProgramRun runProgram(const QStringList& arguments, const QString& dataHome = {},
                             int timeoutMs = 60000) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!dataHome.isEmpty())
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELTRIO_BINARY_DIR "/veltrio-setup"), arguments);
    ProgramRun run;
    if (!program.waitForFinished(timeoutMs))
        return run;
    run.code = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    run.err = QString::fromUtf8(program.readAllStandardError());
    return run;
}
