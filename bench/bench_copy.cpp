// Copying MP3-sized files onto a card folder (write, flush, rename, read back, compare) beside
// the plain tools doing the same: cp, then sync of the copies, then cmp of each.

#include "drives/card_copy.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFiles = 40;
constexpr qsizetype kFileBytes = 5 * 1000 * 1000;

struct Sources {
    QTemporaryDir dir;
    QStringList paths;
    Sources() {
        QRandomGenerator gen(7);
        QByteArray bytes(kFileBytes, Qt::Uninitialized);
        for (int i = 0; i < kFiles; ++i) {
            gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            paths << dir.filePath(u"song%1.mp3"_s.arg(i, 2, 10, QChar(u'0')));
            QFile f(paths.back());
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
    }
};

const Sources& sources() {
    static const Sources s;
    return s;
}

// A fresh, empty target folder beside the sources, so both methods write to the same disk.
QString freshTarget(const QString& name) {
    QDir base(sources().dir.path());
    QDir(base.filePath(name)).removeRecursively();
    base.mkpath(name);
    return base.filePath(name) + u'/';
}

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_CardCopy(benchmark::State& state) {
    QList<drives::CopyJob> jobs;
    for (const QString& path : sources().paths)
        jobs << drives::CopyJob{path, QFileInfo(path).fileName(), false, {}};
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = freshTarget(u"card"_s);
        state.ResumeTiming();
        if (!drives::copyToCard(target, jobs).ok())
            state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(state.iterations() * kFiles * kFileBytes);
}

void BM_CpSyncCmp(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = freshTarget(u"plain"_s);
        state.ResumeTiming();
        bool ok = run(u"cp"_s, sources().paths + QStringList{target});
        QStringList copies;
        for (const QString& path : sources().paths)
            copies << target + QFileInfo(path).fileName();
        ok = ok && run(u"sync"_s, copies + QStringList{target});
        for (qsizetype i = 0; ok && i < copies.size(); ++i)
            ok = run(u"cmp"_s, {sources().paths[i], copies[i]});
        if (!ok)
            state.SkipWithError("cp, sync or cmp failed");
    }
    state.SetBytesProcessed(state.iterations() * kFiles * kFileBytes);
}

} // namespace

BENCHMARK(BM_CardCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CpSyncCmp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
