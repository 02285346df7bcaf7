// Card faults while the window is open: the card taken away, a write-protected card, and another
// card chosen between "Advanced" and "Save Settings". Each operation afterwards ends in a clear
// message, the playlist in the window is kept, and no byte on any card changes unasked.

#include "hostile_support.h"

#include "printing/PrintDialog.h"

#include "tests/support/fat_image.h"
#include "tests/support/service.h"

#include <QLabel>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace hostile;
using ui::programTitle;

namespace {

// Files only need to exist; their bytes are not audio, so the preview below fails on them.
const QByteArray kAudio = "not really audio, only bytes";

QByteArray entry(const QByteArray& adv) {
    // Pads the line with spaces, or cuts it, to 79 characters and ends it with CRLF: "Song.mp3 V4
    // P5" has 14 characters and gets 65 spaces, for 81 bytes in all.
    return adv.leftJustified(79, ' ', true) + "\r\n";
}

// The playlist as the window holds it: both lists and the name.
struct Playlist {
    QStringList shown;
    QStringList adv;
    QString name;
    // The defaulted comparison checks both lists and the name, so one QCOMPARE shows the whole
    // playlist was kept.
    friend bool operator==(const Playlist&, const Playlist&) = default;
};

Playlist playlistOf(const Driver& d) {
    return {texts(d.list("lstList")), texts(d.list("lstListAdv")), d.get<QLineEdit>("txtName")->text()};
}

bool allCritical(const QList<SeenBox>& boxes) {
    // True only if there was at least one box and every box is critical, has only Ok and carries
    // the program title; an empty list is false, so a missing message fails.
    return !boxes.isEmpty() && std::all_of(boxes.begin(), boxes.end(), [](const SeenBox& b) {
        return b.icon == QMessageBox::Critical && b.buttons == QMessageBox::Ok && b.title == programTitle();
    });
}

} // namespace

class TestCardFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cardTakenAway();
    void otherCardBeforeSaveSettings_data();
    void otherCardBeforeSaveSettings();
    void writeProtectedFatCard();

private:
    // Receives the PDF output, so printing in these tests writes a temporary file instead of going
    // to a printer.
    QTemporaryDir m_printDir;
};

void TestCardFaults::initTestCase() {
    QVERIFY(m_printDir.isValid());
    QPrinter& printer = PrintDialog::currentPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    // The shared current printer is switched to PDF once, before any test runs.
    printer.setOutputFileName(m_printDir.filePath(u"out.pdf"_s));
}

void TestCardFaults::cardTakenAway() {
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString card = outside.filePath(u"card"_s);
    const QString root = card + u'/';
    QVERIFY(put(card, u"Song.mp3"_s, kAudio));
    QVERIFY(put(card, u"Other.mp3"_s, kAudio));
    QVERIFY(
        put(card, u"Programs/Program1.txt"_s, entry("Song.mp3 V4 P5") + entry("Other.mp3 V7") + "end\r\n"));
    // The first line of the .adv file is the playlist name, as "On FAT" shows later.
    QVERIFY(put(card, u"Programs/Program1.adv"_s, "Show\n\r\r\n"));

    Driver d;
    d.chooseRoot(root);
    QCOMPARE(rows(d.list("lstCard")), 2);
    d.get<QLineEdit>("txtList")->setText(u"1"_s);
    d.click(u"Open"_s, "cmdLoad");
    d.select("lstCard", 0);
    // Opening playlist 1 gave two rows; adding the selected card row makes the three counted
    // below.
    d.click(u">"_s, "cmdAdd");
    d.select("lstCard", 0);
    d.click(u"Advanced (card)"_s, "cmdCardAdvanced");
    QVERIFY(d.adv());
    // The pause is typed but not saved, so for now it lives only in the settings window.
    d.adv()->pauseBox(0)->setText(u"30"_s);
    QVERIFY2(d.seen.isEmpty(), qPrintable(d.report()));
    const Playlist kept = playlistOf(d);
    QCOMPARE(kept.shown.size(), 3);

    // The card leaves the reader.
    QVERIFY(QDir(card).removeRecursively());

    struct Step {
        const char* operation;
        const char* control;
        QMessageBox::StandardButton answer;
    };
    // Number 2 has no file, so Save writes a new playlist and Open looks for one that is not
    // there.
    d.get<QLineEdit>("txtList")->setText(u"2"_s);
    for (const Step& step :
         {Step{">", "cmdAdd", QMessageBox::Ok}, Step{">>>", "cmdAddAll", QMessageBox::Ok},
          Step{"Open", "cmdLoad", QMessageBox::Ok}, Step{"Save", "cmdSave", QMessageBox::Yes},
          Step{"Delete", "cmdDelete", QMessageBox::Yes},
          Step{"Advanced (card)", "cmdCardAdvanced", QMessageBox::Ok}}) {
        // These two act on the selected card row, so one is selected before each.
        if (QLatin1String(step.control) == "cmdAdd"_L1 || QLatin1String(step.control) == "cmdCardAdvanced"_L1)
            d.select("lstCard", 0);
        const QList<SeenBox> boxes = d.click(QLatin1String(step.operation), step.control, step.answer);
        QVERIFY2(allCritical(boxes), qPrintable(QLatin1String(step.operation) + u"\n"_s + d.report()));
        QCOMPARE(playlistOf(d), kept);
    }
    // The settings window stays open with what was typed.
    QVERIFY(d.adv());
    // Saving the settings with the card gone fails with a critical message, but the window stays
    // open.
    QVERIFY(allCritical(d.clickAdv(u"Save Settings (card)"_s, "cmdSave")));
    QVERIFY(d.adv());
    QCOMPARE(d.adv()->pauseBox(0)->text(), u"30"_s);

    d.select("lstList", 0);
    const QList<SeenBox> preview = d.click(u"Preview"_s, "cmdPreview");
    QCOMPARE(preview.size(), 1);
    QCOMPARE(preview.first().text, u"Error with input file"_s);
    // The preview fails with a single box that has no icon, unlike the critical messages of the
    // other steps.
    QCOMPARE(preview.first().icon, QMessageBox::NoIcon);

    // Printing needs no card.
    QFile::remove(m_printDir.filePath(u"out.pdf"_s));
    QVERIFY(d.run(u"Print Playlist"_s, QMessageBox::Ok, [&] {
                 d.w->PrintList(d.list("lstList"), 1, d.get<QLineEdit>("txtName")->text());
             }).isEmpty());
    QVERIFY(QFileInfo(m_printDir.filePath(u"out.pdf"_s)).size() > 0);
    QCOMPARE(playlistOf(d), kept);
    // Nothing was made in the card's place.
    QVERIFY(!QFileInfo::exists(card));
    // The folder that held the card is empty, so no step made anything in its place.
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(),
             0);

    // The card comes back: the playlist in the window and the typed settings are saved whole.
    QVERIFY(put(card, u"Song.mp3"_s, kAudio));
    QVERIFY(put(card, u"Other.mp3"_s, kAudio));
    // Only the two songs are back, with no Programs folder; saving the settings now works and
    // closes the window.
    QVERIFY(d.clickAdv(u"Save Settings (card)"_s, "cmdSave").isEmpty());
    QVERIFY(!d.adv());
    QCOMPARE(QFile(card + u"/Other.adv"_s).open(QIODevice::ReadOnly), true);
    {
        QFile adv(card + u"/Other.adv"_s);
        QVERIFY(adv.open(QIODevice::ReadOnly));
        // V7 comes from the loaded playlist line and P30 is the pause typed before the card was
        // taken away.
        QCOMPARE(adv.readAll(), "Other.mp3 V7 P30\r\n"_ba);
    }
    QVERIFY(d.click(u"Save again"_s, "cmdSave", QMessageBox::Yes).isEmpty());
    QFile saved(card + u"/Programs/Program2.txt"_s);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The Programs folder was gone, yet the playlist is saved: the two loaded entries, then the
    // row added at the start.
    QCOMPARE(saved.readAll(),
             entry("Song.mp3 V4 P5") + entry("Other.mp3 V7") + entry("Other.mp3 V7") + "end\r\n");

    // Taken away again: the unload says so, and the window still closes.
    QVERIFY(QDir(card).removeRecursively());
    bool closed = false;
    // With the card gone again, closing reports a critical message yet still returns true.
    const QList<SeenBox> unload = d.run(u"unload"_s, QMessageBox::Ok, [&] { closed = d.w->close(); });
    QVERIFY(closed);
    QVERIFY(allCritical(unload));
    QVERIFY(!d.w->isVisible());
    QVERIFY(!QFileInfo::exists(card));
}

void TestCardFaults::otherCardBeforeSaveSettings_data() {
    QTest::addColumn<bool>("otherHasTrack");
    // Whether card b also holds Song.mp3, the track whose settings are being typed.
    QTest::newRow("the other card lacks the track") << false;
    QTest::newRow("the other card holds the track too") << true;
}

void TestCardFaults::otherCardBeforeSaveSettings() {
    QFETCH(bool, otherHasTrack);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString a = outside.filePath(u"a"_s);
    const QString b = outside.filePath(u"b"_s);
    QVERIFY(put(a, u"Song.mp3"_s, kAudio));
    // The V5 already stored for Song.mp3 stays in the saved line, and the typed pause is added to
    // it.
    QVERIFY(put(a, u"Song.adv"_s, "Song.mp3 V5\r\n"));
    QVERIFY(put(b, u"Other.mp3"_s, kAudio));
    if (otherHasTrack)
        QVERIFY(put(b, u"Song.mp3"_s, kAudio));
    QVERIFY(QDir().mkpath(a + u"/Programs"_s) && QDir().mkpath(b + u"/Programs"_s));

    Driver d;
    d.chooseRoot(a + u'/');
    d.select("lstCard", 0);
    d.click(u"Advanced (card)"_s, "cmdCardAdvanced");
    QVERIFY(d.adv());
    d.adv()->pauseBox(0)->setText(u"12"_s);
    // The settings were opened on card a, but card b is the one chosen when they are saved.
    d.chooseRoot(b + u'/');
    // Fingerprints cover both cards, so a change to any byte on either one shows up.
    const Fingerprints before = fingerprints(outside.path());

    const QList<SeenBox> boxes = d.clickAdv(u"Save Settings"_s, "cmdSave");
    if (otherHasTrack) {
        // The card shown now is where the settings go.
        QVERIFY2(boxes.isEmpty(), qPrintable(d.report()));
        QVERIFY(!d.adv());
        // Only b/Song.adv is new or changed; card a is untouched.
        QCOMPARE(changedEntries(before, fingerprints(outside.path())), QStringList{u"b/Song.adv"_s});
        QFile adv(b + u"/Song.adv"_s);
        QVERIFY(adv.open(QIODevice::ReadOnly));
        QCOMPARE(adv.readAll(), "Song.mp3 V5 P12\r\n"_ba);
        return;
    }
    QVERIFY(allCritical(boxes));
    // The message names the current card's root and the quoted track it lacks.
    QVERIFY2(boxes.first().text.contains(b + u'/') && boxes.first().text.contains(u"\"Song.mp3\""_s),
             qPrintable(boxes.first().text));
    QVERIFY(d.adv());
    QCOMPARE(d.adv()->pauseBox(0)->text(), u"12"_s);
    // Nothing was written on either card, and the typed pause is still in the open window.
    QCOMPARE(changedEntries(before, fingerprints(outside.path())), QStringList());

    // Back to the first card: the settings typed are still there and now reach their track.
    d.chooseRoot(a + u'/');
    // Back on card a, the same window saves what was typed.
    QVERIFY(d.clickAdv(u"Save Settings"_s, "cmdSave").isEmpty());
    QVERIFY(!d.adv());
    QFile adv(a + u"/Song.adv"_s);
    QVERIFY(adv.open(QIODevice::ReadOnly));
    QCOMPARE(adv.readAll(), "Song.mp3 V5 P12\r\n"_ba);
    QVERIFY(!QFileInfo::exists(b + u"/Song.adv"_s));
}

void TestCardFaults::writeProtectedFatCard() {
    // Skipped when the FUSE tools are missing; requireService returns false then.
    if (!requireService(u"FUSE"_s, FatImage::missing().isEmpty(), FatImage::missing()))
        return;
    FatImage fat;
    QString out;
    QVERIFY2(fat.create(&out), qPrintable(out));
    QVERIFY(fat.put(u"Song.mp3"_s, kAudio));
    QVERIFY(fat.put(u"Other.mp3"_s, kAudio));
    QVERIFY(fat.put(u"Song.adv"_s, "Song.mp31V4 P9\r\n"));
    QVERIFY(fat.mkdir(u"Programs"_s));
    QVERIFY(fat.put(u"Programs/Program1.txt"_s, entry("Song.mp3 V7 P1") + entry("Other.mp3 V7") + "end\r\n"));
    QVERIFY(fat.put(u"Programs/Program1.adv"_s, "On FAT\n\r\r\n"));
    QVERIFY(fat.put(u"Programs/RootDir.txt"_s, entry("old") + "end\r\n"));
    // A hash of the whole image file, compared after unmounting to show the image itself never
    // changed.
    const QByteArray imageBefore = fat.imageHash();
    QVERIFY(!imageBefore.isEmpty());

    // Read-only: fusefat must never write.
    if (!requireService(u"FUSE"_s, fat.mountReadOnly(&out), out))
        return;
    const QString mount = fat.mountPoint();
    // Fingerprints of the mounted tree, to show after the test that no entry changed.
    const Fingerprints before = fingerprints(mount);

    Driver d;
    // Listing reads the card; the library file cannot be written: the listing's message.
    const QList<SeenBox> listing = d.chooseRoot(mount + u'/');
    // Listing gives exactly one informational message and no critical one.
    QCOMPARE(listing.size(), 1);
    QCOMPARE(listing.first().icon, QMessageBox::Information);
    QVERIFY2(listing.first().informative.contains(u"is write-protected: its lock switch is set"_s),
             qPrintable(listing.first().informative));
    // Only the two audio files are listed, in sorted order.
    QCOMPARE(texts(d.list("lstCard")), (QStringList{u"Other.mp3"_s, u"Song.mp3"_s}));
    // Reading works as on any card.
    d.click(u">>>"_s, "cmdAddAll");
    QCOMPARE(texts(d.list("lstListAdv")), (QStringList{u"Other.mp3 V7"_s, u"Song.mp31V4 P9"_s}));
    d.get<QLineEdit>("txtList")->setText(u"1"_s);
    QVERIFY(d.click(u"Open"_s, "cmdLoad").isEmpty());
    // Open replaces both lists with playlist 1, and its .adv file supplies the name.
    QCOMPARE(texts(d.list("lstListAdv")), (QStringList{u"Song.mp3 V7 P1"_s, u"Other.mp3 V7"_s}));
    QCOMPARE(d.get<QLineEdit>("txtName")->text(), u"On FAT"_s);
    d.select("lstList", 0);
    d.click(u"Advanced (playlist)"_s, "cmdListAdanced");
    d.adv()->pauseBox(1)->setText(u"40"_s);
    QVERIFY(d.clickAdv(u"Save Settings (playlist)"_s, "cmdSave").isEmpty());
    const Playlist kept = playlistOf(d);
    // The pause saved for the playlist entry goes into the window's line only, so nothing is
    // written to the card here.
    QCOMPARE(kept.adv.first(), u"Song.mp3 V7 P1 P40"_s);

    // Every write fails with the system's reason; the window keeps everything.
    static const QRegularExpression readOnly(u"read-only|not writable|permission"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    // Number 2 is a new playlist and number 1 an existing one; the pattern for the expected reason
    // matches any of several wordings, ignoring case.
    for (const char* number : {"2", "1"}) {
        d.get<QLineEdit>("txtList")->setText(QLatin1String(number));
        const QList<SeenBox> save = d.click(u"Save "_s + QLatin1String(number), "cmdSave", QMessageBox::Yes);
        // Playlist 1 exists: the overwrite question comes first.
        QCOMPARE(save.size(), QLatin1String(number) == "1"_L1 ? 2 : 1);
        // Whatever came first, the last box must be the critical one.
        QVERIFY2(allCritical({save.last()}), qPrintable(d.report()));
        QVERIFY2(save.last().text.contains(readOnly), qPrintable(save.last().text));
        QCOMPARE(playlistOf(d), kept);
    }
    const QList<SeenBox> del = d.click(u"Delete"_s, "cmdDelete", QMessageBox::Yes);
    QCOMPARE(del.size(), 2); // the question, then the failure
    QCOMPARE(del.last().icon, QMessageBox::Critical);
    QVERIFY2(del.last().text.contains(readOnly), qPrintable(del.last().text));

    // Row 1 of the sorted card list is Song.mp3.
    d.select("lstCard", 1);
    d.click(u"Advanced (card)"_s, "cmdCardAdvanced");
    QVERIFY(d.adv());
    d.adv()->pauseBox(0)->setText(u"3"_s);
    // Saving card settings fails on the read-only card, the window stays open, and Cancel then
    // closes it.
    const QList<SeenBox> adv = d.clickAdv(u"Save Settings (card)"_s, "cmdSave");
    QVERIFY(allCritical(adv));
    QVERIFY2(adv.first().text.contains(readOnly), qPrintable(adv.first().text));
    QVERIFY(d.adv());
    d.clickAdv(u"Cancel"_s, "cmdCancel");

    // Still usable: editing, printing, and an unload that reports the library file.
    d.select("lstList", 1);
    d.click(u"Move Up"_s, "cmdMoveUp");
    // Editing the list still works on a card that cannot be written.
    QCOMPARE(texts(d.list("lstList")), (QStringList{u"Other.mp3"_s, u"Song.mp3"_s}));
    QVERIFY(d.inStep());
    QVERIFY(d.run(u"Print Library"_s, QMessageBox::Ok, [&] {
                 d.w->PrintList(d.list("lstCard"), 1, u"Directory of "_s + mount + u'/');
             }).isEmpty());
    bool closed = false;
    // The unload reports a critical message yet the window still closes.
    QVERIFY(allCritical(d.run(u"unload"_s, QMessageBox::Ok, [&] { closed = d.w->close(); })));
    QVERIFY(closed);

    // No entry on the mounted card changed during any step.
    QCOMPARE(changedEntries(before, fingerprints(mount)), QStringList());
    QVERIFY(fat.unmount());
    // After unmounting, the image's bytes hash exactly as before the test.
    QCOMPARE(fat.imageHash(), imageBefore);
}

QTEST_MAIN(TestCardFaults)
#include "tst_card_faults.moc"
