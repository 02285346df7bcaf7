// Failures of the system calls that finish a write or list a folder, made to happen on purpose.
#include "card/card_files.h"
#include "card/file_calls.h"
#include "tests/support/temp_card.h"

#include <QDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace card;

namespace {

QStringList sortedEntries(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

int g_letThrough = 0; // calls that still succeed
int g_failing = 0;    // calls that fail after them

bool failsNow() {
    if (g_letThrough > 0) {
        --g_letThrough;
        return false;
    }
    if (g_failing > 0) {
        --g_failing;
        errno = EIO;
        return true;
    }
    return false;
}
int failingFsync(int fd) {
    return failsNow() ? -1 : ::fsync(fd);
}
int failingRename(const char* from, const char* to) {
    return failsNow() ? -1 : ::rename(from, to);
}
dirent* failingReaddir(DIR* dir) {
    return failsNow() ? nullptr : ::readdir(dir);
}

// For one test: after letThrough calls of the named kind, the next `failing` ones fail with EIO.
class FailingCalls {
public:
    FailingCalls(const QString& call, int letThrough, int failing = 1) {
        g_letThrough = letThrough;
        g_failing = failing;
        if (call == "fsync"_L1)
            fileCalls().fsync = failingFsync;
        else if (call == "rename"_L1)
            fileCalls().rename = failingRename;
        else
            fileCalls().readdir = failingReaddir;
    }
    ~FailingCalls() { fileCalls() = m_saved; }

private:
    FileCalls m_saved = fileCalls();
};

} // namespace

class TstCardWrites : public QObject {
    Q_OBJECT
private slots:
    void oneFileKeepsOldBytes_data();
    void oneFileKeepsOldBytes();
    void playlistAndNameFileTogether_data();
    void playlistAndNameFileTogether();
    void nameFileFolderChangesNothing();
    void listingKeepsNamesReadBeforeFailure();
    void interruptedPairFinishedOnTheNextRun_data();
    void interruptedPairFinishedOnTheNextRun();
    void halvesOfAWriteUnderWayStay();
};

void TstCardWrites::oneFileKeepsOldBytes_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("fsync, file replaced") << u"fsync"_s << true;
    QTest::newRow("rename, file replaced") << u"rename"_s << true;
    QTest::newRow("fsync, new file") << u"fsync"_s << false;
    QTest::newRow("rename, new file") << u"rename"_s << false;
}

// The bytes are all written; only making them durable or putting them in place fails.
void TstCardWrites::oneFileKeepsOldBytes() {
    QFETCH(QString, call);
    QFETCH(bool, oldFile);
    TempCard card;
    QVERIFY(card.mkdir(u"Programs"_s));
    if (oldFile)
        QVERIFY(card.write(u"Programs/RootDir.txt"_s, "old"));
    CardStatus error;
    {
        FailingCalls failing(call, 0);
        error = writeCardFile(card.root(), u"Programs/RootDir.txt"_s, "new bytes");
    }
    QVERIFY(error.has_value());
    QCOMPARE(error->path, card.path(u"Programs/RootDir.txt"_s));
    QCOMPARE(error->reason, qt_error_string(EIO));
    QCOMPARE(sortedEntries(card.path(u"Programs"_s)),
             oldFile ? QStringList{u"RootDir.txt"_s} : QStringList());
    if (oldFile)
        QCOMPARE(card.read(u"Programs/RootDir.txt"_s), QByteArray("old"));
}

void TstCardWrites::playlistAndNameFileTogether_data() {
    QTest::addColumn<bool>("oldFiles");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("letThrough");
    QTest::addColumn<int>("failing");
    QTest::addColumn<QString>("failedFile");
    QTest::addColumn<bool>("nameChanged");
    // fsync: playlist file, name file, copy of the old name file. rename: the playlist half made
    // ready, the name file, the playlist file, the old name file put back. The playlist file goes in
    // last: the device reads it, so its rename is the moment the playlist changes.
    QTest::newRow("playlist file not synced") << true << u"fsync"_s << 0 << 1 << u"Program3.txt"_s << false;
    QTest::newRow("name file not synced") << true << u"fsync"_s << 1 << 1 << u"Program3.adv"_s << false;
    QTest::newRow("old name file not kept aside")
        << true << u"fsync"_s << 2 << 1 << u"Program3.adv"_s << false;
    QTest::newRow("playlist half not made ready")
        << true << u"rename"_s << 0 << 1 << u"Program3.txt"_s << false;
    QTest::newRow("name file not placed") << true << u"rename"_s << 1 << 1 << u"Program3.adv"_s << false;
    QTest::newRow("playlist file not placed: old name back")
        << true << u"rename"_s << 2 << 1 << u"Program3.txt"_s << false;
    QTest::newRow("playlist file not placed: new name removed")
        << false << u"rename"_s << 2 << 1 << u"Program3.txt"_s << false;
    QTest::newRow("old name cannot be put back")
        << true << u"rename"_s << 2 << 2 << u"Program3.txt"_s << true;
}

void TstCardWrites::playlistAndNameFileTogether() {
    QFETCH(bool, oldFiles);
    QFETCH(QString, call);
    QFETCH(int, letThrough);
    QFETCH(int, failing);
    QFETCH(QString, failedFile);
    QFETCH(bool, nameChanged);
    TempCard card;
    QVERIFY(card.mkdir(u"Programs"_s));
    const QByteArray oldList = "old.mp3 V7\r\nend\r\n";
    if (oldFiles) {
        QVERIFY(card.write(u"Programs/Program3.txt"_s, oldList));
        QVERIFY(card.write(u"Programs/Program3.adv"_s, "Old\n\r\r\n"));
    }
    CardStatus error;
    {
        FailingCalls failingCalls(call, letThrough, failing);
        error = writePlaylist(card.root(), u"3"_s, {u"new.mp3 V7"_s}, u"New"_s);
    }
    QVERIFY(error.has_value());
    QCOMPARE(error->path, card.path(u"Programs/"_s + failedFile));
    const QString outcome = nameChanged ? u"Program3.adv was changed; Program3.txt was left as it was."_s
                                        : u"Program3.txt and Program3.adv were left as they were."_s;
    QCOMPARE(error->reason, qt_error_string(EIO) + u'\n' + outcome);
    if (!oldFiles) {
        QCOMPARE(sortedEntries(card.path(u"Programs"_s)), QStringList());
        return;
    }
    QCOMPARE(sortedEntries(card.path(u"Programs"_s)), (QStringList{u"Program3.adv"_s, u"Program3.txt"_s}));
    QCOMPARE(card.read(u"Programs/Program3.adv"_s),
             nameChanged ? nameFileBytes(u"New"_s) : QByteArray("Old\n\r\r\n"));
    QCOMPARE(card.read(u"Programs/Program3.txt"_s), oldList);
}

// A folder where the name file belongs: the playlist file is not replaced either.
void TstCardWrites::nameFileFolderChangesNothing() {
    TempCard card;
    const QByteArray oldList = "old.mp3 V7\r\nend\r\n";
    QVERIFY(card.write(u"Programs/Program3.txt"_s, oldList));
    QVERIFY(card.mkdir(u"Programs/Program3.adv"_s));
    const auto error = writePlaylist(card.root(), u"3"_s, {u"new.mp3 V7"_s}, u"New"_s);
    QVERIFY(error.has_value());
    QCOMPARE(error->path, card.path(u"Programs/Program3.adv"_s));
    QVERIFY(error->reason.endsWith(u"\nProgram3.txt and Program3.adv were left as they were."_s));
    QCOMPARE(card.read(u"Programs/Program3.txt"_s), oldList);
    QCOMPARE(sortedEntries(card.path(u"Programs"_s)), (QStringList{u"Program3.adv"_s, u"Program3.txt"_s}));
}

void TstCardWrites::listingKeepsNamesReadBeforeFailure() {
    TempCard card;
    const QStringList all{u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s, u"d.mp3"_s, u"e.mp3"_s};
    for (const QString& name : all)
        QVERIFY(card.write(name, "music"));
    CardResult<QStringList> listed;
    {
        // "." and ".." may come among the first entries; at least two names are read.
        FailingCalls failing(u"readdir"_s, 4);
        listed = listLibrary(card.root());
    }
    QVERIFY(!listed.ok());
    QCOMPARE(listed.error->path, card.root());
    QCOMPARE(listed.error->reason, qt_error_string(EIO));
    QVERIFY2(listed.value.size() >= 2 && listed.value.size() < all.size(),
             qPrintable(listed.value.join(u' ')));
    for (const QString& name : listed.value)
        QVERIFY(all.contains(name));
}

// What a write killed at each point leaves in Programs beside the old pair, and what the next run
// makes of it: a playlist half alone follows its name file; anything else goes.
void TstCardWrites::interruptedPairFinishedOnTheNextRun_data() {
    // The halves left behind: "list~" (being written), "list" (ready), "name".
    QTest::addColumn<QStringList>("halves");
    QTest::addColumn<bool>("nameInPlace"); // the new name file was renamed into place
    QTest::addColumn<bool>("becomesNew");
    QTest::newRow("killed writing the playlist half") << QStringList{u"list~"_s} << false << false;
    QTest::newRow("killed writing the name half") << QStringList{u"list~"_s, u"name"_s} << false << false;
    QTest::newRow("killed making the playlist half ready")
        << QStringList{u"name"_s, u"list"_s} << false << false;
    QTest::newRow("killed between the renames") << QStringList{u"list"_s} << true << true;
    QTest::newRow("nothing interrupted") << QStringList() << false << false;
}

void TstCardWrites::interruptedPairFinishedOnTheNextRun() {
    QFETCH(QStringList, halves);
    QFETCH(bool, nameInPlace);
    QFETCH(bool, becomesNew);
    TempCard card;
    const QByteArray oldList = "old.mp3 V7\r\nend\r\n", oldName = "Old\n\r\r\n";
    const QByteArray newList = listFileBytes({u"new.mp3 V7"_s}), newName = nameFileBytes(u"New"_s);
    QVERIFY(card.write(u"Programs/Program3.txt"_s, oldList));
    QVERIFY(card.write(u"Programs/Program3.adv"_s, nameInPlace ? newName : oldName));
    QVERIFY(card.write(u"Programs/RootDir.txt"_s, "root"));
    // Another playlist's pair, whole, and a stray file of another writer: neither is touched.
    QVERIFY(card.write(u"Programs/Program4.txt"_s, oldList));
    QVERIFY(card.write(u"Programs/.saving-0000abcd"_s, "x"));
    for (const QString& half : halves) {
        const bool list = half.startsWith(u"list"_s);
        // A playlist half being written, or a name half, is partial.
        QVERIFY(card.write(list ? u"Programs/.pair-5eed-Program3.txt"_s + half.mid(4)
                                : u"Programs/.pair-5eed-Program3.adv"_s,
                           list ? newList.left(half == u"list"_s ? newList.size() : 20) : newName.left(3)));
    }
    QCOMPARE(finishInterruptedPlaylists(card.root()), std::nullopt);
    QCOMPARE(sortedEntries(card.path(u"Programs"_s)),
             (QStringList{u".saving-0000abcd"_s, u"Program3.adv"_s, u"Program3.txt"_s, u"Program4.txt"_s,
                          u"RootDir.txt"_s}));
    QCOMPARE(card.read(u"Programs/Program3.txt"_s), becomesNew ? newList : oldList);
    QCOMPARE(card.read(u"Programs/Program3.adv"_s), becomesNew ? newName : oldName);
    QCOMPARE(card.read(u"Programs/Program4.txt"_s), oldList);
    // The next Save goes through it as well.
    QCOMPARE(writePlaylist(card.root(), u"3"_s, {u"next.mp3 V7"_s}, u"Next"_s), std::nullopt);
    QCOMPARE(card.read(u"Programs/Program3.adv"_s), nameFileBytes(u"Next"_s));
}

// Another program writing a playlist on the same card holds the Programs folder: its halves are
// not an interrupted write, and the clean-up leaves them until it is done.
void TstCardWrites::halvesOfAWriteUnderWayStay() {
    TempCard card;
    QVERIFY(card.write(u"Programs/Program3.txt"_s, "old"));
    QVERIFY(card.write(u"Programs/.pair-77-Program3.txt"_s, "new"));
    const int held = ::open(QFile::encodeName(card.path(u"Programs"_s)).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
    QCOMPARE(finishInterruptedPlaylists(card.root()), std::nullopt);
    QCOMPARE(card.read(u"Programs/.pair-77-Program3.txt"_s), QByteArray("new"));
    QCOMPARE(card.read(u"Programs/Program3.txt"_s), QByteArray("old"));
    ::close(held);
    QCOMPARE(finishInterruptedPlaylists(card.root()), std::nullopt);
    QCOMPARE(card.read(u"Programs/Program3.txt"_s), QByteArray("new"));
}

QTEST_GUILESS_MAIN(TstCardWrites)
#include "tst_card_writes.moc"
