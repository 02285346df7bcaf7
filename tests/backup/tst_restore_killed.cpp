// A restore or a copy of the show from another card killed (SIGKILL) at every point where it changes the
// card: before and after each rename of a text file, at each step of each track's copy. Every time, each file
// on the card is whole, old or new, and each playlist's two files are both old or both new once the card is
// used again; a second restore then finishes the job.

#include "backup/backup_file.h"
#include "card/card_ops.h"

#include "show_card.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Run {
    int exitCode = -1;
    bool killed = false;
    QString out;
};

Run restore(int killAt, const QString& file, const QString& root, bool identical) {
    // A killed helper leaves its folder of set-aside music behind: keep it in one the test removes.
    static const QTemporaryDir helperTemp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"TMPDIR"_s, helperTemp.path());
    QProcess process;
    process.setProcessEnvironment(env);
    QStringList args{QString::number(killAt), file, root};
    if (identical)
        args << u"identical"_s;
    process.start(QStringLiteral(RESTORE_HELPER), args);
    process.waitForFinished(60000);
    return {process.exitCode(), process.exitStatus() == QProcess::CrashExit,
            QString::fromUtf8(process.readAllStandardOutput())};
}

} // namespace

class TstRestoreKilled : public QObject {
    Q_OBJECT
private slots:
    void killedAtEveryPoint_data();
    void killedAtEveryPoint();
};

void TstRestoreKilled::killedAtEveryPoint_data() {
    QTest::addColumn<bool>("fromBackup"); // else copied from the other card
    QTest::addColumn<bool>("identical");
    QTest::newRow("restore, music kept") << true << false;
    QTest::newRow("restore, identical") << true << true;
    QTest::newRow("copy, identical") << false << true;
}

void TstRestoreKilled::killedAtEveryPoint() {
    QFETCH(bool, fromBackup);
    QFETCH(bool, identical);
    TempCard source, old, done;
    writeShow(source);
    writeOldShow(old, true);
    writeOldShow(done, true);
    QTemporaryDir dir;
    const QString file = fromBackup ? dir.filePath(u"show.zip"_s) : source.root();
    backup::BackupOptions options;
    options.withMusic = true;
    if (fromBackup)
        QVERIFY(backup::writeBackup(source.root(), file, options).ok());

    const Run whole = restore(0, file, done.root(), identical);
    QCOMPARE(whole.exitCode, 0);
    const int points = whole.out.section(u' ', 1).trimmed().toInt();
    QVERIFY2(points > 20, qPrintable(whole.out));
    const auto before = filesUnder(old.root(), false), after = filesUnder(done.root(), false);
    QVERIFY(before != after);

    for (int n = 1; n <= points; ++n) {
        TempCard card;
        writeOldShow(card, true);
        const Run killed = restore(n, file, card.root(), identical);
        QVERIFY2(killed.killed, qPrintable(u"point %1 of %2 was not reached"_s.arg(n).arg(points)));

        // No half-written file under a card name: each is the old file or the new one, whole.
        const auto now = filesUnder(card.root(), false);
        QStringList names = before.keys() + after.keys() + now.keys();
        names.removeDuplicates();
        for (const QString& name : std::as_const(names)) {
            const std::optional<QByteArray> is = now.contains(name) ? std::optional(now[name]) : std::nullopt;
            const auto was = before.contains(name) ? std::optional(before[name]) : std::nullopt;
            const auto will = after.contains(name) ? std::optional(after[name]) : std::nullopt;
            QVERIFY2(is == was || is == will, qPrintable(u"point %1: %2"_s.arg(n).arg(name)));
        }

        // Once the card is used again, each playlist's two files are both old or both new.
        QCOMPARE(card::finishInterruptedPlaylists(card.root()), std::nullopt);
        const auto used = filesUnder(card.root(), false);
        for (const QString number : {u"0"_s, u"3"_s, u"5"_s}) {
            const QString list = u"Programs/Program%1.txt"_s.arg(number),
                          name = u"Programs/Program%1.adv"_s.arg(number);
            const auto pair = std::pair(used.value(list, "-"), used.value(name, "-"));
            QVERIFY2(pair == std::pair(before.value(list, "-"), before.value(name, "-")) ||
                         pair == std::pair(after.value(list, "-"), after.value(name, "-")),
                     qPrintable(u"point %1: playlist %2 is half old, half new"_s.arg(n).arg(number)));
        }

        // Restoring again finishes the job.
        QCOMPARE(restore(0, file, card.root(), identical).exitCode, 0);
        QCOMPARE(filesUnder(card.root(), false), after);
    }
}

QTEST_GUILESS_MAIN(TstRestoreKilled)
#include "tst_restore_killed.moc"
