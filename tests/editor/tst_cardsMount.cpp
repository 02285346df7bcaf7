// The drive box following a real card as it is mounted, unmounted and ejected while the window
// is open.

#include "card/card_formats.h"
#include "drives/eject.h"
#include "drives/mount_watcher.h"
#include "editor/card_transfer.h"
#include "editor/drive_follower.h"
#include "editor/frmMain.h"
#include "preview/media_commands.h"

#include "tests/support/fat_image.h"
#include "tests/support/list_views.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/service.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

class TestCardsMount : public QObject {
    Q_OBJECT

    FatImage m_fat;
    media::CommandLayer m_media;
    std::unique_ptr<media::ScopedCommandLayer> m_installed;
    std::unique_ptr<frmMain> w;

    int item() const { return w->drvCard->findText(m_fat.root(), Qt::MatchExactly | Qt::MatchCaseSensitive); }
    void choose() {
        QLineEdit* e = w->drvCard->lineEdit();
        e->setText(m_fat.root());
        QTest::keyClick(e, Qt::Key_Return);
    }

private slots:
    void initTestCase() {
        if (!requireService(u"FUSE"_s, FatImage::missing().isEmpty(), FatImage::missing()))
            return;
        QString out;
        QVERIFY2(m_fat.create(&out), qPrintable(out));
        QVERIFY(m_fat.mkdir(u"Programs"_s));
        QVERIFY(m_fat.put(u"Programs/RootDir.txt"_s, QByteArray()));
        m_installed = std::make_unique<media::ScopedCommandLayer>(m_media);
        // Only this card, so the machine's other mounts never show.
        const QString mount = m_fat.mountPoint();
        w = std::make_unique<frmMain>(nullptr, [mount] {
            QList<VolumeInfo> volumes;
            for (const VolumeInfo& v : mountedVolumes())
                if (v.rootPath == mount)
                    volumes << v;
            return volumes;
        });
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(w->driveFollower()->watcher() && w->driveFollower()->watcher()->isActive());
    }
    void cleanupTestCase() {
        w.reset();
        m_installed.reset();
    }

    void followsMountsKeepingTypedText() {
        QLineEdit* e = w->drvCard->lineEdit();
        e->setFocus();
        QTest::keyClicks(e, u"/media/typ"_s);
        const int cursor = e->cursorPosition();

        QString out;
        QVERIFY2(m_fat.mountReadOnly(&out), qPrintable(out));
        QTRY_VERIFY_WITH_TIMEOUT(item() >= 0, 2500);
        QCOMPARE(e->text(), u"/media/typ"_s);
        QCOMPARE(e->cursorPosition(), cursor);
        QTRY_VERIFY(!w->drvCard->itemIcon(item()).isNull()); // holds Programs/RootDir.txt
        QVERIFY(w->drvCard->itemData(item(), Qt::ToolTipRole).toString().contains("Veltrio"_L1));
        QCOMPARE(w->drvCard->itemText(item()), m_fat.root());

        QVERIFY(m_fat.unmount());
        QTRY_VERIFY_WITH_TIMEOUT(item() < 0, 2500);
        QCOMPARE(e->text(), u"/media/typ"_s);
        QVERIFY(w->driveFollower()->lblCardGone->isHidden()); // not the chosen card
    }

    void chosenCardGoneIsSaid() {
        QString out;
        QVERIFY2(m_fat.mountReadOnly(&out), qPrintable(out));
        QTRY_VERIFY_WITH_TIMEOUT(item() >= 0, 2500);
        choose();
        QLabel* gone = w->driveFollower()->lblCardGone;
        QVERIFY(gone->isHidden());

        QVERIFY(m_fat.unmount());
        QTRY_VERIFY_WITH_TIMEOUT(gone->isVisible(), 2500);
        QCOMPARE(gone->text(), u"The card at %1 was removed."_s.arg(m_fat.mountPoint()));
        QCOMPARE(w->cardRoot(), m_fat.root()); // the choice stays; operations say what is wrong

        QVERIFY2(m_fat.mountReadOnly(&out), qPrintable(out));
        QTRY_VERIFY_WITH_TIMEOUT(item() >= 0, 2500);
        choose();
        QVERIFY(gone->isHidden());
    }

    // Another card mounted where the chosen one was, so quickly (or the window so busy) that the
    // mount points read the same before and after.
    void otherCardAtTheSamePlace() {
        QVERIFY(m_fat.isMounted());
        QTRY_VERIFY(item() >= 0 && !w->drvCard->itemIcon(item()).isNull());
        FatImage other; // no Programs/RootDir.txt: not a Veltrio card
        QString out;
        QVERIFY2(other.create(&out), qPrintable(out));
        QSignalSpy remounted(w->driveFollower(), &DriveFollower::remounted);
        const QString fusermount = FatImage::tool("fusermount"), fusefat = FatImage::tool("fusefat");
        const QString mount = m_fat.mountPoint();
        // The window reads a card it sees mounted anew: the unmount waits until it is done.
        const auto unmount = [&] {
            return QTest::qWaitFor([&] { return runTool(fusermount, {u"-u"_s, mount}); }, 5000);
        };
        // The table reads the same after the swap unless another test's mount took the numbers in
        // between: then it tells the swap itself, and no remount needs finding out.
        const auto swapTo = [&](const QString& image) {
            const auto before = drives::volumeAt(drives::currentVolumes(), mount);
            const qsizetype remounts = remounted.size();
            QVERIFY(unmount());
            QVERIFY2(runTool(fusefat, {u"-o"_s, u"ro"_s, image, mount}, &out), qPrintable(out));
            if (drives::volumeAt(drives::currentVolumes(), mount) == before) {
                QTRY_COMPARE_WITH_TIMEOUT(remounted.size(), remounts + 1, 2500);
                QCOMPARE(remounted.constLast().at(0).toString(), mount);
            }
        };
        swapTo(other.image());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(item() >= 0 && w->drvCard->itemIcon(item()).isNull());

        // The first card back in its place, for the tests after this one.
        swapTo(m_fat.image());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(item() >= 0 && !w->drvCard->itemIcon(item()).isNull());
    }

    // A card swapped under the open window at the same mount point: the library shows the new
    // card's files, not the old card's, and Save writes a playlist of what is on the new card.
    void otherCardsLibraryAtTheSamePlace() {
        QVERIFY(m_fat.isMounted());
        const QString fusermount = FatImage::tool("fusermount"), fusefat = FatImage::tool("fusefat");
        const QString mount = m_fat.mountPoint();
        FatImage oldCard, newCard;
        QString out;
        for (auto [card, name] : {std::pair{&oldCard, u"Old.mp3"_s}, std::pair{&newCard, u"New.mp3"_s}}) {
            QVERIFY2(card->create(&out), qPrintable(out));
            QVERIFY(card->put(name, "a track"));
        }
        const auto swapTo = [&](const FatImage& card, const QString& options) {
            return QTest::qWaitFor(
                       [&] {
                           return runTool(fusermount, {u"-u"_s, mount});
                       },
                       5000) &&
                   runTool(fusefat, {u"-o"_s, options, card.image(), mount}, &out);
        };
        QVERIFY2(swapTo(oldCard, u"rw+"_s), qPrintable(out));
        QTRY_VERIFY_WITH_TIMEOUT(item() >= 0, 2500);
        choose();
        QTRY_COMPARE(texts(w->lstCard), QStringList{u"Old.mp3"_s});

        QVERIFY2(swapTo(newCard, u"rw+"_s), qPrintable(out));
        QTRY_COMPARE_WITH_TIMEOUT(texts(w->lstCard), QStringList{u"New.mp3"_s}, 2500);
        QCOMPARE(w->cardRoot(), m_fat.root());
        w->txtList->setText(u"3"_s);
        w->cmdAddAll->click();
        QCOMPARE(texts(w->lstList), QStringList{u"New.mp3"_s});
        {
            ModalWatcher boxes;
            w->cmdSave->click();
            QCOMPARE(boxes.count(), 0);
        }
        QFile saved(mount + u'/' + card::playlistFile(u"3"_s));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        saved.close();
        QVERIFY(bytes.contains("New.mp3"));
        QVERIFY(!bytes.contains("Old.mp3"));
        w->cmdClear->click();

        // The first card back in its place, for the tests after this one.
        QVERIFY2(swapTo(m_fat, u"ro"_s), qPrintable(out));
        QTRY_VERIFY_WITH_TIMEOUT(item() >= 0 && !w->drvCard->itemIcon(item()).isNull(), 2500);
    }

    void ejectThroughTheWindow() {
        QVERIFY(m_fat.isMounted());
        CardTransfer* t = w->cardTransfer();
        QVERIFY(t->mnuEject->isEnabled());
        QSignalSpy done(t, &CardTransfer::ejectFinished);
        ModalWatcher boxes;
        t->mnuEject->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, drives::kSafeToRemove);
        QCOMPARE(boxes.last().icon, QMessageBox::Information);
        QTRY_VERIFY_WITH_TIMEOUT(item() < 0, 2500);
        QVERIFY(!drives::volumeAt(drives::currentVolumes(), m_fat.mountPoint()));
        QTRY_VERIFY(w->driveFollower()->lblCardGone->isVisible());
    }
};

QTEST_MAIN(TestCardsMount)
#include "tst_cardsMount.moc"
