// The card's history: a snapshot only when the text files changed, each content kept once,
// thinned by age and count, described in words, and put back through the card's writers.

#include "backup/compare_text.h"
#include "backup/history.h"
#include "tests/backup/show_card.h"
#include "tests/support/card_snapshot.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Counts the regular files directly in folder, which is how the tests count stored blobs.
int filesIn(const QString& folder) {
    return int(QDir(folder).entryList(QDir::Files).size());
}

} // namespace

class TstHistory : public QObject {
    Q_OBJECT
private slots:
    // Snapshots must be taken only when text files change, each distinct content must be stored
    // once, and taking them must leave the card alone.
    void snapshotOnlyOnChangeAndContentsOnce();
    void thinnedByDayAndCount();
    void describesChanges_data();
    void describesChanges();
    void restoresAFileAndASnapshot();
    void unwritableDataFolderSaysSoAndLeavesTheCard();
    void comparesLineAgainstLine_data();
    void comparesLineAgainstLine();
};

void TstHistory::snapshotOnlyOnChangeAndContentsOnce() {
    TempCard card;
    writeShow(card);
    QTemporaryDir data;
    backup::History history(data.path());
    const Snapshot cardBefore = snapshot(card.root());

    // The second call finds nothing changed and takes no snapshot.
    QVERIFY(history.takeSnapshot(card.root()).taken);
    QVERIFY(!history.takeSnapshot(card.root()).taken);
    // Each card's history is kept in its own folder under the data path, named by cardKey.
    const QString dir = data.filePath(backup::cardKey(card.root()));
    const int blobs = filesIn(dir + u"/blobs"_s);
    QCOMPARE(blobs, 7); // 2 settings, 2 x 2 playlist files, the library file

    card.write(u"Thunder.adv"_s, card::trackSettingsBytes(u"Thunder.mp3 V1"_s));
    // A music change alone would not cause a snapshot; here it comes along with the Thunder.adv
    // change.
    card.write(u"Rain.mp3"_s, "music is not history");
    QVERIFY(history.takeSnapshot(card.root()).taken);
    QCOMPARE(filesIn(dir + u"/blobs"_s), blobs + 1);
    // Thunder.adv gets its first bytes back: the snapshot is taken, but it reuses the stored blob,
    // so the count stays the same.
    card.write(u"Thunder.adv"_s, card::trackSettingsBytes(u"Thunder.mp3 V5 S1"_s)); // back as it was
    QVERIFY(history.takeSnapshot(card.root()).taken);
    QCOMPARE(filesIn(dir + u"/blobs"_s), blobs + 1);
    QCOMPARE(history.snapshots(card.root()).size(), 3);

    Snapshot cardAfter = snapshot(card.root());
    // Only Rain.mp3 was changed by the test itself, so it is set back before comparing.
    cardAfter[u"Rain.mp3"_s] = cardBefore.value(u"Rain.mp3"_s);
    QCOMPARE(cardAfter, cardBefore); // the card got nothing from the history
}

// Builds 30 × 4 + 90 = 210 snapshots, then checks the count limit, one snapshot per local day
// beyond kDaysKeptWhole, the newest time, and that unused blobs are removed.
void TstHistory::thinnedByDayAndCount() {
    TempCard card;
    writeShow(card);
    QTemporaryDir data;
    backup::History history(data.path());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Thirty days of four snapshots a day, then ninety in the last day.
    int made = 0;
    // ++made gives Rain.adv new bytes each time, so every call has a change and takes a snapshot.
    auto change = [&](const QDateTime& when) {
        card.write(u"Rain.adv"_s, card::trackSettingsBytes(u"Rain.mp3 V"_s + QString::number(++made)));
        QVERIFY(history.takeSnapshot(card.root(), when).taken);
    };
    for (int day = 30; day >= 1; --day)
        for (int hour = 0; hour < 4; ++hour)
            change(now.addDays(-day).addSecs(hour * 3600));
    for (int i = 90; i > 0; --i)
        change(now.addSecs(-i * 60));

    const QList<backup::Snapshot> kept = history.snapshots(card.root());
    QCOMPARE(kept.size(), backup::kKeptSnapshots);
    QSet<QDate> oldDays;
    for (const backup::Snapshot& s : kept)
        if (s.time < now.addDays(-backup::kDaysKeptWhole)) {
            QVERIFY2(!oldDays.contains(s.time.toLocalTime().date()), qPrintable(s.time.toString()));
            oldDays.insert(s.time.toLocalTime().date());
        }
    // The newest snapshot comes from i = 1, 60 seconds before now, compared in whole seconds.
    QCOMPARE(kept.constLast().time.toSecsSinceEpoch(), now.addSecs(-60).toSecsSinceEpoch());
    // Contents only dropped snapshots held are gone: one Rain.adv per kept snapshot, six files shared.
    QCOMPARE(filesIn(data.filePath(backup::cardKey(card.root())) + u"/blobs"_s), backup::kKeptSnapshots + 6);
}

void TstHistory::describesChanges_data() {
    // Each change is "path=bytes" to write a file, or "path=" to remove it.
    QTest::addColumn<QStringList>("change"); // path=bytes, path= removes
    QTest::addColumn<QString>("words");
    const QString program3 = u"Programs/Program3.txt="_s;
    QTest::newRow("entries added, settings changed")
        << QStringList{program3 +
                           QString::fromLatin1(card::listFileBytes({u"Rain.mp3 V7"_s, u"Thunder.mp3 V5 S1"_s,
                                                                    u"Wind.mp3 V7"_s, u"Rain.mp3 V2"_s})),
                       u"Thunder.adv=Thunder.mp3 V1\r\n"_s}
        << u"Playlist 3 \"Evening Show\": 2 entries added; Thunder.adv changed"_s;
    // Program3's two entries become one changed entry.
    QTest::newRow("entry changed and one removed")
        << QStringList{program3 + QString::fromLatin1(card::listFileBytes({u"Rain.mp3 V2"_s}))}
        << u"Playlist 3 \"Evening Show\": 1 entry removed, 1 entry changed"_s;
    QTest::newRow("reordered") << QStringList{program3 + QString::fromLatin1(card::listFileBytes(
                                                             {u"Thunder.mp3 V5 S1"_s, u"Rain.mp3 V7"_s}))}
                               << u"Playlist 3 \"Evening Show\": entries reordered"_s;
    QTest::newRow("renamed") << QStringList{u"Programs/Program3.adv="_s +
                                            QString::fromLatin1(card::nameFileBytes(u"Late Show"_s))}
                             << u"Playlist 3 \"Late Show\": renamed from \"Evening Show\""_s;
    // Playlist 5 gets no name file, so its expected description uses "Program #5".
    QTest::newRow("playlist added and removed, library file")
        << QStringList{u"Programs/Program0.txt="_s, u"Programs/Program0.adv="_s,
                       u"Programs/Program5.txt="_s +
                           QString::fromLatin1(card::listFileBytes({u"Wind.mp3 V7"_s})),
                       u"Programs/RootDir.txt=end\r\n"_s}
        << u"Playlist 0 \"Encore\" removed; Playlist 5 \"Program #5\" added (1 entry); library file changed"_s;
    QTest::newRow("settings file added and removed")
        << QStringList{u"Rain.adv="_s, u"Wind.adv=Wind.mp3 V2\r\n"_s}
        << u"Rain.adv removed; Wind.adv added"_s;
}

// Takes a snapshot, applies the row's changes, takes a second, and compares the second snapshot's
// description with the row's words.
void TstHistory::describesChanges() {
    QFETCH(QStringList, change);
    QFETCH(QString, words);
    TempCard card;
    writeShow(card);
    QTemporaryDir data;
    backup::History history(data.path());
    QVERIFY(history.takeSnapshot(card.root()).taken);
    for (const QString& c : change) {
        const QString path = c.section(u'=', 0, 0);
        // Everything after the first '=' is the content; an empty content means remove the file.
        const QString bytes = c.section(u'=', 1);
        if (bytes.isEmpty())
            QVERIFY(QFile::remove(card.path(path)));
        else
            card.write(path, bytes.toLatin1());
    }
    QVERIFY(history.takeSnapshot(card.root()).taken);
    const auto list = history.snapshots(card.root());
    QCOMPARE(list.size(), 2);
    // The first snapshot is described by what the card holds: playlists 3 and 0, plus Rain.adv and
    // Thunder.adv.
    QCOMPARE(list[0].change, u"2 playlists, 2 track settings files"_s);
    QCOMPARE(list[1].change, words);
}

// Restores one file from the first snapshot, then the whole snapshot, and checks what each brings
// back.
void TstHistory::restoresAFileAndASnapshot() {
    TempCard card;
    writeShow(card);
    const Snapshot original = snapshot(card.root());
    QTemporaryDir data;
    backup::History history(data.path());
    QVERIFY(history.takeSnapshot(card.root()).taken);

    card.write(u"Programs/Program0.txt"_s, card::listFileBytes({u"Rain.mp3 V1"_s}));
    card.write(u"Programs/Program0.adv"_s, card::nameFileBytes(u"Changed"_s));
    card.write(u"Programs/Program4.txt"_s, card::listFileBytes({u"Rain.mp3 V1"_s}));
    card.write(u"Thunder.adv"_s, "Thunder.mp3 V1\r\n");
    const backup::Snapshot first = history.snapshots(card.root()).constFirst();

    // One file: the playlist's name file comes back with it, nothing else changes.
    QVERIFY(!history.restoreFile(card.root(), first, u"Programs/Program0.txt"_s));
    QCOMPARE(card.read(u"Programs/Program0.txt"_s), original.value(u"Programs/Program0.txt"_s));
    QCOMPARE(card.read(u"Programs/Program0.adv"_s), original.value(u"Programs/Program0.adv"_s));
    QCOMPARE(card.read(u"Thunder.adv"_s), QByteArray("Thunder.mp3 V1\r\n"));

    // The whole snapshot also removes Program4.txt, which it did not hold, since the card must
    // equal the original exactly.
    QVERIFY(!history.restoreSnapshot(card.root(), first));
    QCOMPARE(snapshot(card.root()), original);
}

// A data path that is a plain file cannot hold the history: the snapshot must fail with a message
// and leave the card untouched.
void TstHistory::unwritableDataFolderSaysSoAndLeavesTheCard() {
    TempCard card;
    writeShow(card);
    const Snapshot before = snapshot(card.root());
    QTemporaryDir data;
    const QString blocked = data.filePath(u"file"_s);
    QFile f(blocked);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const backup::SnapshotOutcome outcome = backup::History(blocked).takeSnapshot(card.root());
    QVERIFY(!outcome.taken);
    QVERIFY(!outcome.error.isEmpty());
    QCOMPARE(snapshot(card.root()), before);
}

void TstHistory::comparesLineAgainstLine_data() {
    QTest::addColumn<QByteArray>("then");
    QTest::addColumn<QByteArray>("now");
    QTest::addColumn<QString>("expected"); // one letter a line: = same, ~ changed, - removed, + added
    QTest::newRow("same, CR LF against LF") << QByteArray("a\r\nb\r\n") << QByteArray("a\nb\n") << u"=="_s;
    QTest::newRow("one changed in the middle")
        << QByteArray("a\nb\nc\n") << QByteArray("a\nB\nc\n") << u"=~="_s;
    QTest::newRow("added at the end") << QByteArray("a\nend\n") << QByteArray("a\nx\ny\nend\n") << u"=++="_s;
    QTest::newRow("removed at the start") << QByteArray("x\na\nb\n") << QByteArray("a\nb\n") << u"-=="_s;
    QTest::newRow("moved line") << QByteArray("a\nb\nc\n") << QByteArray("b\nc\na\n") << u"-==+"_s;
    QTest::newRow("then missing") << QByteArray() << QByteArray("a\n") << u"+"_s;
    QTest::newRow("now missing") << QByteArray("a\nb\n") << QByteArray() << u"--"_s;
}

// Turns compareText's lines into one letter per line and checks that each side, read in order,
// gives back its own file's lines.
void TstHistory::comparesLineAgainstLine() {
    QFETCH(QByteArray, then);
    QFETCH(QByteArray, now);
    QFETCH(QString, expected);
    QString kinds;
    QStringList thenLines, nowLines;
    for (const backup::ComparedLine& line : backup::compareText(then, now)) {
        // The letters in "=~-+" must follow the order of the ComparedLine kind values: same,
        // changed, removed, added.
        kinds += u"=~-+"_s[int(line.kind)];
        // Added lines have no earlier side and removed lines no later side; every other line has
        // both.
        if (line.kind != backup::ComparedLine::Added)
            thenLines << line.then;
        if (line.kind != backup::ComparedLine::Removed)
            nowLines << line.now;
    }
    QCOMPARE(kinds, expected);
    // Read down each side, the lines are each file's own, in order.
    QCOMPARE(thenLines, backup::textLines(then));
    QCOMPARE(nowLines, backup::textLines(now));
}

QTEST_GUILESS_MAIN(TstHistory)
#include "tst_history.moc"
