// veltrio-helpgen <outdir>             writes the help pictures as JPEG
// veltrio-helpgen --windows <outdir>   writes PNG shots of the main, advanced, Check Card,
//                                      rehearse and Card History windows
// veltrio-helpgen --cue-sheet <outdir> writes the sample cue sheet page as PNG
#include "tools/helpgen/check_window_shot.h"
#include "tools/helpgen/cue_sheet_sample.h"
#include "tools/helpgen/history_window_shot.h"
#include "tools/helpgen/level_plan_shot.h"
#include "tools/helpgen/pages.h"
#include "tools/helpgen/sample_windows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// A quality of -1, used for the PNGs, keeps the writer's default. On failure the writer's error
// goes to stderr and false is returned, so the callers' && chains stop at the first picture that
// fails.
bool save(const QImage& image, const QString& path, const char* format, int quality) {
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    if (writer.write(image))
        return true;
    std::fprintf(stderr, "veltrio-helpgen: cannot write %s: %s\n", qPrintable(path),
                 qPrintable(writer.errorString()));
    return false;
}

// Exit status 2 means wrong arguments; run-time failures return 1.
int usage() {
    std::fputs("usage: veltrio-helpgen <outdir>\n       veltrio-helpgen --windows <outdir>\n       "
               "veltrio-helpgen --cue-sheet <outdir>\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    // The sample cards' histories go to a folder of the run's own, never the user's data folder.
    QTemporaryDir data;
    // This must be set before QApplication exists and before any sample card is made. The
    // QTemporaryDir deletes the folder when main returns.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments().mid(1);
    // The cue sheet takes exactly two arguments and is handled before any output folder or sample
    // window is made.
    if (args.size() == 2 && args.first() == u"--cue-sheet") {
        const QString error = helpgen::writeCueSheetSample(args.last());
        if (!error.isEmpty())
            std::fprintf(stderr, "veltrio-helpgen: %s\n", qPrintable(error));
        return error.isEmpty() ? 0 : 1;
    }
    // "--windows <outdir>" takes two arguments and a plain "<outdir>" takes one. Any other count
    // prints the usage.
    const bool windowsOnly = !args.isEmpty() && args.first() == u"--windows";
    if (args.size() != (windowsOnly ? 2 : 1))
        return usage();
    const QDir out(args.last());
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "veltrio-helpgen: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }

    // The three shots are taken before the modes split, so both modes need a valid SampleWindows.
    helpgen::SampleWindows samples(!windowsOnly);
    if (!samples.isValid()) {
        std::fprintf(stderr, "veltrio-helpgen: %s\n", qPrintable(samples.error()));
        return 1;
    }
    const helpgen::Shot mainShot = samples.mainShot();
    const helpgen::Shot advShot = samples.advShot();
    const helpgen::Shot rehearseShot = samples.rehearseShot();

    if (windowsOnly) {
        const QImage check = helpgen::checkWindowShot();
        if (check.isNull())
            std::fputs("veltrio-helpgen: the Check Card window gave no shot\n", stderr);
        // The && chain stops at the first false. A null Check Card shot therefore means neither it
        // nor the rehearse window is written.
        const bool ok = save(mainShot.image, out.filePath(u"main-window.png"_s), "png", -1) &&
                        save(advShot.image, out.filePath(u"advanced-window.png"_s), "png", -1) &&
                        !check.isNull() && save(check, out.filePath(u"check-window.png"_s), "png", -1) &&
                        save(rehearseShot.image, out.filePath(u"rehearse-window.png"_s), "png", -1);
        // The history and level-plan shots are still taken and reported after an earlier save
        // failed, but they are written only when every earlier picture was. The exit status is 0
        // only when all six are written.
        const QImage history = helpgen::historyWindowShot();
        if (history.isNull())
            std::fputs("veltrio-helpgen: the Card History window gave no shot\n", stderr);
        const QImage levelPlan = helpgen::levelPlanShot();
        if (levelPlan.isNull())
            std::fputs("veltrio-helpgen: the add plan gave no loudness shot (are sox and lame there?)\n",
                       stderr);
        return ok && !history.isNull() && save(history, out.filePath(u"history-window.png"_s), "png", -1) &&
                       !levelPlan.isNull() && save(levelPlan, out.filePath(u"level-plan.png"_s), "png", -1)
                   ? 0
                   : 1;
    }

    // Gets one entry per callout whose controls were not found: that callout's control names,
    // joined by commas.
    QStringList missing;
    const QImage playlist = helpgen::playlistSetupPage(mainShot, &missing);
    // The player page draws no window shot, so it takes no missing list.
    const QImage player = helpgen::playerOperationPage();
    const QImage adv = helpgen::advancedOptionsPage(advShot, &missing);
    const QImage rehearse = helpgen::rehearsalPage(rehearseShot, &missing);
    // Missing controls leave a legend entry without its mark: say so, but still write the pictures.
    for (const QString& names : std::as_const(missing))
        std::fprintf(stderr, "veltrio-helpgen: warning: no control %s in the window shot\n",
                     qPrintable(names));

    const int quality = 90;
    // JPEG at quality 90. The chain stops at the first picture that cannot be written.
    const bool ok = save(playlist, out.filePath(u"playlist-setup.jpg"_s), "jpeg", quality) &&
                    save(player, out.filePath(u"player-operation.jpg"_s), "jpeg", quality) &&
                    save(adv, out.filePath(u"advanced-options.jpg"_s), "jpeg", quality) &&
                    save(rehearse, out.filePath(u"rehearsal.jpg"_s), "jpeg", quality);
    return ok ? 0 : 1;
}
