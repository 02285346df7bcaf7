// Copies files into a card root and tells each step on stdout, so a test can kill it at any
// step or let a file-size limit stand in for a full card.
// Usage: drives_copy_helper [--fsize BYTES] [--stepwise] [--gain STEPS] ROOT SOURCE TARGET [SOURCE TARGET
// ...]
// --stepwise waits for a line on stdin after each step, so a kill lands exactly there. Every job
// may replace its target; TARGET written NEW|OLD replaces OLD, the same name in another case.
// --gain levels every MP3 by STEPS gain steps on the way.

#include "drives/card_copy.h"
#include "preview/mp3_gain.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args.constFirst() == QStringLiteral("--fsize")) {
        const rlim_t limit = args.at(1).toULongLong();
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
        args = args.mid(2);
    }
    bool stepwise = false;
    if (!args.isEmpty() && args.constFirst() == QStringLiteral("--stepwise")) {
        stepwise = true;
        args.removeFirst();
    }
    int gain = 0;
    if (args.size() >= 2 && args.constFirst() == QStringLiteral("--gain")) {
        gain = args.at(1).toInt();
        args = args.mid(2);
    }
    if (args.size() < 3 || args.size() % 2 == 0)
        return 2;
    QList<drives::CopyJob> jobs;
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QStringList names = args[i + 1].split(u'|');
        jobs << drives::CopyJob{args[i], names.constFirst(), true, names.value(1)};
        if (gain != 0)
            jobs.back().transform = [gain](QByteArray& bytes) {
                return media::changeGain(bytes, gain).reason;
            };
    }

    drives::CopyHooks hooks;
    hooks.step = [stepwise](drives::CopyStep step, const QString& name) {
        std::printf("step %d %s\n", int(step), qPrintable(name));
        std::fflush(stdout);
        char line[8];
        if (stepwise && !std::fgets(line, sizeof line, stdin))
            std::exit(3);
    };
    const drives::CopyResult r = drives::copyToCard(args.constFirst(), jobs, hooks);
    int ok = 0;
    for (const auto& f : r.files)
        ok += f.ok ? 1 : 0;
    std::printf("done %d %d %d\n", int(r.stop), ok, r.staleRemoved);
    std::fflush(stdout);
    return 0;
}
