// Restores a backup onto a card as --restore does, and kills itself with SIGKILL at a chosen point:
// before or after any rename of the card core, or at any step of the music's copy.
// Usage: backup_restore_helper KILL_AT FILE ROOT [identical]. KILL_AT 0 never kills; the helper
// then prints "points N", the number of points a kill could land on. FILE may be another card's
// folder: then its show is copied onto ROOT as Copy Show does.

#include "backup/backup_file.h"
#include "backup/copy_show.h"
#include "backup/restore.h"
#include "card/file_calls.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int g_killAt = 0;
int g_points = 0;

void point() {
    if (++g_points == g_killAt)
        ::raise(SIGKILL);
}

int countedRename(const char* from, const char* to) {
    point();
    const int result = ::rename(from, to);
    point();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    g_killAt = args[1].toInt();
    const bool identical = args.value(4) == QStringLiteral("identical");
    drives::CopyHooks hooks;
    hooks.step = [](drives::CopyStep step, const QString&) {
        if (step != drives::CopyStep::Chunk) // chunks come by the size of the piece read
            point();
    };
    if (QFileInfo(args[2]).isDir()) {
        const backup::CopyShowPlan plan = backup::planShowCopy(args[2], args[3], identical);
        card::fileCalls().rename = countedRename;
        if (!backup::copyShow(plan, hooks).ok)
            return 2;
        std::printf("points %d\n", g_points);
        return 0;
    }
    QTemporaryDir music;
    const backup::ReadOutcome read = backup::readBackup(args[2], music.path());
    if (!read.ok())
        return 1;
    const auto plan =
        backup::planRestore(args[3], read.contents, args.value(4) == QStringLiteral("identical"));
    if (!plan.ok())
        return 2;
    card::fileCalls().rename = countedRename;
    if (backup::applyRestore(args[3], read.contents, plan.value, hooks))
        return 2;
    std::printf("points %d\n", g_points);
    return 0;
}
