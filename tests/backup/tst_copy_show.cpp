/*
 * Tests copying a show from one card to others: planShowCopy works out what a target needs,
 * copyShow carries out a plan, and ShowCopier runs the copies in the order cards are added.
 * ShowCopier reports through the cardStarted, progress, cardFinished and finished signals.
 * CopyHooks and the free-space setter let a test make writes fail, report a card as nearly full,
 * or hold a copy at a step. The snapshot function is replaced by one that returns an empty string.
 * Cards are compared by their full file sets, hidden files included.
 */
#include "backup/copy_show.h"

#include "show_card.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <future>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace backup;

namespace {

// Snapshot function that returns an empty string for every card.
QString noSnapshot(const QString&) {
    return {};
}

} // namespace

class TstCopyShow : public QObject {
    Q_OBJECT
private slots:
    void twoCardsOneFull_data();
    void twoCardsOneFull();
    void makeIdenticalRemovesOnlyWhenTicked_data();
    void makeIdenticalRemovesOnlyWhenTicked();
    void cardsAddedWhileItRuns();
    void refusesTheSourceItself();
};

// Rows choose whether the full card is refused by the free-space check before copying, or runs out
// of room while writing.
void TstCopyShow::twoCardsOneFull_data() {
    QTest::addColumn<bool>("fullBeforehand"); // else it fills while the music is written
    QTest::addColumn<QString>("said");
    QTest::newRow("space check") << true << u"Not enough room on the card"_s;
    QTest::newRow("fills during the copy") << false << u"The card is full."_s;
}

void TstCopyShow::twoCardsOneFull() {
    QFETCH(bool, fullBeforehand);
    QFETCH(QString, said);
    TempCard source, empty, full;
    writeShow(source);
    writeOldShow(full, false);
    const auto fullBefore = filesUnder(full.root(), true);

    ShowCopier copier(source.root());
    copier.setSnapshot(noSnapshot);
    copier.setFreeSpace([&](const QString& root) -> qint64 {
        // Only the full card, and only in the first row, reports 4000 bytes free; every other card
        // reports its real free space.
        return fullBeforehand && root == full.root() ? 4000 : systemFreeSpace(root);
    });
    drives::CopyHooks hooks;
    // Finds the file behind each descriptor through /proc/self/fd and fails every write under the
    // full card with ENOSPC; all other writes go through.
    hooks.io.write = [&](int fd, const char* data, size_t size) -> ssize_t {
        const QString path = QFile::symLinkTarget(u"/proc/self/fd/%1"_s.arg(fd));
        if (path.startsWith(full.root())) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    };
    copier.setHooks(hooks);
    QSignalSpy reports(&copier, &ShowCopier::cardFinished);
    QSignalSpy done(&copier, &ShowCopier::finished);
    QVERIFY(copier.add(full.root()));
    // The add may be refused only if the copier has already sent finished.
    QVERIFY(copier.add(empty.root()) || !done.isEmpty());
    // The full card was added first, so its report is the first of the two.
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 20000);

    const auto fullReport = reports.at(0).at(0).value<CopyShowReport>();
    QVERIFY(!fullReport.ok);
    QVERIFY2(fullReport.message.contains(said), qPrintable(fullReport.message));
    // The message has to say the old show was kept whole.
    QVERIFY(fullReport.message.contains(u"whole"_s) || fullReport.message.contains(u"keeps the show"_s));
    // Its show as it was: every old file readable with its old bytes, nothing half-written beside them.
    QCOMPARE(filesUnder(full.root(), true), fullBefore);

    const auto emptyReport = reports.at(1).at(0).value<CopyShowReport>();
    QVERIFY2(emptyReport.ok, qPrintable(emptyReport.message));
    // Even with the other card failing, the empty card ends as an exact copy of the source.
    QCOMPARE(filesUnder(empty.root(), true), filesUnder(source.root(), true));
}

void TstCopyShow::makeIdenticalRemovesOnlyWhenTicked_data() {
    QTest::addColumn<bool>("identical");
    QTest::newRow("kept") << false;
    QTest::newRow("identical") << true;
}

void TstCopyShow::makeIdenticalRemovesOnlyWhenTicked() {
    QFETCH(bool, identical);
    TempCard source, target;
    writeShow(source);
    writeOldShow(target, false);
    const auto before = filesUnder(target.root(), true);

    // Thunder.mp3 has the same 5000 bytes on both cards, Rain.mp3 differs (2000 against 3000), and
    // Wind.mp3 is new. Removals appear in the plan only with identical.
    const CopyShowPlan plan = planShowCopy(source.root(), target.root(), identical);
    QVERIFY2(plan.problem.isEmpty(), qPrintable(plan.problem));
    QCOMPARE(plan.musicCopied, QStringList{u"Wind.mp3"_s});
    QCOMPARE(plan.musicReplaced, QStringList{u"Rain.mp3"_s}); // Thunder.mp3 is the same
    QCOMPARE(plan.playlistsChanged, QStringList{u"3"_s});
    QCOMPARE(plan.playlistsAdded, QStringList{u"0"_s});
    QCOMPARE(plan.musicRemoved, identical ? QStringList{u"Extra.mp3"_s} : QStringList());
    QCOMPARE(plan.filesRemoved, identical ? QStringList{u"Extra.adv"_s} : QStringList());
    QCOMPARE(plan.playlistsRemoved, identical ? QStringList{u"5"_s} : QStringList());

    // No hooks, so every call is real.
    const CopyShowReport report = copyShow(plan, {}, noSnapshot);
    QVERIFY2(report.ok, qPrintable(report.message));
    auto after = filesUnder(target.root(), true);
    const auto shown = filesUnder(source.root(), true);
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
    if (identical) {
        // Deleting a playlist leaves its name file, as Delete in the main window does.
        QCOMPARE(after.take(u"Programs/Program5.adv"_s), before.value(u"Programs/Program5.adv"_s));
        // With identical, the target holds exactly the source's files, apart from that one name
        // file.
        QCOMPARE(after, shown);
    } else {
        for (const QString& kept : {u"Extra.mp3"_s, u"Extra.adv"_s, u"Programs/Program5.txt"_s})
            QCOMPARE(after.value(kept), before.value(kept));
    }
    // A second copy finds nothing left to do.
    QVERIFY(planShowCopy(source.root(), target.root(), identical).changesNothing());
}

// Checks that a card added while another is being copied is taken in turn, and that adding the
// same card twice is refused.
void TstCopyShow::cardsAddedWhileItRuns() {
    TempCard source, first, second;
    writeShow(source);
    ShowCopier copier(source.root());
    copier.setSnapshot(noSnapshot);
    std::promise<void> added;
    auto addedFuture = added.get_future().share();
    drives::CopyHooks hooks;
    // Every copy step waits on the shared future, so the first card's copy stays in progress until
    // set_value.
    hooks.step = [addedFuture](drives::CopyStep, const QString&) { addedFuture.wait(); };
    copier.setHooks(hooks);
    QSignalSpy started(&copier, &ShowCopier::cardStarted);
    QSignalSpy reports(&copier, &ShowCopier::cardFinished);
    QSignalSpy progress(&copier, &ShowCopier::progress);
    QVERIFY(copier.add(first.root()));
    QTRY_COMPARE(started.size(), 1);
    QVERIFY(copier.isRunning());
    QVERIFY(copier.add(second.root()));
    QVERIFY(!copier.add(second.root())); // once is enough
    added.set_value();
    // The step hook releases both copies once set_value has run.
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 2, 20000);
    for (const TempCard* card : {&first, &second})
        QCOMPARE(filesUnder(card->root(), true), filesUnder(source.root(), true));
    // One count over both cards: it ends with all their music done.
    const QList<QVariant> last = progress.constLast();
    // The last progress signal carries done and total equal; the total counts both cards' music, 2
    // × (3000 + 5000 + 700) = 17400 bytes.
    QCOMPARE(last.at(0).toLongLong(), last.at(1).toLongLong());
    QCOMPARE(last.at(1).toLongLong(), 2 * (3000 + 5000 + 700));
}

// The copier and the planner must refuse the source card, also when it is named by another path to
// the same folder, and a refused plan must leave the source untouched.
void TstCopyShow::refusesTheSourceItself() {
    TempCard source;
    writeShow(source);
    ShowCopier copier(source.root());
    QVERIFY(!copier.add(source.root()));
    // "Programs/.." resolves to the source folder itself.
    QVERIFY(!copier.add(source.root() + u"Programs/.."_s));
    const CopyShowPlan plan = planShowCopy(source.root(), source.root(), false);
    QVERIFY(!plan.problem.isEmpty());
    const auto before = filesUnder(source.root(), true);
    QVERIFY(!copyShow(plan, {}, noSnapshot).ok);
    QCOMPARE(filesUnder(source.root(), true), before);
}

QTEST_GUILESS_MAIN(TstCopyShow)
#include "tst_copy_show.moc"
