// A real FAT card, mounted read-only: FAT's own letter-case rules and a write-protected card.

#include "editor/drive_list.h"
#include "editor/frmMain.h"

#include <QPushButton> // before the watcher, which needs the complete button types

#include "tests/support/run_tool.h"
#include "tests/support/modal_watcher.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QByteArray md5(const QString& path) {
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    return f.open(QIODevice::ReadOnly) && hash.addData(&f) ? hash.result().toHex() : QByteArray();
}

QByteArray entry(const QByteArray& adv) {
    return adv.leftJustified(79, ' ', true) + "\r\n";
}

QStringList texts(const QListWidget* list) {
    QStringList t;
    for (int i = 0; i < list->count(); ++i)
        t << list->item(i)->text();
    return t;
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
    bool put(const QString& cardName, const QByteArray& bytes);
    QString root() const { return m_mount + u'/'; }
    QStringList mountListing() const {
        return QDir(m_mount).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
    QString m_image;
    QString m_mount;
    bool m_mounted = false;
};

bool TestFatCard::put(const QString& cardName, const QByteArray& bytes) {
    const QString local = m_dir.filePath(u"payload"_s);
    QFile f(local);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return runTool(u"mcopy"_s, {u"-i"_s, m_image, local, u"::"_s + cardName});
}

void TestFatCard::initTestCase() {
    for (const char* tool : {"mkfs.vfat", "mcopy", "mmd", "fusefat", "fusermount"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty() &&
            QStandardPaths::findExecutable(QLatin1String(tool), {u"/sbin"_s, u"/usr/sbin"_s}).isEmpty())
            QSKIP(qPrintable(u"%1 is not installed"_s.arg(QLatin1String(tool))));
    if (!QFile::exists(u"/dev/fuse"_s))
        QSKIP("FUSE is not available");
    QVERIFY(m_dir.isValid());
    m_image = m_dir.filePath(u"card.img"_s);
    m_mount = m_dir.filePath(u"card"_s);
    QVERIFY(QDir().mkpath(m_mount));

    QString mkfs = QStandardPaths::findExecutable(u"mkfs.vfat"_s);
    if (mkfs.isEmpty())
        mkfs = QStandardPaths::findExecutable(u"mkfs.vfat"_s, {u"/sbin"_s, u"/usr/sbin"_s});
    QString out;
    QVERIFY2(runTool(mkfs, {u"-C"_s, u"-n"_s, u"VELTRIO"_s, m_image, u"8192"_s}, &out), qPrintable(out));
    QVERIFY(put(u"Song.mp3"_s, "audio"));  // a long name in mixed case
    QVERIFY(put(u"SONG2.MP3"_s, "audio")); // an upper-case short name: not in the library
    QVERIFY(put(u"b.mp3"_s, "audio"));     // stored as a short name, shown as B.MP3
    QVERIFY(put(u"SONG.ADV"_s, "Song.mp31V4 P9\r\n"));
    QVERIFY(runTool(u"mmd"_s, {u"-i"_s, m_image, u"::PROGRAMS"_s}));
    QVERIFY(put(u"PROGRAMS/PROGRAM1.TXT"_s,
                entry("song.MP3 V7 P1") + entry("b.mp3 V5") + entry("missing.mp3 V7") + "end\r\n"));
    QVERIFY(put(u"PROGRAMS/PROGRAM1.ADV"_s, "On FAT\n\r\r\n"));

    if (!runTool(u"fusefat"_s, {u"-o"_s, u"ro"_s, m_image, m_mount}, &out))
        QSKIP(qPrintable(u"fusefat could not mount the image: "_s + out));
    m_mounted = true;
    const QDeadlineTimer deadline(10000);
    while (!QStorageInfo(m_mount).fileSystemType().contains("fuse") && !deadline.hasExpired())
        QTest::qWait(20);
    if (!QStorageInfo(m_mount).fileSystemType().contains("fuse"))
        QSKIP("the FAT image did not appear as a mounted volume");
}

void TestFatCard::cleanupTestCase() {
    if (m_mounted)
        runTool(u"fusermount"_s, {u"-u"_s, m_mount});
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
    QLineEdit* edit = w.drvCard->lineEdit();
    QTest::keyClicks(edit, root());
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(texts(w.lstCard), QStringList{u"Song.mp3"_s});
    // The library file cannot be written on a write-protected card: the listing's message.
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().icon, QMessageBox::Information);
    QVERIFY(watcher.last().text.startsWith(
        u"Please select the drive with the SD card from the pull down list!"_s));

    // The track settings file is found whatever its letter case.
    w.lstCard->setCurrentRow(0);
    QTest::mouseClick(w.cmdAdd, Qt::LeftButton);
    QCOMPARE(texts(w.lstListAdv), QStringList{u"Song.mp31V4 P9"_s});
    QCOMPARE(watcher.count(), 1);
}

void TestFatCard::openFindsNamesInAnyCase() {
    ModalWatcher watcher;
    frmMain w;
    w.drvCard->setEditText(root());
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
    w.drvCard->setEditText(root());
    w.lstList->addItem(u"Song.mp3"_s);
    w.lstListAdv->addItem(u"Song.mp3 V7"_s);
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
    const QByteArray imageBefore = md5(m_image);
    QVERIFY(w.close()); // unload: the library file cannot be written either; the window closes
    QVERIFY(!w.isVisible());
    QCOMPARE(md5(m_image), imageBefore);
}

QTEST_MAIN(TestFatCard)
#include "tst_fatCard.moc"
