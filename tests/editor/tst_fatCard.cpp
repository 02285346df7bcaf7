// A real FAT card, mounted read-only: FAT's own letter-case rules and a write-protected card.

#include "editor/drive_list.h"

#include "tests/support/fat_image.h"
#include "tests/support/main_window_driver.h"
#include "tests/support/service.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray entry(const QByteArray& adv) {
    return adv.leftJustified(79, ' ', true) + "\r\n";
}

} // namespace

class TestFatCard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void driveListPutsTheCardFirst();
    void listingFollowsFatLetterCase();
    void openFindsNamesInAnyCase();
    void saveOnWriteProtectedCardChangesNothing();

private:
    QString root() const { return m_fat.root(); }
    QStringList mountListing() const {
        return QDir(m_fat.mountPoint()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    FatImage m_fat;
    QString m_mount;
};

void TestFatCard::initTestCase() {
    if (!requireService(u"FUSE"_s, FatImage::missing().isEmpty(), FatImage::missing()))
        return;
    m_mount = m_fat.mountPoint();
    QString out;
    QVERIFY2(m_fat.create(&out), qPrintable(out));
    QVERIFY(m_fat.put(u"Song.mp3"_s, "audio"));  // a long name in mixed case
    QVERIFY(m_fat.put(u"SONG2.MP3"_s, "audio")); // an upper-case short name: not in the library
    QVERIFY(m_fat.put(u"b.mp3"_s, "audio"));     // stored as a short name, shown as B.MP3
    QVERIFY(m_fat.put(u"SONG.ADV"_s, "Song.mp31V4 P9\r\n"));
    QVERIFY(m_fat.mkdir(u"PROGRAMS"_s));
    QVERIFY(m_fat.put(u"PROGRAMS/PROGRAM1.TXT"_s,
                      entry("song.MP3 V7 P1") + entry("b.mp3 V5") + entry("missing.mp3 V7") + "end\r\n"));
    QVERIFY(m_fat.put(u"PROGRAMS/PROGRAM1.ADV"_s, "On FAT\n\r\r\n"));

    if (!requireService(u"FUSE"_s, m_fat.mountReadOnly(&out), out))
        return;
}

void TestFatCard::cleanupTestCase() {
    m_fat.unmount();
}

void TestFatCard::driveListPutsTheCardFirst() {
    DriveList drives;
    drives.refresh();
    const QStringList roots = drives.drives();
    const qsizetype card = roots.indexOf(root());
    const qsizetype system = roots.indexOf(u"/"_s);
    QVERIFY2(card >= 0, qPrintable(roots.join(u", ")));
    QVERIFY(system < 0 || card < system);
}

void TestFatCard::listingFollowsFatLetterCase() {
    ModalWatcher watcher;
    frmMain w;
    w.show();
    typeRoot(w, root());
    QCOMPARE(texts(w.lstCard), QStringList{u"Song.mp3"_s});
    // The library file cannot be written on a write-protected card: the listing's message.
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().icon, QMessageBox::Information);
    QVERIFY(watcher.last().text.startsWith(
        u"Please select the drive with the SD card from the pull down list!"_s));

    // The track settings file is found whatever its letter case.
    ui::selectRow(w.lstCard, 0);
    QTest::mouseClick(w.cmdAdd, Qt::LeftButton);
    QCOMPARE(texts(w.lstListAdv), QStringList{u"Song.mp31V4 P9"_s});
    QCOMPARE(watcher.count(), 1);
}

void TestFatCard::openFindsNamesInAnyCase() {
    ModalWatcher watcher;
    frmMain w;
    putRoot(w, root());
    w.txtList->setText(u"1"_s);
    QTest::mouseClick(w.cmdLoad, Qt::LeftButton);
    QCOMPARE(texts(w.lstList), (QStringList{u"song.MP3"_s, u"b.mp3"_s}));
    QCOMPARE(texts(w.lstListAdv), (QStringList{u"song.MP3 V7 P1"_s, u"b.mp3 V5"_s}));
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().text,
             u"The following files were ommited since they were not found on your card!\r\nmissing.mp3 V7"_s);
    QCOMPARE(w.txtName->text(), u"On FAT"_s);
}

void TestFatCard::saveOnWriteProtectedCardChangesNothing() {
    const QStringList before = mountListing();
    const QStringList programsBefore = QDir(m_mount + u"/PROGRAMS"_s).entryList(QDir::Files);
    ModalWatcher watcher(QMessageBox::Yes);
    frmMain w;
    putRoot(w, root());
    addEntry(w, u"Song.mp3"_s, u"Song.mp3 V7"_s);
    for (const char* number : {"2", "1"}) { // a new playlist, then one to overwrite
        watcher.clear();
        w.txtList->setText(QString::fromLatin1(number));
        QTest::mouseClick(w.cmdSave, Qt::LeftButton);
        QVERIFY(watcher.count() >= 1);
        const SeenBox& box = watcher.last();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // FAT resolves the folder in any letter case, so the path may be spelt either way.
        const QString file = root() + u"Programs/Program"_s + QLatin1String(number) + u".txt"_s;
        QVERIFY2(box.text.contains(file, Qt::CaseInsensitive), qPrintable(box.text));
        static const QRegularExpression reason(u"read-only|not writable"_s,
                                               QRegularExpression::CaseInsensitiveOption);
        QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    }
    QCOMPARE(mountListing(), before);
    QCOMPARE(QDir(m_mount + u"/PROGRAMS"_s).entryList(QDir::Files), programsBefore);
    const QByteArray imageBefore = m_fat.imageHash();
    QVERIFY(w.close()); // unload: the library file cannot be written either; the window closes
    QVERIFY(!w.isVisible());
    QCOMPARE(m_fat.imageHash(), imageBefore);
}

QTEST_MAIN(TestFatCard)
#include "tst_fatCard.moc"
