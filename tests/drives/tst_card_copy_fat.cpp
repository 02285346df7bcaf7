// The copy onto a real FAT card mounted read-write through fusefat, where one file answers to
// every spelling of its name; a full card; and sources on a FUSE mount that stops answering.

#include "drives/card_copy.h"
#include "drives/mount_watcher.h"

#include "tests/support/fat_image.h"
#include "tests/support/service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <thread>

using namespace Qt::StringLiterals;
using namespace drives;

namespace {

QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char& c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The names in a folder that fold like name, as FAT compares them.
QStringList sameNameFolded(const QString& root, const QString& name) {
    QStringList found;
    for (const QString& entry : QDir(root).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.toCaseFolded() == name.toCaseFolded())
            found << entry;
    return found;
}

// The image itself, read with mtools once fusefat let go of it: the root's file names.
QStringList imageRoot(const FatImage& fat) {
    QString out;
    if (!runTool(u"mdir"_s, {u"-b"_s, u"-i"_s, fat.image(), u"::"_s}, &out))
        return {u"<mdir failed: "_s + out + u'>'};
    QStringList names;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts))
        names << line.trimmed().section(u'/', -1);
    return names;
}

// A fusefat mount run in the foreground, so the test can stop and resume the file system.
class StoppableMount {
public:
    explicit StoppableMount(const FatImage& fat) : m_point(fat.mountPoint()) {
        QDir().mkpath(m_point);
        m_process.start(FatImage::tool("fusefat"), {u"-f"_s, u"-o"_s, u"ro"_s, fat.image(), m_point});
    }
    ~StoppableMount() {
        resume();
        QTest::qWaitFor([&] { return runTool(FatImage::tool("fusermount"), {u"-u"_s, m_point}); }, 5000);
        if (!m_process.waitForFinished(5000)) {
            runTool(FatImage::tool("fusermount"), {u"-u"_s, u"-z"_s, m_point});
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    bool waitMounted() {
        return QTest::qWaitFor([&] { return volumeAt(currentVolumes(), m_point).has_value(); }, 10000);
    }
    void stop() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    void resume() { ::kill(pid_t(m_process.processId()), SIGCONT); }

private:
    QString m_point;
    QProcess m_process;
};

} // namespace

class TstCardCopyFat : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void replaceInAnotherCase();
    void killedAtEveryStepOnFat();
    void fullCardIsFull();
    void stalledSourceCancelled();
    void stalledSourceClosed();

private:
    QTemporaryDir m_music;
};

void TstCardCopyFat::initTestCase() {
    if (!requireService(u"FUSE"_s, FatImage::missing().isEmpty(), FatImage::missing()))
        return;
    QVERIFY(m_music.isValid());
}

void TstCardCopyFat::replaceInAnotherCase() {
    FatImage fat;
    QString out;
    QVERIFY2(fat.create(&out), qPrintable(out));
    QVERIFY(fat.put(u"SONG Old.mp3"_s, "the old bytes"));
    QVERIFY(fat.put(u"Other.mp3"_s, "other"));
    QVERIFY2(fat.mountReadWrite(&out), qPrintable(out));
    QCOMPARE(sameNameFolded(fat.root(), u"song old.mp3"_s), QStringList{u"SONG Old.mp3"_s});

    const QByteArray fresh = randomBytes(1200 * 1024, 1);
    const QString source = m_music.filePath(u"song.mp3"_s);
    QVERIFY(writeFile(source, fresh));
    const CopyResult r = copyToCard(fat.root(), {{source, u"Song Old.mp3"_s, true, u"SONG Old.mp3"_s}});
    QVERIFY2(r.ok(), qPrintable(r.message + u' ' + (r.files.isEmpty() ? QString() : r.files[0].reason)));

    // One file under the name, the new one, on the mount and in the image.
    const QStringList songs = sameNameFolded(fat.root(), u"song old.mp3"_s);
    QCOMPARE(songs.size(), 1);
    QCOMPARE(readFile(fat.root() + songs[0]), fresh);
    QCOMPARE(readFile(fat.root() + u"Other.mp3"_s), QByteArray("other"));
    QVERIFY(fat.unmount());
    QStringList names = imageRoot(fat);
    names.removeAll(u"VELTRIO"_s); // the volume label, as mdir -b lists it
    names.sort();
    QCOMPARE(names, (QStringList{u"Other.mp3"_s, u"Song Old.mp3"_s}));
    QVERIFY2(runTool(FatImage::tool("fsck.vfat"), {u"-n"_s, fat.image()}, &out), qPrintable(out));
}

void TstCardCopyFat::killedAtEveryStepOnFat() {
    const QByteArray oldSong = "old song";
    const QByteArray oldA = "old a";
    const QByteArray freshSong = randomBytes(1100 * 1024, 2);
    const QByteArray freshA = "new a";
    const QString songSource = m_music.filePath(u"s"_s);
    const QString aSource = m_music.filePath(u"a"_s);
    QVERIFY(writeFile(songSource, freshSong) && writeFile(aSource, freshA));
    // A fresh card each time: the kernel keeps a spelling fusefat replaced for a while, so
    // recreating the old file through the mount would not work.
    auto prepare = [&](FatImage& fat) {
        QString out;
        return fat.create(&out) && fat.put(u"SONG ONE.mp3"_s, oldSong) && fat.put(u"A One.mp3"_s, oldA) &&
               fat.mountReadWrite(&out);
    };
    auto args = [&](const FatImage& fat) {
        return QStringList{fat.root(), songSource, u"Song One.mp3|SONG ONE.mp3"_s, aSource, u"A One.mp3"_s};
    };
    auto run = [&](const QStringList& arguments, int killAt) {
        QProcess p;
        p.start(QStringLiteral(COPY_HELPER), arguments);
        int steps = 0;
        while (p.waitForReadyRead(10000) || p.canReadLine()) {
            while (p.canReadLine()) {
                if (!p.readLine().startsWith("step"))
                    continue;
                if (++steps == killAt) {
                    p.kill();
                    p.waitForFinished();
                    return steps;
                }
                p.write("\n");
            }
            if (p.state() == QProcess::NotRunning)
                break;
        }
        p.waitForFinished();
        return steps;
    };
    int steps = 0;
    {
        FatImage fat;
        QVERIFY(prepare(fat));
        steps = run(args(fat), -1);
        QCOMPARE(steps, 13); // Song: 2 chunks, A: 1; plus five steps each
    }
    for (int k = 1; k <= steps; ++k) {
        const QString where = u"killed at step %1"_s.arg(k);
        FatImage fat;
        QVERIFY(prepare(fat));
        QCOMPARE(run(QStringList{u"--stepwise"_s} + args(fat), k), k);
        const QStringList songs = sameNameFolded(fat.root(), u"song one.mp3"_s);
        QVERIFY2(songs.size() == 1, qPrintable(where + u": "_s + songs.join(u", "_s)));
        const QByteArray song = readFile(fat.root() + songs[0]);
        QVERIFY2(song == oldSong || song == freshSong, qPrintable(where + u": the song is half there"_s));
        const QByteArray a = readFile(fat.root() + u"A One.mp3"_s);
        QVERIFY2(a == oldA || a == freshA, qPrintable(where + u": A is half there"_s));

        run(args(fat), -1);
        QCOMPARE(sameNameFolded(fat.root(), u"song one.mp3"_s).size(), 1);
        QCOMPARE(readFile(fat.root() + sameNameFolded(fat.root(), u"song one.mp3"_s).value(0)), freshSong);
        QCOMPARE(readFile(fat.root() + u"A One.mp3"_s), freshA);
        QVERIFY(fat.unmount());
        QString out;
        QVERIFY2(runTool(FatImage::tool("fsck.vfat"), {u"-n"_s, fat.image()}, &out), qPrintable(where + out));
    }
}

void TstCardCopyFat::fullCardIsFull() {
    FatImage fat;
    QString out;
    QVERIFY2(fat.create(&out, 512), qPrintable(out));
    QVERIFY(fat.put(u"Kept.mp3"_s, "kept"));
    QVERIFY2(fat.mountReadWrite(&out), qPrintable(out));
    const QString big = m_music.filePath(u"big"_s);
    QVERIFY(writeFile(big, randomBytes(700 * 1024, 3)));
    const QString small = m_music.filePath(u"small"_s);
    QVERIFY(writeFile(small, "small"));
    const CopyResult r = copyToCard(fat.root(), {{big, u"Big.mp3"_s}, {small, u"Small.mp3"_s}});
    QCOMPARE(r.stop, CopyStop::CardFull);
    QCOMPARE(r.files.size(), 1);
    QCOMPARE(r.files[0].reason, u"The card is full."_s);
    QVERIFY2(r.message.endsWith(u"The card is full."_s), qPrintable(r.message));
    QStringList left = QDir(fat.root()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.removeAll(u"VELTRIO"_s);
    QCOMPARE(left, QStringList{u"Kept.mp3"_s});
}

// A source on a file system that stopped answering: cancel ends the copy at once, and leaves
// nothing on the card. The reader stuck in the source finishes by itself once it answers again.
void TstCardCopyFat::stalledSourceCancelled() {
    FatImage fat;
    QString out;
    QVERIFY2(fat.create(&out), qPrintable(out));
    const QByteArray bytes = randomBytes(5 << 20, 4);
    QVERIFY(fat.put(u"Long.mp3"_s, bytes));
    StoppableMount mount(fat);
    QVERIFY(mount.waitMounted());
    QTemporaryDir card;
    QVERIFY(card.isValid());

    std::atomic_bool cancel{false};
    std::atomic_bool stopped{false};
    CopyHooks hooks;
    hooks.cancel = &cancel;
    hooks.step = [&](CopyStep s, const QString&) {
        if (s == CopyStep::Chunk && !stopped.exchange(true))
            mount.stop(); // past the first piece: the next read waits for the file system
    };
    std::atomic_bool done{false};
    CopyResult result;
    std::thread copy([&] {
        result = copyToCard(card.path(), {{fat.root() + u"Long.mp3"_s, u"Long.mp3"_s}}, hooks);
        done = true;
    });
    QTRY_VERIFY(stopped.load());
    QVERIFY(!QTest::qWaitFor([&] { return done.load(); }, 200)); // it does not end by itself
    QElapsedTimer clock;
    clock.start();
    cancel = true;
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, 1000);
    const qint64 ms = clock.elapsed();
    if (!ended)
        mount.resume(); // so the thread can be joined
    copy.join();
    QVERIFY2(ended, qPrintable(u"the copy took %1 ms to end"_s.arg(ms)));
    QCOMPARE(result.stop, CopyStop::Cancelled);
    QCOMPARE(QDir(card.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// Closing the window deletes the copy object: that ends within a second even while a source
// does not answer, even before the copy opened it.
void TstCardCopyFat::stalledSourceClosed() {
    FatImage fat;
    QString out;
    QVERIFY2(fat.create(&out), qPrintable(out));
    QVERIFY(fat.put(u"Song.mp3"_s, "bytes"));
    StoppableMount mount(fat);
    QVERIFY(mount.waitMounted());
    QTemporaryDir card;
    QVERIFY(card.isValid());
    mount.stop();

    auto copy = std::make_unique<CardCopy>();
    QVERIFY(copy->start(card.path(), {{fat.root() + u"Song.mp3"_s, u"Song.mp3"_s}}));
    QVERIFY(!QTest::qWaitFor([&] { return !copy->isRunning(); }, 200)); // it does not end by itself
    QElapsedTimer clock;
    clock.start();
    copy.reset();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(u"closing took %1 ms"_s.arg(clock.elapsed())));
    QCOMPARE(QDir(card.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

QTEST_GUILESS_MAIN(TstCardCopyFat)
#include "tst_card_copy_fat.moc"
