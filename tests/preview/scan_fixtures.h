/*
 * Builds audio test files by running command-line tools in a given folder, and counts the sample
 * frames those tools decode from them. Callers check haveTools first, because every helper returns
 * false or -1 when a tool is missing or fails. run is the shared path: it starts a program in dir
 * and counts as success only a normal exit with code 0 within two minutes. The three counting
 * helpers decode to a WAV file beside the input, read its frame count from "soxi -s", then remove
 * the WAV.
 */
#pragma once
// Audio files made at test time with sox, lame, twolame and ffmpeg, in a temporary folder.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace scanfixtures {

// Each name is looked up on the executable search path; an empty list gives true.
inline bool haveTools(const QStringList& tools) {
    for (const QString& tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    return true;
}

// Runs a tool in dir; true when it exits with 0.
inline bool run(const QString& dir, const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(dir);
    // Tool error text goes straight to the test's own stderr, so a failing tool explains itself in
    // the test log.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // waitForFinished is false when the process did not start or ran past 120 s; a crash counts as
    // failure even when its exit code reads 0.
    return process.waitForFinished(120'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Seconds of a 440 Hz tone at half scale, then as many seconds of silence.
inline bool makeToneWav(const QString& dir, const QString& name, int toneSeconds, int silentSeconds,
                        int rate = 44100, int channels = 2) {
    // "-n" gives sox no input file; "synth" makes the tone, "vol 0.5" halves it, and "pad 0 N"
    // adds N seconds of silence at the end only. The output is 16-bit at the given rate and
    // channel count.
    return run(dir, QStringLiteral("sox"),
               {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                QString::number(channels), QStringLiteral("-b"), QStringLiteral("16"), name,
                QStringLiteral("synth"), QString::number(toneSeconds), QStringLiteral("sine"),
                QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5"), QStringLiteral("pad"),
                QStringLiteral("0"), QString::number(silentSeconds)});
}

inline bool lame(const QString& dir, QStringList arguments) {
    // Every lame call runs quietly, so only real errors reach the log.
    arguments.prepend(QStringLiteral("--quiet"));
    return run(dir, QStringLiteral("lame"), arguments);
}

// Sample frames a full decode with lame's own decoder yields, or -1.
inline qint64 decodedSamples(const QString& dir, const QString& mp3) {
    const QString wav = mp3 + QStringLiteral(".decoded.wav");
    // Both names are relative to dir, the working folder of each tool.
    if (!lame(dir, {QStringLiteral("--decode"), mp3, wav}))
        return -1;
    QProcess soxi;
    soxi.setWorkingDirectory(dir);
    soxi.start(QStringLiteral("soxi"), {QStringLiteral("-s"), wav});
    // Only soxi's output is checked, not its exit code: output that does not parse as a number
    // gives -1.
    if (!soxi.waitForFinished(60'000))
        return -1;
    bool ok = false;
    const qint64 samples = soxi.readAllStandardOutput().trimmed().toLongLong(&ok);
    // Reached only after soxi has finished, so the decoded WAV does not pile up across calls.
    QFile::remove(QDir(dir).filePath(wav));
    return ok ? samples : -1;
}

inline bool ffmpeg(const QString& dir, QStringList arguments) {
    // "-v error" limits ffmpeg's output to errors, and "-y" overwrites an existing output file
    // without asking.
    arguments = QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments;
    return run(dir, QStringLiteral("ffmpeg"), arguments);
}

// Sample frames a full decode with mpg123 yields, or -1.
inline qint64 mpg123Samples(const QString& dir, const QString& mp3) {
    const QString wav = mp3 + QStringLiteral(".mpg123.wav");
    // "-w" makes mpg123 write the decoded audio as a WAV file instead of playing it.
    if (!run(dir, QStringLiteral("mpg123"), {QStringLiteral("-q"), QStringLiteral("-w"), wav, mp3}))
        return -1;
    QProcess soxi;
    soxi.setWorkingDirectory(dir);
    soxi.start(QStringLiteral("soxi"), {QStringLiteral("-s"), wav});
    if (!soxi.waitForFinished(60'000))
        return -1;
    bool ok = false;
    const qint64 samples = soxi.readAllStandardOutput().trimmed().toLongLong(&ok);
    QFile::remove(QDir(dir).filePath(wav));
    return ok ? samples : -1;
}

// Sample frames ffmpeg's decode yields, every part converted to rate, or -1.
inline qint64 ffmpegSamples(const QString& dir, const QString& file, int rate) {
    const QString wav = file + QStringLiteral(".ffmpeg.wav");
    // "-ar" resamples the decoded audio to rate, so the count is in frames at that rate whatever
    // the input's own rate.
    if (!ffmpeg(dir, {QStringLiteral("-i"), file, QStringLiteral("-ar"), QString::number(rate),
                      QStringLiteral("-f"), QStringLiteral("wav"), wav}))
        return -1;
    QProcess soxi;
    soxi.setWorkingDirectory(dir);
    soxi.start(QStringLiteral("soxi"), {QStringLiteral("-s"), wav});
    if (!soxi.waitForFinished(60'000))
        return -1;
    bool ok = false;
    const qint64 samples = soxi.readAllStandardOutput().trimmed().toLongLong(&ok);
    QFile::remove(QDir(dir).filePath(wav));
    return ok ? samples : -1;
}

} // namespace scanfixtures
