// Backup files: a round trip gives the card's bytes back; a hostile or damaged backup writes
// nothing anywhere; a restore stopped at any rename leaves each playlist's two files of one age.

#include "backup/backup_file.h"
#include "backup/restore.h"
#include "card/file_calls.h"
#include "cli/cli.h"
#include "tests/backup/show_card.h"
#include "tests/support/card_snapshot.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

// One entry for writeZip: its path in the archive, the bytes stored for a plain file, its
// libarchive file type, and for links the symlink target or hard-link source. Only regular entries
// that are not hard links get their bytes written; every other entry is stored with size zero.
struct Entry {
    QString name;
    QByteArray bytes;
    unsigned type = AE_IFREG;
    QString link; // symlink target, or hard link source
    bool hardLink = false;
};

// A file that cannot be opened reads as an empty array, so a missing backup compares equal to an
// empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lower-case hex SHA-256, the form the manifest's sha256 field holds.
QByteArray sha(const QByteArray& b) {
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex();
}

// A manifest naming files as given (path, bytes hashed, music flag).
QByteArray manifestFor(const QList<std::tuple<QString, QByteArray, bool>>& files, int version = 1) {
    // Each file gets its path, size, hash and music flag, all taken from the bytes passed in. A
    // row can therefore name bytes other than those stored, which is how the "wrong hash" row
    // makes the manifest disagree with its entry.
    QJsonArray list;
    for (const auto& [path, bytes, music] : files)
        list.append(QJsonObject{{u"path"_s, path},
                                {u"size"_s, double(bytes.size())},
                                {u"sha256"_s, QString::fromLatin1(sha(bytes))},
                                {u"music"_s, music}});
    // version fills formatVersion; the "newer version" row passes 2 to get a NewerVersion refusal
    // instead of Damaged.
    return QJsonDocument(QJsonObject{{u"format"_s, u"veltrio-card-backup"_s},
                                     {u"formatVersion"_s, version},
                                     {u"programVersion"_s, u"9.0.0"_s},
                                     {u"files"_s, list}})
        .toJson();
}

// Sets the Unix mode in the central directory (external attributes) of entries meant as devices.
bool markDevices(const QString& path, const QList<Entry>& entries) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray zip = f.readAll();
    // Walks each central directory header (signature PK 1 2). Per the zip format, the name length
    // is the little-endian 16-bit field at offset 28, and the name starts at offset 46.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
        const auto u16 = [&](qsizetype o) { return quint8(zip[at + o]) | quint8(zip[at + o + 1]) << 8; };
        const QString name = QString::fromUtf8(zip.mid(at + 46, u16(28)));
        for (const Entry& e : entries)
            if (e.name == name && e.type == AE_IFCHR) {
                // The Unix mode goes in the high 16 bits of the external attributes at offset 38,
                // written low byte first. So at + 40 gets the mode's low byte and at + 41 its high
                // byte, which carries the character-device type bits.
                const quint32 attributes = quint32(AE_IFCHR | 0644) << 16;
                for (int i = 0; i < 4; ++i)
                    zip[at + 38 + i] = char(attributes >> (8 * i));
            }
    }
    // The buffer keeps its length, so writing it back from offset 0 replaces the file byte for
    // byte.
    return f.seek(0) && f.write(zip) == zip.size();
}

// Builds the archive with libarchive's zip writer, then patches the device modes into the finished
// file. Returns false if any step fails, yet still closes and frees the writer.
bool writeZip(const QString& path, const QList<Entry>& entries) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // If the open fails, ok stays false and every later header and data write is skipped by the ok
    // && short-circuit.
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.toUtf8().constData());
        // Zip writers refuse devices: one is written as a file and its mode changed afterwards.
        archive_entry_set_filetype(entry, e.type == AE_IFCHR ? AE_IFREG : e.type);
        archive_entry_set_perm(entry, 0644);
        if (e.hardLink)
            archive_entry_set_hardlink(entry, e.link.toUtf8().constData());
        else if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.link.toUtf8().constData());
        // Links and devices carry no data, so their declared size is zero; a plain file declares
        // the exact byte count that archive_write_data must then accept.
        archive_entry_set_size(entry, e.type == AE_IFREG && !e.hardLink ? e.bytes.size() : 0);
        ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
        if (e.type == AE_IFREG && !e.hardLink)
            ok = ok && archive_write_data(a, e.bytes.constData(), size_t(e.bytes.size())) == e.bytes.size();
        archive_entry_free(entry);
    }
    // The close runs before ok is tested, so the archive is finished even after an earlier
    // failure.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    // Devices can be patched only once the archive is closed and its central directory is on disk.
    return ok && markDevices(path, entries);
}

// Holds what one CLI call gave: its exit code (-1 until run) and the text written to its standard
// and error streams.
struct CliRun {
    int code = -1;
    QString out, err;
};

CliRun runCli(const QStringList& arguments) {
    CliRun run;
    QTextStream out(&run.out), err(&run.err);
    // A program name is put in front as argument zero. An empty optional from cli::run becomes -1,
    // which matches none of the expected codes 0, 1 or 2.
    run.code = cli::run(QStringList{u"veltrio-setup"_s} + arguments, cli::commands(), out, err).value_or(-1);
    return run;
}

// The rename of the card's writers fails at its nth call from now on (once); 0: never.
int renamesLeft = 0;
// With renamesLeft = 3, calls one and two rename normally and call three drops the count to 0 and
// fails. Every later call renames, because the count stays at 0.
int failingRename(const char* from, const char* to) {
    if (renamesLeft > 0 && --renamesLeft == 0) {
        // The failure reports EIO through errno, as a real failed rename would.
        errno = EIO;
        return -1;
    }
    return ::rename(from, to);
}

} // namespace

// Runs backup, verify, read, plan, apply and the command line against temporary cards. Checks
// compare whole card snapshots so that no unexpected write goes unseen.
class TstBackupFile : public QObject {
    Q_OBJECT
private slots:
    // In test mode, writable standard locations point to test folders, so nothing the code under
    // test writes there lands in the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Puts the real rename back after every test, so a failingRename left installed by a failed
    // check cannot reach the next test.
    void cleanup() { card::fileCalls().rename = ::rename; }

    void roundTrip_data();
    void roundTrip();
    void restoreOntoANewCard();
    void identicalLeavesMusicAloneWithoutMusicInTheBackup();
    void hostileArchive_data();
    void hostileArchive();
    void failedBackupKeepsTheOldFile();
    void damageAfterWritingIsCaught_data();
    void damageAfterWritingIsCaught();
    void interruptedRestoreKeepsPlaylistsWhole();
    void cliExitCodes();
};

// Rows choose whether the backup holds music and whether the restore runs with --identical.
void TstBackupFile::roundTrip_data() {
    QTest::addColumn<bool>("withMusic");
    QTest::addColumn<bool>("identical");
    QTest::newRow("text only") << false << false;
    QTest::newRow("with music") << true << false;
    QTest::newRow("with music, identical") << true << true;
}

void TstBackupFile::roundTrip() {
    QFETCH(bool, withMusic);
    QFETCH(bool, identical);
    TempCard card;
    writeShow(card);
    const Snapshot before = snapshot(card.root());
    QTemporaryDir out;
    const QString file = out.filePath(u"show.zip"_s);
    QStringList args{u"--backup"_s, card.root(), file};
    if (withMusic)
        args << u"--with-music"_s;
    const CliRun made = runCli(args);
    QCOMPARE(made.code, 0);

    // A night of changes by someone else.
    card.write(u"Programs/Program3.txt"_s, card::listFileBytes({u"Wind.mp3 V1"_s}));
    // A name file and a settings file deleted after the backup must both come back from it.
    QVERIFY(QFile::remove(card.path(u"Programs/Program0.adv"_s)));
    QVERIFY(QFile::remove(card.path(u"Thunder.adv"_s)));
    // Playlist 5 did not exist at backup time, so every row's restore must remove it and report
    // that it did.
    card.write(u"Programs/Program5.txt"_s, card::listFileBytes({u"Rain.mp3 V7"_s}));
    // Changed and deleted music is put back only when the backup holds music.
    card.write(u"Thunder.mp3"_s, QByteArray(5000, 'x'));
    QVERIFY(QFile::remove(card.path(u"Wind.mp3"_s)));
    // Extra.mp3 is unknown to the backup, so only --identical removes it.
    card.write(u"Extra.mp3"_s, "extra");

    args = QStringList{u"--restore"_s, file, card.root()};
    if (identical)
        args << u"--identical"_s;
    const CliRun restored = runCli(args);
    QVERIFY2(restored.code == 0, qPrintable(restored.err));
    QVERIFY(restored.out.contains(u"Playlist 5 removed"_s));

    Snapshot after = snapshot(card.root());
    Snapshot expected = before;
    if (!withMusic) { // the music stays as the night left it
        expected[u"Thunder.mp3"_s] = QByteArray(5000, 'x');
        expected.remove(u"Wind.mp3"_s);
    }
    if (!identical)
        expected[u"Extra.mp3"_s] = "extra";
    // Keys are compared first so that an extra or missing file shows up as such. Values are then
    // checked one by one, with the path in the failure message.
    QCOMPARE(after.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
}

// A backup with music, restored onto an empty card, must rebuild the whole card, music included,
// byte for byte.
void TstBackupFile::restoreOntoANewCard() {
    TempCard card;
    writeShow(card);
    QTemporaryDir out;
    const QString file = out.filePath(u"show.zip"_s);
    QCOMPARE(runCli({u"--backup"_s, card.root(), file, u"--with-music"_s}).code, 0);
    TempCard fresh; // formatted: nothing on it
    const CliRun run = runCli({u"--restore"_s, file, fresh.root()});
    QVERIFY2(run.code == 0, qPrintable(run.err));
    QCOMPARE(snapshot(fresh.root()), snapshot(card.root()));
}

void TstBackupFile::identicalLeavesMusicAloneWithoutMusicInTheBackup() {
    TempCard card;
    writeShow(card);
    QTemporaryDir out;
    // writeBackup with default options: per this test's name, the backup holds no music.
    QVERIFY(backup::writeBackup(card.root(), out.filePath(u"b.zip"_s)).ok());
    // --identical must not treat the tracks as extra just because the backup has no music to match
    // them against.
    QCOMPARE(runCli({u"--restore"_s, out.filePath(u"b.zip"_s), card.root(), u"--identical"_s}).code, 0);
    QVERIFY(card.exists(u"Rain.mp3"_s) && card.exists(u"Thunder.mp3"_s) && card.exists(u"Wind.mp3"_s));
}

// Each row gives the entries writeZip stores, the ReadFailure expected as an int, and text that
// both readBackup's reason and the CLI's error must contain. Card files sit under card/ in the
// archive, while the manifest names them relative to the card.
void TstBackupFile::hostileArchive_data() {
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("reason");
    // A playlist line ending in CR LF, used as the bytes of every bad entry.
    const QByteArray evil = "Evil.mp3 V7\r\n";
    const int damaged = int(backup::ReadFailure::Damaged);
    // The manifest is added as the last entry of the row's list.
    auto withManifest = [](QList<Entry> entries, const QByteArray& manifest) {
        entries.append({u"manifest.json"_s, manifest});
        return entries;
    };
    // Both the entry and the manifest leave the card through two "..".
    QTest::newRow("path escape") << withManifest({{u"card/../../Evil.adv"_s, evil}},
                                                 manifestFor({{u"../../Evil.adv"_s, evil, false}}))
                                 << damaged << u"not a card file's name"_s;
    // The manifest names a plain file, so the refusal has to come from the entry's own path.
    QTest::newRow("escape named only in the entry")
        << withManifest({{u"card/Programs/../../Evil.adv"_s, evil}},
                        manifestFor({{u"Evil.adv"_s, evil, false}}))
        << damaged << u"not a card file's name"_s;
    // An absolute path outside any card; the test checks afterwards that /tmp/Evil.adv was never
    // made.
    QTest::newRow("absolute path") << withManifest({{u"/tmp/Evil.adv"_s, evil}},
                                                   manifestFor({{u"Evil.adv"_s, evil, false}}))
                                   << damaged << u"not a card file's name"_s;
    // The manifest hashes empty bytes, which match the link's empty data, so only the link type
    // can cause the refusal.
    QTest::newRow("symlink") << withManifest({{u"card/Evil.adv"_s, {}, AE_IFLNK, u"/etc/passwd"_s}},
                                             manifestFor({{u"Evil.adv"_s, {}, false}}))
                             << damaged << u"link"_s;
    QTest::newRow("hard link")
        << withManifest({{u"card/A.adv"_s, evil}, {u"card/Evil.adv"_s, {}, AE_IFREG, u"card/A.adv"_s, true}},
                        manifestFor({{u"A.adv"_s, evil, false}, {u"Evil.adv"_s, evil, false}}))
        << damaged << u"does not match"_s; // zip has no hard links: an empty file
    // Stored as a plain file, then given a character-device mode by markDevices.
    QTest::newRow("device") << withManifest({{u"card/Evil.adv"_s, {}, AE_IFCHR}},
                                            manifestFor({{u"Evil.adv"_s, {}, false}}))
                            << damaged << u"device"_s;
    // The stored bytes and the hashed bytes differ only in their track name.
    QTest::newRow("wrong hash") << withManifest({{u"card/Evil.adv"_s, evil}},
                                                manifestFor({{u"Evil.adv"_s, "Other.mp3 V7\r\n", false}}))
                                << damaged << u"does not match its manifest"_s;
    // More.adv is a well-formed card file, but the manifest does not list it.
    QTest::newRow("file not in the manifest")
        << withManifest({{u"card/Evil.adv"_s, evil}, {u"card/More.adv"_s, evil}},
                        manifestFor({{u"Evil.adv"_s, evil, false}}))
        << damaged << u"not named in its manifest"_s;
    // The manifest lists Evil.adv, but the archive holds only manifest.json.
    QTest::newRow("file missing") << withManifest({}, manifestFor({{u"Evil.adv"_s, evil, false}})) << damaged
                                  << u"missing"_s;
    // A lone card entry with no manifest.json.
    QTest::newRow("no manifest") << QList<Entry>{{u"card/Evil.adv"_s, evil}} << damaged << u"no manifest"_s;
    // Well-formed apart from formatVersion 2, which must give NewerVersion rather than Damaged.
    QTest::newRow("newer version") << withManifest({{u"card/Evil.adv"_s, evil}},
                                                   manifestFor({{u"Evil.adv"_s, evil, false}}, 2))
                                   << int(backup::ReadFailure::NewerVersion) << u"newer version"_s;
    // Truncated: the marker entry below is cut to half of the file.
    QTest::newRow("truncated") << QList<Entry>{} << damaged << QString();
}

// Builds the bad zip beside a one-file card, then checks that reading and restoring both refuse it
// and that nothing in the surrounding folder changes.
void TstBackupFile::hostileArchive() {
    QFETCH(QList<Entry>, entries);
    QFETCH(int, failure);
    QFETCH(QString, reason);
    QTemporaryDir outside; // the card is a folder inside it: nothing may appear beside the card
    const QString root = outside.filePath(u"card/"_s);
    TempCard source;
    writeShow(source);
    // The card gets one playlist file so there is existing content a bad restore could overwrite.
    QVERIFY(QDir().mkpath(root));
    QDir().mkpath(root + u"Programs"_s);
    QFile::copy(source.path(u"Programs/Program3.txt"_s), root + u"Programs/Program3.txt"_s);
    const QString file = outside.filePath(u"backup.zip"_s);
    // An empty entry list means the "truncated" row: a real backup cut to half its size.
    if (entries.isEmpty()) {
        QVERIFY(backup::writeBackup(source.root(), file, {true}).ok());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.resize(f.size() / 2));
    } else {
        QVERIFY(writeZip(file, entries));
    }
    // Taken after backup.zip exists, so it covers the card, the archive and anything a restore
    // might create beside them.
    const Snapshot before = snapshot(outside.path());

    const backup::ReadOutcome read = backup::readBackup(file);
    QCOMPARE(int(read.failure), failure);
    // The truncated row's reason is empty, so any message passes.
    QVERIFY2(read.reason.contains(reason), qPrintable(read.reason));
    // The CLI must exit with 1 and repeat the same reason on its error stream.
    const CliRun run = runCli({u"--restore"_s, file, root});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    // The whole outside folder is unchanged: no file was added, altered or removed, on the card or
    // beside it.
    QCOMPARE(snapshot(outside.path()), before);
    QVERIFY(!QFile::exists(u"/tmp/Evil.adv"_s));
}

// A second backup that fails must leave the first backup file and its folder exactly as they were.
void TstBackupFile::failedBackupKeepsTheOldFile() {
    TempCard card;
    writeShow(card);
    QTemporaryDir out;
    const QString file = out.filePath(u"show.zip"_s);
    QVERIFY(backup::writeBackup(card.root(), file).ok());
    const QByteArray old = readAll(file);
    // Makes Rain.adv one byte over card::kMaxPlaylistFileBytes so that the second backup refuses
    // the card.
    card.write(u"Rain.adv"_s, QByteArray(int(card::kMaxPlaylistFileBytes) + 1, 'x'));
    const CliRun run = runCli({u"--backup"_s, card.root(), file});
    // The CLI gives 2 for this refusal, not the 1 it gives a damaged backup.
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains(u"larger than"_s), qPrintable(run.err));
    QCOMPARE(readAll(file), old);
    // Hidden files are listed too, so a leftover temporary file beside show.zip would fail the
    // check.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"show.zip"_s});
}

// Makes playlists 3 and 0 differ from writeShow's and adds playlist 7, so that the restore must
// replace and add pairs of list and name files.
void TstBackupFile::interruptedRestoreKeepsPlaylistsWhole() {
    TempCard source;
    writeShow(source);
    source.write(u"Programs/Program3.txt"_s, card::listFileBytes({u"Wind.mp3 V2"_s}));
    source.write(u"Programs/Program3.adv"_s, card::nameFileBytes(u"Late Show"_s));
    source.write(u"Programs/Program0.txt"_s, "Rain.mp3 V1\nend\n");
    source.write(u"Programs/Program0.adv"_s, "Encore 2\n");
    source.write(u"Programs/Program7.txt"_s, card::listFileBytes({u"Rain.mp3 V2"_s}));
    source.write(u"Programs/Program7.adv"_s, card::nameFileBytes(u"New"_s));
    QTemporaryDir out;
    const QString file = out.filePath(u"new.zip"_s);
    QVERIFY(backup::writeBackup(source.root(), file).ok());
    const backup::ReadOutcome read = backup::readBackup(file);
    QVERIFY(read.ok());

    // Sends the card writers' renames through failingRename; cleanup puts ::rename back.
    card::fileCalls().rename = failingRename;
    bool finished = false;
    // Run n fails the nth rename. The loop ends at the first n larger than the number of renames a
    // full restore needs, because that run completes, with a cap of 49 attempts.
    for (int n = 1; !finished && n < 50; ++n) {
        TempCard card;
        writeShow(card);
        const Snapshot old = snapshot(card.root());
        // Each run starts from a fresh writeShow card, so the plan is made again for it.
        const auto plan = backup::planRestore(card.root(), read.contents, false);
        QVERIFY(plan.ok());
        renamesLeft = n;
        // applyRestore returns an empty optional on success.
        finished = !backup::applyRestore(card.root(), read.contents, plan.value).has_value();
        // Reset before snapshot reads the card, so only the restore can meet the failure.
        renamesLeft = 0;
        const Snapshot now = snapshot(card.root());
        for (const QString& number : {u"3"_s, u"0"_s, u"7"_s}) {
            const QString list = u"Programs/Program%1.txt"_s.arg(number);
            const QString name = u"Programs/Program%1.adv"_s.arg(number);
            const bool listNew = now.value(list) == source.read(list);
            const bool nameNew = now.value(name) == source.read(name);
            // Playlist 7 is not on the old card, so both values are empty arrays; its "old" state
            // means both files absent.
            const bool listOld = now.value(list) == old.value(list);
            const bool nameOld = now.value(name) == old.value(name);
            // Each playlist must have both files from the backup or both from before, never one of
            // each.
            QVERIFY2((listNew && nameNew) || (listOld && nameOld),
                     qPrintable(u"playlist %1 torn at rename %2"_s.arg(number).arg(n)));
        }
        // No dot-named temporary file may remain after a failed run.
        for (const QString& path : now.keys())
            QVERIFY2(!path.section(u'/', -1).startsWith(u'.'), qPrintable(path));
    }
    // Some run must have completed, which proves the cap of 49 was above the number of renames
    // needed.
    QVERIFY(finished);
}

// The CLI gives 2 for arguments or paths it cannot use, 1 for a file that is not a readable
// backup, and 0 on success.
void TstBackupFile::cliExitCodes() {
    TempCard card;
    writeShow(card);
    QTemporaryDir out;
    const QString file = out.filePath(u"b.zip"_s);
    QCOMPARE(runCli({u"--backup"_s, card.root(), file}).code, 0);

    struct Case {
        QStringList args;
        int code;
    };
    TempCard blocked; // "Programs" is a file: nothing can be written there
    blocked.write(u"Programs"_s, "not a folder");
    // Cases, in order: a missing card, a missing output folder, a missing output argument, a
    // missing backup file, a missing card, a card that cannot be written, a music file given as
    // the backup, and a good restore.
    const QList<Case> cases{
        {{u"--backup"_s, card.path(u"Nowhere"_s), out.filePath(u"x.zip"_s)}, 2},
        {{u"--backup"_s, card.root(), out.filePath(u"no/such/folder/x.zip"_s)}, 2},
        {{u"--backup"_s, card.root()}, 2},
        {{u"--restore"_s, out.filePath(u"missing.zip"_s), card.root()}, 2},
        {{u"--restore"_s, file, card.path(u"Nowhere"_s)}, 2},
        {{u"--restore"_s, file, blocked.root()}, 2},
        {{u"--restore"_s, card.path(u"Rain.mp3"_s), card.root()}, 1},
        {{u"--restore"_s, file, card.root()}, 0},
        {{u"--history"_s, card.path(u"Nowhere"_s)}, 2},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(c.args);
        QVERIFY2(run.code == c.code,
                 qPrintable(c.args.join(u' ') + u" gave "_s + QString::number(run.code) + u": "_s + run.err));
    }

    // After the calls above the card's history must have entries; each line is a date and time, a
    // tab, then text.
    const CliRun history = runCli({u"--history"_s, card.root()});
    QCOMPARE(history.code, 0);
    const QStringList lines = history.out.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    // A timestamp of the form 2000-01-01T00:00:00 followed by a tab and at least one non-space
    // character.
    static const QRegularExpression line(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\t\\S"_s);
    for (const QString& l : lines)
        QVERIFY2(line.match(l).hasMatch(), qPrintable(l));
}

// Bytes of a written backup that change on their way to the disk: the writer's own check (CRC-32
// for the music) finds them, as the restore's SHA-256 does.
void TstBackupFile::damageAfterWritingIsCaught_data() {
    QTest::addColumn<QByteArray>("near"); // the bytes whose middle changes; empty: the end is cut off
    // A zip cut within its central directory still holds every entry whole, each checked against
    // its SHA-256 by a restore; but other zip programs cannot open it, so the writer refuses it.
    QTest::addColumn<bool>("restoreRefuses");
    // The first row flips a byte in the first run of 200 't' in the zip, which lies inside
    // Thunder.mp3's data; the second flips one inside the stored playlist name.
    QTest::newRow("a track's byte") << QByteArray(200, 't') << true;
    QTest::newRow("a playlist name's byte") << QByteArray("Evening Show") << true;
    QTest::newRow("cut short") << QByteArray() << false;
}

// Damages a backup that passed verifyBackup, then checks that verify always finds the damage and
// that readBackup refuses it only when the row says so.
void TstBackupFile::damageAfterWritingIsCaught() {
    QFETCH(QByteArray, near);
    QFETCH(bool, restoreRefuses);
    TempCard card;
    writeShow(card);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"show.zip"_s);
    // The untouched file must pass first, so the later failure can come only from the damage.
    QVERIFY(backup::writeBackup(card.root(), file, {true}).ok());
    QVERIFY(backup::verifyBackup(file).ok());
    QFile zip(file);
    QVERIFY(zip.open(QIODevice::ReadWrite));
    QByteArray bytes = zip.readAll();
    if (near.isEmpty()) {
        bytes.chop(100);
    } else {
        // The first place the bytes occur; the QVERIFY requires them to appear in the file as they
        // are.
        const qsizetype at = bytes.indexOf(near);
        QVERIFY(at >= 0);
        // Flips the lowest bit of the middle byte: with 200 't', the byte at offset 100 goes from
        // 't' (0x74) to 'u' (0x75).
        bytes[at + near.size() / 2] = char(bytes[at + near.size() / 2] ^ 0x01);
    }
    // Empties the file and writes the buffer back, so the chopped version really ends 100 bytes
    // sooner.
    QVERIFY(zip.resize(0) && zip.seek(0) && zip.write(bytes) == bytes.size());
    zip.close();
    const backup::ReadOutcome verified = backup::verifyBackup(file);
    QCOMPARE(verified.failure, backup::ReadFailure::Damaged);
    // The cut-short row must still read, because every entry is whole and matches its SHA-256.
    QCOMPARE(backup::readBackup(file).failure == backup::ReadFailure::Damaged, restoreRefuses);
}

QTEST_GUILESS_MAIN(TstBackupFile)
#include "tst_backup_file.moc"
