#pragma once
// The rest of a benchmark's main() once its Qt application object is made.

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

inline int runBenchmarks(int argc, char** argv) {
    // The card histories the windows keep go to a folder of the run's own, not the user's.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
