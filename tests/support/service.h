#pragma once
// Tests that need a service of the machine (X server, audio server, print spooler, FUSE). Under
// ./test (VELTRIO_REQUIRE_SERVICES=1) a missing service is a failure; elsewhere the whole test
// program ends with kServiceMissingExitCode, which CTest reports as skipped (veltrio_add_test's
// SERVICE option), so a missing service never passes for a tested one.

#include <QString>
#include <QTest>

#include <cstdio>
#include <source_location>
#include <unistd.h>

inline constexpr int kServiceMissingExitCode = 77;

inline bool servicesRequired() {
    return qEnvironmentVariableIntValue("VELTRIO_REQUIRE_SERVICES") != 0;
}

// True when the service is there. Otherwise fails the current test and returns false when services
// are required (the caller returns), or ends the program as skipped. Call it from initTestCase, or
// from the last test function, since the tests after it do not run.
[[nodiscard]] inline bool requireService(const QString& name, bool available, const QString& why = {},
                                         const std::source_location where = std::source_location::current()) {
    if (available)
        return true;
    QString message = QStringLiteral("service missing: ") + name;
    if (!why.isEmpty())
        message += QStringLiteral(" (") + why + u')';
    if (servicesRequired()) {
        QTest::qFail(qPrintable(message), where.file_name(), int(where.line()));
        return false;
    }
    std::fprintf(stdout, "SKIP   : %s\n", qPrintable(message));
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(kServiceMissingExitCode); // not exit(): the application object is still alive on main's stack
}
