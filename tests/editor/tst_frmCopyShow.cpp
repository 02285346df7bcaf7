/*
 * Drives the copy-show window the way a user reaches it from the main window. A source card
 * holding a written show and two other temporary cards are handed to frmMain through its
 * volume-list function. The test ticks both target cards, waits for the plan tree to fill, copies,
 * and then compares the file trees byte for byte. It runs once with make-identical off and once
 * with it on. A second test checks that nothing can be copied while no card is chosen in the main
 * window.
 */
#include "editor/frmCopyShow.h"

#include "tests/backup/show_card.h"
#include "tests/support/main_window_driver.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStandardPaths>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Maps every file under root, including hidden and system files in subfolders, to its bytes. Each
// key is the path relative to root, so the trees of two cards compare directly. Card roots end
// with '/', so "/tmp/x/" and "/tmp/x/Programs/P.txt" give the key "Programs/P.txt". A file that
// cannot be opened records a placeholder instead of stopping the walk.
QMap<QString, QByteArray> tree(const QString& root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(path.mid(root.size()), f.open(QIODevice::ReadOnly) ? f.readAll() : "<unreadable>");
    }
    return files;
}

// Collects the text of each child of each top-level item in order, leaving out the top-level items
// themselves. This finds per-file plan lines such as "Wind.mp3 copied" without knowing which
// card's item holds them.
QStringList childTexts(const QTreeWidget* tree) {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
            texts << tree->topLevelItem(i)->child(j)->text(0);
    return texts;
}

} // namespace

class TstFrmCopyShow : public QObject {
    Q_OBJECT
private slots:
    // Points QStandardPaths at its test locations, so settings the windows save do not land in the
    // user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void copiesOntoTheTickedCards_data();
    void copiesOntoTheTickedCards();
    void withoutACardNothingToCopy();
};

// With make-identical off, a file that only the target card has is kept. With it on, that file is
// planned for removal and deleted.
void TstFrmCopyShow::copiesOntoTheTickedCards_data() {
    QTest::addColumn<bool>("identical");
    QTest::newRow("kept") << false;
    QTest::newRow("make identical") << true;
}

// The show owner's way: the card chosen, File > Copy Show, two cards of the drive list ticked, Copy.
void TstFrmCopyShow::copiesOntoTheTickedCards() {
    QFETCH(bool, identical);
    TempCard source, blank, old;
    writeShow(source);
    old.write(u"Extra.mp3"_s, "xx");
    // All three cards are reported as vfat volumes through the function frmMain is given.
    const QList<VolumeInfo> volumes{
        {source.root(), u"vfat"_s}, {blank.root(), u"vfat"_s}, {old.root(), u"vfat"_s}};
    frmMain w(nullptr, [volumes] { return volumes; });
    putRoot(w, source.root());
    QVERIFY(w.mnuFile->menu()->actions().contains(w.mnuCopyShow));
    QCOMPARE(w.mnuCopyShow->text(), u"Copy Show to Other Cards…"_s);
    w.mnuCopyShow->trigger();
    auto* window = w.findChild<frmCopyShow*>(u"frmCopyShow"_s);
    QVERIFY(window && window->isVisible());
    auto* cards = window->findChild<QListWidget*>(u"lstCopyCards"_s);
    auto* plan = window->findChild<QTreeWidget*>(u"treeCopyPlan"_s);
    auto* copy = window->findChild<QPushButton*>(u"cmdCopyShow"_s);
    auto* status = window->findChild<QLabel*>(u"lblCopyStatus"_s);
    QVERIFY(cards && plan && copy && status);
    // The show's own card is no target.
    QCOMPARE(ui::itemTexts(cards), (QStringList{blank.root(), old.root()}));
    QVERIFY(!copy->isEnabled());

    window->findChild<QCheckBox*>(u"chkMakeIdentical"_s)->setChecked(identical);
    for (int i = 0; i < cards->count(); ++i)
        cards->item(i)->setCheckState(Qt::Checked);
    // QTRY polls, because the plan may be filled in only after the ticks have been handled.
    QTRY_VERIFY(childTexts(plan).contains(u"Wind.mp3 copied"_s));
    // Compares a bool with the row's flag: the removal line must appear exactly when
    // make-identical is on.
    QTRY_COMPARE(childTexts(plan).contains(u"Extra.mp3 removed (not on the source card)"_s), identical);
    QVERIFY(copy->isEnabled());
    QTest::mouseClick(copy, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(u"Done"_s), 20000);
    QCOMPARE(status->text(), u"Done: the show is on 2 cards."_s);
    QVERIFY2(window->cardLine(blank.root()).contains(u"Copied: 3 tracks, 2 playlists"_s),
             qPrintable(window->cardLine(blank.root())));
    QCOMPARE(tree(blank.root()), tree(source.root()));
    auto onOld = tree(old.root());
    // QMap::take removes Extra.mp3 and returns an empty QByteArray when the key is absent. The
    // identical case therefore expects the file to be gone, and the remaining tree must equal the
    // source.
    QCOMPARE(onOld.take(u"Extra.mp3"_s), identical ? QByteArray() : QByteArray("xx"));
    QCOMPARE(onOld, tree(source.root()));
}

void TstFrmCopyShow::withoutACardNothingToCopy() {
    TempCard other;
    const QList<VolumeInfo> volumes{{other.root(), u"vfat"_s}};
    frmMain w(nullptr, [volumes] { return volumes; });
    // The window still opens without a chosen card. It shows its hint, its copy button stays
    // disabled after a tick, and a click writes nothing.
    w.showCopyShow();
    frmCopyShow* window = w.copyShowWindow();
    QVERIFY(window);
    QCOMPARE(window->lblCopySource->text(),
             u"Choose the card whose show is copied in the main window first."_s);
    window->tickCard(other.root());
    QVERIFY(!window->cmdCopyShow->isEnabled());
    QTest::mouseClick(window->cmdCopyShow, Qt::LeftButton);
    QVERIFY(tree(other.root()).isEmpty());
}

QTEST_MAIN(TstFrmCopyShow)
#include "tst_frmCopyShow.moc"
