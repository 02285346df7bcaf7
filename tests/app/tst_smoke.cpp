// The real program under a real X server: its window appears with its title and closes cleanly.

#include "tests/support/service.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSmoke : public QObject {
    Q_OBJECT
private slots:
    void windowAppearsAndClosesCleanly();
};

namespace {

QStringList windowsNamed(const QProcessEnvironment& env, const QString& title) {
    QProcess search;
    search.setProcessEnvironment(env);
    search.start(u"xdotool"_s, {u"search"_s, u"--name"_s, u'^' + title + u'$'});
    if (!search.waitForFinished(5000))
        return {};
    return QString::fromLocal8Bit(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QString windowName(const QProcessEnvironment& env, const QString& id) {
    QProcess name;
    name.setProcessEnvironment(env);
    name.start(u"xdotool"_s, {u"getwindowname"_s, id});
    name.waitForFinished(5000);
    return QString::fromLocal8Bit(name.readAllStandardOutput()).trimmed();
}

} // namespace

void TestSmoke::windowAppearsAndClosesCleanly() {
    const QString display = qEnvironmentVariable("VELTRIO_XVFB_DISPLAY");
    if (!requireService(u"X server"_s, !display.isEmpty(), u"VELTRIO_XVFB_DISPLAY is unset"_s))
        return;
    // Finding the window on the server is part of the service this test needs.
    if (!requireService(u"X server"_s, !QStandardPaths::findExecutable(u"xdotool"_s).isEmpty(),
                        u"xdotool is not installed"_s))
        return;

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, display);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"HOME"_s, home.path());
    env.remove(u"WAYLAND_DISPLAY"_s);

    const QString title = u"Veltrio Playlist Setup"_s;
    QVERIFY2(windowsNamed(env, title).isEmpty(), "a window of that title is already open");

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // On a machine busy with parallel tests the X server has refused a new client now and then
    // ("could not connect to display"): a start that ends before any window gets two more tries.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        program.start(QStringLiteral(VELTRIO_BINARY_DIR "/veltrio-setup"), {});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(
            !windowsNamed(env, title).isEmpty() || program.state() == QProcess::NotRunning, 20000);
        if (program.state() == QProcess::Running)
            break;
        qInfo("start %d ended before a window showed (exit code %d)", attempt, program.exitCode());
    }
    QCOMPARE(program.state(), QProcess::Running);
    const QStringList windows = windowsNamed(env, title);
    QCOMPARE(windows.size(), 1);
    QCOMPARE(windowName(env, windows.first()), title);

    program.terminate(); // SIGTERM closes the main window the ordinary way
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(windowsNamed(env, title).isEmpty());
}

QTEST_GUILESS_MAIN(TestSmoke)
#include "tst_smoke.moc"
