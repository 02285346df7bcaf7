#include "cli/cli.h"
#include "editor/frmMain.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP (logout, shutdown, Ctrl+C) close the main window the ordinary way,
// so the preview stops and the library file is written as on any close.
void closeOnTerminationSignals(frmMain& window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[1], &byte, 1);
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace

int main(int argc, char* argv[]) {
    // Terminal actions end here, before QApplication would need a display.
    if (const std::optional<int> code = cli::run(argc, argv))
        return *code;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("veltrio-setup"));
    QApplication::setApplicationVersion(cli::version());
    // No display name: the platform would append it to the window title.
    QGuiApplication::setDesktopFileName(QStringLiteral("veltrio-setup"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/veltrio-setup.svg")));
    // The window makes its own preview audio, released with it before the application object.
    frmMain window;
    closeOnTerminationSignals(window);
    window.show();
    return QApplication::exec();
}
