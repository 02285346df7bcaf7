/*
 * Tests copyToCard and CardCopy, which copy files from a music folder into a temporary card root.
 * Results are checked through the step and progress hooks and the returned CopyResult. Faults are
 * injected in three ways: by replacing hooks.io write, read-back and sync; by a cancel flag; and
 * by running the copy helper binary, which is SIGKILLed after a chosen step or given a file-size
 * limit. Throughout, each target must hold either its old bytes or the whole new bytes. Once a
 * later copy or removeStaleTemporaries has run, no hidden temporary may remain.
 */
#include "drives/card_copy.h"
#include "preview/mp3_gain.h"

#include "../support/temp_card.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace drives;

namespace {

// The same seed always gives the same bytes, so the sources are the same on every run.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char& c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

// Returns the dot-named entries of the root, hidden and system ones included; the tests treat an
// empty list as proof that no temporary was left.
QStringList hiddenEntries(const QString& root) {
    QStringList hidden;
    for (const QString& name :
         QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name.startsWith(u'.'))
            hidden << name;
    return hidden;
}

// Drives one run of the helper binary (path from COPY_HELPER), keeping each "step" line in order
// and its final "done" line apart.
struct Helper {
    QProcess process;
    QStringList steps;
    QString done; // the helper's last line, "done <stop> <ok> <stale>"

    void start(const QStringList& args) {
        process.start(QStringLiteral(COPY_HELPER), args);
        process.waitForStarted();
    }
    // Reads lines until the n-th step or the end; true when that step was reached.
    bool readUntilStep(int n) {
        for (;;) {
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                if (line.startsWith(u"done"_s))
                    done = line;
                else
                    steps << line;
                if (steps.size() == n)
                    return true;
            }
            if (process.state() == QProcess::NotRunning || !process.waitForReadyRead(10000)) {
                while (process.canReadLine()) {
                    const QString line = QString::fromUtf8(process.readLine()).trimmed();
                    if (line.startsWith(u"done"_s))
                        done = line;
                }
                return false;
            }
        }
    }
    void killNow() {
        // SIGKILL gives the helper no chance to clean up, so the card stays as the interrupted
        // step left it.
        process.kill(); // SIGKILL
        process.waitForFinished();
    }
};

} // namespace

// init makes fresh "card" and "music" folders for each slot; sources are written into music and
// copied into card.
class TstCardCopy : public QObject {
    Q_OBJECT
private slots:
    void init();
    void copiesVerifiedInSteps();
    void replacesTheOldFileInAnyCase();
    void cardThatFailsKeepsTheOldFile_data();
    void cardThatFailsKeepsTheOldFile();
    void sourceChangedAfterWritingIsCaught();
    void refusesWhatIsNotAFile_data();
    void refusesWhatIsNotAFile();
    void neverOverwritesWithoutReplace();
    void refusesNamesOutsideTheRoot_data();
    void refusesNamesOutsideTheRoot();
    void unreadableSourceFailsAlone();
    void cancelLeavesNothingBehind();
    void staleTemporariesGoButHeldOnesStay();
    void killedAtEveryStep();
    void killedAtRandomMoments();
    void fullCardStopsCleanly();
    void threadedCopySignals();
    void levelledCopyKilledOrCancelledAtEveryStep();

private:
    // Returns an empty path if the bytes could not all be written.
    QString source(const QString& name, const QByteArray& bytes);
    QString m_root;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstCardCopy::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath(u"card"_s));
    QVERIFY(QDir(m_dir->path()).mkpath(u"music"_s));
    // m_root ends in '/', so target names are appended to it directly.
    m_root = m_dir->filePath(u"card"_s) + u'/';
}

QString TstCardCopy::source(const QString& name, const QByteArray& bytes) {
    const QString path = m_dir->filePath(u"music/"_s + name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

// A missing file reads as "<missing>", so it never compares equal to an empty file.
static QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void TstCardCopy::copiesVerifiedInSteps() {
    // Its size is just past 2 MiB, and the expected step list below holds three Chunk steps for
    // it.
    const QByteArray big = randomBytes(2 * 1024 * 1024 + 17, 1);
    const QList<CopyJob> jobs{{source(u"e"_s, {}), u"Empty.mp3"_s},
                              {source(u"s"_s, "small"), u"Small.mp3"_s},
                              {source(u"b"_s, big), u"Big.mp3"_s}};
    QList<CopyStep> steps;
    qint64 lastDone = -1, total = 0;
    CopyHooks hooks;
    hooks.step = [&](CopyStep s, const QString& name) {
        if (name == u"Big.mp3"_s)
            steps << s;
    };
    // Progress must never go back; QVERIFY inside the lambda only returns from the lambda, but the
    // failure is still recorded.
    hooks.progress = [&](const CopyProgress& p) {
        QVERIFY(p.bytesDone >= lastDone);
        lastDone = p.bytesDone;
        total = p.bytesTotal;
    };
    const CopyResult r = copyToCard(m_root, jobs, hooks);
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(r.files.size(), 3);
    QCOMPARE(readFile(m_root + u"Empty.mp3"_s), QByteArray());
    QCOMPARE(readFile(m_root + u"Small.mp3"_s), QByteArray("small"));
    QCOMPARE(readFile(m_root + u"Big.mp3"_s), big);
    // Total bytes done = 2 MiB + 17 from Big.mp3, plus 5 from Small.mp3, plus 0 from the empty
    // file.
    QCOMPARE(lastDone, big.size() + 5);
    QCOMPARE(total, lastDone);
    QCOMPARE(steps,
             (QList<CopyStep>{CopyStep::Started, CopyStep::Chunk, CopyStep::Chunk, CopyStep::Chunk,
                              CopyStep::Written, CopyStep::Synced, CopyStep::Verified, CopyStep::Renamed}));
    // After success, no temporary remains in the root.
    QCOMPARE(hiddenEntries(m_root), QStringList());
}

void TstCardCopy::replacesTheOldFileInAnyCase() {
    QVERIFY(QFile(m_root + u"SONG.mp3"_s).open(QIODevice::WriteOnly));
    // The fields are source, target, replace, and the old name to replace; afterwards only the new
    // spelling remains.
    const CopyResult r = copyToCard(m_root, {{source(u"s"_s, "new"), u"Song.mp3"_s, true, u"SONG.mp3"_s}});
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(QDir(m_root).entryList(QDir::Files | QDir::Hidden), QStringList{u"Song.mp3"_s});
    QCOMPARE(readFile(m_root + u"Song.mp3"_s), QByteArray("new"));
}

namespace {
// Lets the sync hook tell a folder sync from a file sync by the kind of the descriptor.
bool isFolder(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

// newInPlace tells whether a.mp3 ends up holding the new bytes; otherwise it must keep the old
// ones.
void TstCardCopy::cardThatFailsKeepsTheOldFile_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("stop");
    QTest::addColumn<QString>("message"); // part of the file's reason
    QTest::addColumn<bool>("newInPlace"); // else the old file is
    const int lost = int(CopyStop::LostData);
    QTest::newRow("drops writes") << u"drop"_s << lost << u"The card lost data"_s << false;
    QTest::newRow("corrupts writes") << u"corrupt"_s << lost << u"The card lost data"_s << false;
    QTest::newRow("reads back other bytes") << u"readback"_s << lost << u"The card lost data"_s << false;
    QTest::newRow("file sync fails") << u"sync EIO"_s << int(CopyStop::CardGone) << u"stopped answering"_s
                                     << false;
    QTest::newRow("file sync finds it full")
        << u"sync ENOSPC"_s << int(CopyStop::CardFull) << u"full"_s << false;
    // Too late to keep the old one: the new one is whole and stays.
    QTest::newRow("folder sync fails")
        << u"folder sync"_s << int(CopyStop::CardGone) << u"stopped answering"_s << true;
}

void TstCardCopy::cardThatFailsKeepsTheOldFile() {
    QFETCH(QString, fault);
    QFETCH(int, stop);
    QFETCH(QString, message);
    QFETCH(bool, newInPlace);
    const QByteArray old = "the track the show uses";
    QFile a(m_root + u"a.mp3"_s);
    QVERIFY(a.open(QIODevice::WriteOnly) && a.write(old) == old.size());
    a.close();
    const QByteArray fresh = randomBytes(2 * 1024 * 1024 + 5, 8);

    // Captured by reference, it counts every byte handed to write across calls.
    qint64 offset = 0; // of the write to the temporary
    CopyHooks hooks;
    if (fault == u"drop"_s || fault == u"corrupt"_s) {
        hooks.io.write = [&](int fd, const char* data, size_t size) -> ssize_t {
            // A card that claims more room than it has: past 1 MiB writes go nowhere or astray.
            const qint64 at = offset;
            offset += qint64(size);
            // The first 1 MiB is written normally. After that, writes either report success
            // without writing, or write with the last byte inverted, so only reading back can
            // tell.
            if (at + qint64(size) <= (1 << 20))
                return ::write(fd, data, size);
            if (fault == u"drop"_s)
                return ssize_t(size);
            QByteArray wrong(data, qsizetype(size));
            wrong[wrong.size() - 1] = char(~wrong.back());
            return ::write(fd, wrong.constData(), size);
        };
    } else if (fault == u"readback"_s) {
        hooks.io.readBack = [&](int fd, char* data, size_t size) -> ssize_t {
            const ssize_t n = ::read(fd, data, size);
            // The file on disk is right, but the middle byte of each buffer read back has bit 0x20
            // flipped, so the comparison fails.
            if (n > 0)
                data[n / 2] ^= 0x20;
            return n;
        };
    } else {
        const bool folder = fault == u"folder sync"_s;
        const int error = fault.endsWith(u"ENOSPC"_s) ? ENOSPC : EIO;
        // Captured by value. Syncs of the other kind pass through to fsync; the chosen kind fails
        // with errno set.
        hooks.io.sync = [=](int fd) {
            if (isFolder(fd) != folder)
                return ::fsync(fd);
            errno = error;
            return -1;
        };
    }
    // b.mp3 is never started: a card-level stop ends the whole copy, so only a.mp3 has a result.
    const CopyResult r = copyToCard(
        m_root, {{source(u"a"_s, fresh), u"a.mp3"_s, true}, {source(u"b"_s, "b"), u"b.mp3"_s}}, hooks);
    QCOMPARE(int(r.stop), stop);
    QCOMPARE(r.files.size(), 1); // the copy stopped there
    QVERIFY(!r.files.at(0).ok);
    QVERIFY2(r.files.at(0).reason.contains(message), qPrintable(r.files.at(0).reason));
    QCOMPARE(readFile(m_root + u"a.mp3"_s), newInPlace ? fresh : old);
    // Only a.mp3 remains, with no temporary and no b.mp3.
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"a.mp3"_s});
    if (stop == int(CopyStop::LostData)) {
        QVERIFY2(r.message.contains(u"The card lost data"_s), qPrintable(r.message));
        QVERIFY2(r.files.at(0).reason.contains(u"unchanged"_s), qPrintable(r.files.at(0).reason));
    }
}

void TstCardCopy::sourceChangedAfterWritingIsCaught() {
    const QByteArray old = "old";
    QFile a(m_root + u"a.mp3"_s);
    QVERIFY(a.open(QIODevice::WriteOnly) && a.write(old) == old.size());
    a.close();
    const QString changing = source(u"a"_s, randomBytes(300000, 9));
    CopyHooks hooks;
    // The source changes after the Synced step of a.mp3, that is, after all of it was written; the
    // copy must still notice. Because the failure is per file, b.mp3 is still copied.
    hooks.step = [&](CopyStep s, const QString& name) {
        if (s != CopyStep::Synced || name != u"a.mp3"_s)
            return;
        // Another program saves the file after every byte of it was written to the card.
        QFile f(changing);
        // One byte at offset 1000 is overwritten in place, so the source keeps its size.
        QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(1000) && f.write("X") == 1);
    };
    const CopyResult r =
        copyToCard(m_root, {{changing, u"a.mp3"_s, true}, {source(u"b"_s, "b"), u"b.mp3"_s}}, hooks);
    QCOMPARE(r.stop, CopyStop::None);
    QCOMPARE(r.files.size(), 2);
    QVERIFY(!r.files.at(0).ok);
    QCOMPARE(r.files.at(0).reason, u"%1 changed while it was copied."_s.arg(changing));
    QVERIFY(r.files.at(1).ok);
    QCOMPARE(readFile(m_root + u"a.mp3"_s), old);
    QCOMPARE(hiddenEntries(m_root), QStringList());
}

void TstCardCopy::refusesWhatIsNotAFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO without a writer") << u"fifo"_s;
    QTest::newRow("folder") << u"folder"_s;
    QTest::newRow("device") << u"device"_s;
}

void TstCardCopy::refusesWhatIsNotAFile() {
    QFETCH(QString, kind);
    // A FIFO with no writer, a folder, or /dev/zero; each must be refused before any bytes are
    // read from it.
    QString path = m_dir->filePath(u"music/odd"_s);
    if (kind == u"fifo"_s)
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    else if (kind == u"folder"_s)
        QVERIFY(QDir().mkpath(path));
    else
        path = u"/dev/zero"_s; // would never end
    // Refusing a source is a per-file failure: the stop stays None and b.mp3 is copied.
    const CopyResult r = copyToCard(m_root, {{path, u"a.mp3"_s}, {source(u"b"_s, "b"), u"b.mp3"_s}});
    QCOMPARE(r.stop, CopyStop::None);
    QCOMPARE(r.files.size(), 2);
    QVERIFY(!r.files.at(0).ok);
    QCOMPARE(r.files.at(0).reason, u"%1 is not a regular file."_s.arg(path));
    QVERIFY(r.files.at(1).ok);
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"b.mp3"_s});
}

void TstCardCopy::neverOverwritesWithoutReplace() {
    QFile old(m_root + u"Keep.mp3"_s);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    // With no replace flag, the existing Keep.mp3 must win; the reason mentions "meanwhile".
    const CopyResult r = copyToCard(m_root, {{source(u"k"_s, "new"), u"Keep.mp3"_s}});
    QCOMPARE(r.stop, CopyStop::None);
    QVERIFY(!r.files.at(0).ok);
    QVERIFY2(r.files.at(0).reason.contains(u"meanwhile"_s), qPrintable(r.files.at(0).reason));
    QCOMPARE(readFile(m_root + u"Keep.mp3"_s), QByteArray("old"));
    QCOMPARE(hiddenEntries(m_root), QStringList());
}

// Each target must fail alone, including the empty name and a dot name that would look like a
// temporary.
void TstCardCopy::refusesNamesOutsideTheRoot_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("parent") << u"../x.mp3"_s;
    QTest::newRow("folder") << u"music/x.mp3"_s;
    QTest::newRow("absolute") << u"/tmp/x.mp3"_s;
    QTest::newRow("hidden") << u".x.mp3"_s;
    QTest::newRow("empty") << QString();
}

void TstCardCopy::refusesNamesOutsideTheRoot() {
    QFETCH(QString, target);
    const CopyResult r =
        copyToCard(m_root, {{source(u"x"_s, "bytes"), target}, {source(u"y"_s, "y"), u"y.mp3"_s}});
    QCOMPARE(r.files.size(), 2);
    QVERIFY(!r.files.at(0).ok);
    QVERIFY(r.files.at(1).ok);
    // Nothing lands where "../x.mp3" would resolve, and the music folder still holds only the two
    // sources.
    QVERIFY(!QFile::exists(m_dir->filePath(u"x.mp3"_s)));
    QCOMPARE(QDir(m_dir->filePath(u"music"_s)).entryList(QDir::Files), (QStringList{u"x"_s, u"y"_s}));
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"y.mp3"_s});
}

// The source does not exist; only its own job fails, and the stop stays None.
void TstCardCopy::unreadableSourceFailsAlone() {
    const CopyResult r = copyToCard(
        m_root, {{m_dir->filePath(u"music/none"_s), u"a.mp3"_s}, {source(u"b"_s, "b"), u"b.mp3"_s}});
    QCOMPARE(r.stop, CopyStop::None);
    QVERIFY(!r.files.at(0).ok);
    QVERIFY(r.files.at(0).reason.contains(u"cannot be read"_s));
    QVERIFY(r.files.at(1).ok);
    QVERIFY(!QFile::exists(m_root + u"a.mp3"_s));
}

void TstCardCopy::cancelLeavesNothingBehind() {
    std::atomic_bool cancel{false};
    CopyHooks hooks;
    hooks.cancel = &cancel;
    int chunks = 0;
    // Cancelling at the second chunk of the 3 MiB b.mp3 leaves a.mp3 done; b's partial temporary
    // is removed, and c.mp3 is never started.
    hooks.step = [&](CopyStep s, const QString& name) {
        if (s == CopyStep::Chunk && name == u"b.mp3"_s && ++chunks == 2)
            cancel = true;
    };
    const CopyResult r = copyToCard(m_root,
                                    {{source(u"a"_s, "a"), u"a.mp3"_s},
                                     {source(u"b"_s, randomBytes(3 << 20, 2)), u"b.mp3"_s},
                                     {source(u"c"_s, "c"), u"c.mp3"_s}},
                                    hooks);
    QCOMPARE(r.stop, CopyStop::Cancelled);
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"a.mp3"_s});
    QVERIFY(r.message.contains(u"cancelled"_s));
}

void TstCardCopy::staleTemporariesGoButHeldOnesStay() {
    // Both use the temporary prefix; they differ only in the flock held on the second.
    const QString stale = m_root + QLatin1String(kTemporaryPrefix) + u"1-1.tmp"_s;
    const QString held = m_root + QLatin1String(kTemporaryPrefix) + u"2-1.tmp"_s;
    QVERIFY(QFile(stale).open(QIODevice::WriteOnly));
    QVERIFY(QFile(held).open(QIODevice::WriteOnly));
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY);
    // A locked temporary is skipped, so staleRemoved is 1. After the lock is released,
    // removeStaleTemporaries takes the held one too.
    QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX) == 0); // another copy still writing it
    const CopyResult r = copyToCard(m_root, {{source(u"a"_s, "a"), u"a.mp3"_s}});
    QVERIFY(r.ok());
    QCOMPARE(r.staleRemoved, 1);
    QVERIFY(!QFile::exists(stale));
    QVERIFY(QFile::exists(held));
    ::close(fd);
    QCOMPARE(removeStaleTemporaries(m_root), 1);
    QCOMPARE(hiddenEntries(m_root), QStringList());
}

// The entries of a folder whose names fold to the same as name, as on a FAT card.
static QStringList sameNameFolded(const QString& root, const QString& name) {
    QStringList found;
    for (const QString& entry : QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.toCaseFolded() == name.toCaseFolded())
            found << entry;
    return found;
}

void TstCardCopy::killedAtEveryStep() {
    // a.mp3 and SONG.mp3 are on the card and get replaced, the second by Song.mp3.
    const QByteArray oldA = "old version of a";
    const QByteArray oldSong = "old song in capitals";
    const QList<QByteArray> fresh{randomBytes(1536 * 1024, 3), QByteArray(), "third", "new song"};
    const QStringList targets{u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s, u"Song.mp3"_s};
    QStringList args;
    args << m_root;
    for (int i = 0; i < 3; ++i)
        args << source(targets[i], fresh[i]) << targets[i];
    // The helper splits on '|': the job writes Song.mp3 and replaces SONG.mp3.
    args << source(u"song"_s, fresh[3]) << u"Song.mp3|SONG.mp3"_s;
    // Wipes the root and writes the two old files again; returns false if a write falls short.
    auto prepare = [&] {
        QDir(m_root).removeRecursively();
        QDir().mkpath(m_root);
        for (const auto& [name, bytes] : {std::pair{u"a.mp3"_s, oldA}, std::pair{u"SONG.mp3"_s, oldSong}}) {
            QFile f(m_root + name);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                return false;
        }
        return true;
    };

    // A first run that is never killed counts the steps.
    int steps = 0;
    {
        QVERIFY(prepare());
        Helper h;
        h.start(args);
        QVERIFY(!h.readUntilStep(-1));
        // The helper prints stop, files ok, then stale temporaries removed: no stop, all 4 files
        // ok, none removed.
        QCOMPARE(h.done, u"done 0 4 0"_s);
        steps = int(h.steps.size());
        QCOMPARE(steps, 24); // a: 2 chunks, b: none, c and Song: 1; plus five steps each
        QCOMPARE(sameNameFolded(m_root, u"song.mp3"_s), QStringList{u"Song.mp3"_s});
    }
    int leftBehind = 0;
    // Before each earlier step, a newline lets the stepwise helper go on. After step k, none is
    // sent, so the helper waits on stdin and the kill lands exactly there.
    for (int k = 1; k <= steps; ++k) {
        QVERIFY(prepare());
        Helper h;
        h.start(QStringList{u"--stepwise"_s} + args);
        for (int i = 1; i < k; ++i) {
            QVERIFY(h.readUntilStep(i));
            h.process.write("\n");
        }
        QVERIFY(h.readUntilStep(k));
        const QString where = u"killed at step %1 (%2)"_s.arg(k).arg(h.steps.constLast());
        h.killNow();
        for (int i = 0; i < 3; ++i) {
            const QByteArray now = readFile(m_root + targets[i]);
            // a.mp3 may be old or new; b.mp3 and c.mp3, which had no old file, may be absent or
            // new, never partial.
            const bool allowed = now == fresh[i] || (i == 0 ? now == oldA : now == "<missing>");
            QVERIFY2(allowed, qPrintable(where + u": "_s + targets[i] + u" is half written or gone"_s));
        }
        // The song is there under one spelling or both, each whole, never under neither.
        const QStringList songs = sameNameFolded(m_root, u"song.mp3"_s);
        QVERIFY2(!songs.isEmpty(), qPrintable(where + u": the song is gone"_s));
        for (const QString& song : songs) {
            const QByteArray now = readFile(m_root + song);
            QVERIFY2(now == oldSong || now == fresh[3],
                     qPrintable(where + u": "_s + song + u" is half written"_s));
        }
        // The next copy clears what the killed one left and finishes the job.
        Helper again;
        // The follow-up run is not stepwise and must finish all four jobs, whatever stale
        // temporaries it removes first.
        again.start(args);
        QVERIFY(!again.readUntilStep(-1));
        QVERIFY2(again.done.startsWith(u"done 0 4 "_s), qPrintable(where + u": "_s + again.done));
        // The last number of "done" counts stale temporaries removed, so a trailing " 1" marks a
        // kill that left one behind.
        leftBehind += again.done.endsWith(u" 1"_s) ? 1 : 0;
        QCOMPARE(hiddenEntries(m_root), QStringList());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(readFile(m_root + targets[i]), fresh[i]);
        QCOMPARE(sameNameFolded(m_root, u"song.mp3"_s), QStringList{u"Song.mp3"_s});
    }
    QVERIFY(leftBehind > 0); // some kills did leave a temporary for the next copy to clear
}

void TstCardCopy::killedAtRandomMoments() {
    // The seed differs on each run and appears in failure messages, so a failing round can be
    // traced to it.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    QStringList args{m_root};
    QList<QByteArray> fresh;
    for (int i = 0; i < 4; ++i) {
        // Sources of 600, 1200, 1800 and 2400 KiB.
        fresh << randomBytes(600 * 1024 * (i + 1), 10 + i);
        args << source(u"s%1"_s.arg(i), fresh.back()) << u"t%1.mp3"_s.arg(i);
    }
    for (int round = 0; round < 6; ++round) {
        // k is in 1..25.
        const int k = int(random.bounded(1, 26));
        Helper h;
        h.start(args);
        // Without --stepwise the helper keeps copying until the kill arrives. The result is
        // ignored because the helper may finish first. The rounds share one card, and every helper
        // job replaces its target.
        h.readUntilStep(k); // the helper runs on while the kill travels
        h.killNow();
        for (int i = 0; i < 4; ++i) {
            const QByteArray now = readFile(m_root + u"t%1.mp3"_s.arg(i));
            QVERIFY2(now == fresh[i] || now == "<missing>",
                     qPrintable(u"seed %1, step %2: t%3.mp3 is half written"_s.arg(seed).arg(k).arg(i)));
        }
    }
    Helper last;
    last.start(args);
    QVERIFY(!last.readUntilStep(-1));
    QVERIFY2(last.done.startsWith(u"done 0 4 "_s), qPrintable(last.done));
    QCOMPARE(hiddenEntries(m_root), QStringList());
}

void TstCardCopy::fullCardStopsCleanly() {
    Helper h;
    // The helper limits file size to 1 MiB. a.mp3 (100000 bytes) fits, b.mp3 (3 MiB) hits the
    // limit and stops the copy as CardFull, and c.mp3 is never tried.
    h.start({u"--fsize"_s, QString::number(1 << 20), m_root, source(u"a"_s, randomBytes(100000, 4)),
             u"a.mp3"_s, source(u"b"_s, randomBytes(3 << 20, 5)), u"b.mp3"_s, source(u"c"_s, "c"),
             u"c.mp3"_s});
    QVERIFY(!h.readUntilStep(-1));
    QCOMPARE(h.done, u"done %1 1 0"_s.arg(int(CopyStop::CardFull)));
    QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"a.mp3"_s});
}

void TstCardCopy::threadedCopySignals() {
    CardCopy copy;
    QSignalSpy started(&copy, &CardCopy::fileStarted);
    QSignalSpy progress(&copy, &CardCopy::progress);
    QSignalSpy finished(&copy, &CardCopy::finished);
    const QByteArray big = randomBytes(1 << 20, 6);
    QVERIFY(copy.start(m_root, {{source(u"a"_s, big), u"a.mp3"_s}, {source(u"b"_s, "b"), u"b.mp3"_s}}));
    // A second start while the first copy is running is refused.
    QVERIFY(!copy.start(m_root, {}));
    // QTRY_COMPARE runs the event loop until the finished signal arrives.
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!copy.isRunning());
    QVERIFY2(copy.result().ok(), qPrintable(copy.result().message));
    QCOMPARE(started.size(), 2);
    // Argument 2 of fileStarted is the target name; the last progress value is 1 MiB + 1, the
    // bytes of both sources.
    QCOMPARE(started.at(1).at(2).toString(), u"b.mp3"_s);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.constLast().at(1).toLongLong(), big.size() + 1);
    QCOMPARE(readFile(m_root + u"a.mp3"_s), big);
}

// A levelled copy (the gain changed on the way) replacing a file: killed or cancelled at each of
// its steps, the card holds the old file or the whole levelled one, never a half file, and the
// source is never touched.
void TstCardCopy::levelledCopyKilledOrCancelledAtEveryStep() {
    QFile tone(QStringLiteral(VELTRIO_SOURCE_DIR "/tests/preview/fixtures/tone.mp3"));
    QVERIFY(tone.open(QIODevice::ReadOnly));
    QByteArray original = tone.readAll();
    // The tone is doubled until it passes 1.5 MiB.
    while (original.size() < 1536 * 1024) // more than one chunk
        original += original;
    QByteArray levelled = original;
    // The expected result uses the same gain of -2 that the helper applies.
    QVERIFY(media::changeGain(levelled, -2).ok);
    QVERIFY(levelled != original);
    const QByteArray old = "the old track";
    const QString song = source(u"song.mp3"_s, original);
    const auto prepare = [&] {
        QDir(m_root).removeRecursively();
        QDir().mkpath(m_root);
        QFile f(m_root + u"Song.mp3"_s);
        return f.open(QIODevice::WriteOnly) && f.write(old) == old.size();
    };
    const QStringList args{u"--gain"_s, u"-2"_s, m_root, song, u"Song.mp3"_s};

    int steps = 0;
    {
        QVERIFY(prepare());
        Helper h;
        h.start(args);
        QVERIFY(!h.readUntilStep(-1));
        QCOMPARE(h.done, u"done 0 1 0"_s);
        steps = int(h.steps.size());
        QCOMPARE(steps, 7); // two chunks, plus five steps
        QCOMPARE(readFile(m_root + u"Song.mp3"_s), levelled);
    }
    for (int k = 1; k <= steps; ++k) {
        QVERIFY(prepare());
        Helper h;
        h.start(QStringList{u"--stepwise"_s} + args);
        for (int i = 1; i < k; ++i) {
            QVERIFY(h.readUntilStep(i));
            h.process.write("\n");
        }
        QVERIFY(h.readUntilStep(k));
        const QString where = u"killed at step %1 (%2)"_s.arg(k).arg(h.steps.constLast());
        h.killNow();
        const QByteArray now = readFile(m_root + u"Song.mp3"_s);
        QVERIFY2(now == old || now == levelled, qPrintable(where));
        // The source must be left untouched, even by a killed run.
        QCOMPARE(readFile(song), original);
        // What the killed copy left, the next one clears.
        removeStaleTemporaries(m_root);
        QCOMPARE(hiddenEntries(m_root), QStringList());
    }
    for (int k = 1; k <= steps; ++k) {
        QVERIFY(prepare());
        std::atomic_bool cancel{false};
        int seen = 0;
        CopyHooks hooks;
        hooks.cancel = &cancel;
        // cancel becomes true at the k-th step and stays true from then on.
        hooks.step = [&](CopyStep, const QString&) { cancel = ++seen >= k; };
        CopyJob job{song, u"Song.mp3"_s, true};
        job.transform = [](QByteArray& bytes) { return media::changeGain(bytes, -2).reason; };
        const CopyResult r = copyToCard(m_root, {job}, hooks);
        const QByteArray now = readFile(m_root + u"Song.mp3"_s);
        // Cancelled before the copy was verified: the old file; after it, the levelled one.
        const bool done = k >= steps - 1;
        QCOMPARE(now, done ? levelled : old);
        QCOMPARE(r.ok(), done);
        QCOMPARE(hiddenEntries(m_root), QStringList());
        QCOMPARE(readFile(song), original);
    }
    // A file the change refuses fails alone, with the reason, and nothing is written.
    QVERIFY(prepare());
    // changeGain refuses bytes that contain no frames, so this job fails with that reason, while
    // Plain.mp3, which has no transform, is copied.
    CopyJob refused{source(u"notes.mp3"_s, "no frames at all"), u"Notes.mp3"_s};
    refused.transform = [](QByteArray& bytes) { return media::changeGain(bytes, 1).reason; };
    const CopyResult r = copyToCard(m_root, {refused, {song, u"Plain.mp3"_s}});
    QVERIFY(!r.files.at(0).ok);
    QVERIFY2(r.files.at(0).reason.contains(u"No MPEG audio"_s), qPrintable(r.files.at(0).reason));
    QVERIFY(r.files.at(1).ok);
    QVERIFY(!QFile::exists(m_root + u"Notes.mp3"_s));
    QCOMPARE(hiddenEntries(m_root), QStringList());
}

QTEST_GUILESS_MAIN(TstCardCopy)
#include "tst_card_copy.moc"
