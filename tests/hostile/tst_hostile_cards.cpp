// Hostile cards: every window operation on a card that holds broken, huge or strange files ends
// normally or in a clear message, and no file changes unless the user saved it.

#include "hostile_support.h"

#include "printing/PrintDialog.h"

#include <QLabel>
#include <QPrinter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
using namespace hostile;
using ui::programTitle;

namespace {

// Bytes written as the MP3 file in most cases; only the cases that read tone.mp3 give a track real
// audio.
const QByteArray kAudio = "not really audio, only bytes";

// Builds one playlist line: the text padded with spaces or cut to 79 bytes, then CR LF, 81 bytes
// in all. For example "Song.mp3 V7" has 11 bytes and gets 68 spaces.
QByteArray entry(const QByteArray& adv) {
    return adv.leftJustified(79, ' ', true) + "\r\n";
}

// The outside folder holds the card folder "card" and a decoy beside it that a path leaving the
// card would reach.
struct Fixture {
    // Path of the temporary folder; fingerprints cover every entry below it, so a write that
    // leaves the card folder is caught too.
    QString outside;
    QString card() const { return outside + u"/card"_s; }
    // Names are relative to the card folder; putRaw takes the name as bytes, so a name that is not
    // UTF-8 can be made.
    bool put(const QString& name, const QByteArray& bytes) const { return hostile::put(card(), name, bytes); }
    bool putRaw(const QByteArray& name, const QByteArray& bytes) const {
        return hostile::putRaw(card(), name, bytes);
    }
    bool mkdir(const QString& name) const { return QDir().mkpath(card() + u'/' + name); }
    // Writes the bytes as playlist 1, the file Open reads when txtList holds "1".
    bool playlist(const QByteArray& bytes) const { return put(u"Programs/Program1.txt"_s, bytes); }
};

// One row of the data-driven test: build makes the card, and the other fields are what
// everyOperation expects after its fixed script of window operations.
struct HostileCase {
    const char* name;
    // Returns false when any file cannot be made; the test then fails before the window is driven.
    std::function<bool(const Fixture&)> build;
    QStringList changed; // entries below the outside folder that the script's saves change
    QStringList mustSee; // fragments of message texts the user must have been shown
    // Compared only when Open did not fail with a critical box, and only when this list is
    // non-empty or Open showed no box at all.
    QStringList opened;  // lstList after Open, when Open lists the playlist
    // std::nullopt skips the check of txtName; an empty QString requires an empty name.
    std::optional<QString> openedName = std::nullopt; // txtName after Open
};

// What the script's saves write when nothing stops them. Program2.txt is absent because the script
// deletes it again, while Program2.adv, its name file, stays; Song.adv comes from the card-side
// Advanced save.
const QStringList kUsualChanges{u"card/Programs/Program2.adv"_s, u"card/Programs/RootDir.txt"_s,
                                u"card/Song.adv"_s};
// Cases append CR LF and the left-out lines to this text to check which entries were reported as
// missing.
const QString kOmitted = u"The following files were ommited since they were not found on your card!"_s;
const QString kListing = u"Please select the drive with the SD card from the pull down list!"_s;

// Built afresh on each call: everyOperation_data takes only the names, and everyOperation builds
// the list again to take its row by index.
QList<HostileCase> cases() {
    QList<HostileCase> list;
    list.append({"garbage playlist file",
                 [](const Fixture& f) {
                     // 64 KiB of random bytes from a fixed seed, so every run writes the same junk
                     // and a failure can be repeated.
                     QByteArray junk(64 * 1024, Qt::Uninitialized);
                     QRandomGenerator gen(20261213);
                     for (char& c : junk)
                         c = char(gen.bounded(256));
                     // opened is empty: if Open shows no box, the playlist must come out with no
                     // entries.
                     return f.put(u"Song.mp3"_s, kAudio) && f.playlist(junk);
                 },
                 kUsualChanges,
                 {},
                 {}});
    list.append({"binary bytes around a real entry",
                 [](const Fixture& f) {
                     // A line of control and high bytes before the real entry, and an entry-like
                     // line with a byte order mark and escape codes after it; only Song.mp3 may be
                     // listed.
                     return f.put(u"Song.mp3"_s, kAudio) &&
                            f.playlist("\x01\x02\xff\xfe\x80\x81\x9d\r\n"_ba + entry("Song.mp3 V5") +
                                       "\xef\xbb\xbf\x1b[2J.MP3 V7\r\nend\r\n"_ba);
                 },
                 kUsualChanges,
                 {kOmitted},
                 {u"Song.mp3"_s},
                 u"Program #1"_s});
    list.append({"50 MB playlist file",
                 [](const Fixture& f) {
                     // The file first gets one real entry, then is grown with zero bytes to 50
                     // MiB; the message must name the 8388608-byte (8 MiB) limit.
                     if (!f.put(u"Song.mp3"_s, kAudio) || !f.playlist(entry("Song.mp3 V7")))
                         return false;
                     // Sparse: the test needs the size, not 50 MB of disk.
                     return QFile::resize(f.card() + u"/Programs/Program1.txt"_s, 50 * 1024 * 1024);
                 },
                 kUsualChanges,
                 {u"larger than 8388608 bytes"_s},
                 {}});
    list.append({"1 MB line in the playlist file",
                 [](const Fixture& f) {
                     // A 1 MiB line ending in ".mp3 V7" comes before the real entry, which must
                     // still be read.
                     return f.put(u"Song.mp3"_s, kAudio) &&
                            f.playlist(QByteArray(1024 * 1024, 'x') + ".mp3 V7\r\n" + entry("Song.mp3 V6") +
                                       "end\r\n");
                 },
                 kUsualChanges,
                 {kOmitted},
                 {u"Song.mp3"_s}});
    list.append({"1 MB first line in a track settings file",
                 [](const Fixture& f) {
                     // Grows by " P1" until the line reaches 1,000,000 bytes: 11 + 3 × 333330
                     // gives 1,000,001, still under the 1048576-byte limit tested by the next
                     // case.
                     QByteArray adv = "Song.mp3 V3";
                     while (adv.size() < 1000 * 1000)
                         adv += " P1";
                     return f.put(u"Song.mp3"_s, kAudio) && f.put(u"Song.adv"_s, adv) &&
                            f.playlist(entry("Song.mp3 V7") + "end\r\n");
                 },
                 kUsualChanges,
                 {},
                 {u"Song.mp3"_s}});
    list.append({"track settings file over 1 MiB",
                 [](const Fixture& f) {
                     // 2 MiB of 'P', over the 1048576-byte limit that the message must name.
                     return f.put(u"Song.mp3"_s, kAudio) &&
                            f.put(u"Song.adv"_s, QByteArray(2 * 1024 * 1024, 'P')) &&
                            f.playlist(entry("Song.mp3 V7") + "end\r\n");
                 },
                 // Nothing can be read, so nothing is added and the library file is not written.
                 {u"card/Programs/Program2.adv"_s},
                 {kListing, u"larger than 1048576 bytes"_s},
                 {u"Song.mp3"_s}});
    list.append({"lines of NUL bytes",
                 [](const Fixture& f) {
                     // NUL bytes inside the settings file, the name file and playlist lines; the
                     // name file "Na\0me" must show as "Name".
                     return f.put(u"Song.mp3"_s, kAudio) && f.put(u"Song.adv"_s, "Song.mp3\0 V7 P3\r\n"_ba) &&
                            f.put(u"Programs/Program1.adv"_s, "Na\0me\n\r\r\n"_ba) &&
                            f.playlist(QByteArray(200, '\0') + "\r\n" + "Song.mp3\0V7\r\n"_ba +
                                       "\0end\r\n"_ba + QByteArray(79, '\0') + "\r\nend\r\n");
                 },
                 kUsualChanges,
                 {kOmitted},
                 {u"Song.mp3"_s},
                 u"Name"_s});
    list.append({"LF-only playlist file",
                 [](const Fixture& f) {
                     // The first card row is Other.mp3, so the card-side save writes Other.adv
                     // instead of Song.adv.
                     return f.put(u"Song.mp3"_s, kAudio) && f.put(u"Other.mp3"_s, kAudio) &&
                            f.playlist("Song.mp3 V7\nOther.mp3 V7\nend\n");
                 },
                 {u"card/Other.adv"_s, u"card/Programs/Program2.adv"_s, u"card/Programs/RootDir.txt"_s},
                 {},
                 {u"Song.mp3"_s}});
    list.append({"CR-only playlist file",
                 [](const Fixture& f) {
                     // Lines end in a bare CR; both Song.mp3 entries are expected, including the
                     // one after the "end" line.
                     return f.put(u"Song.mp3"_s, kAudio) && f.playlist("Song.mp3 V4\rend\rSong.mp3 V6\r\r\r");
                 },
                 kUsualChanges,
                 {},
                 {u"Song.mp3"_s, u"Song.mp3"_s}});
    list.append({"end variants",
                 [](const Fixture& f) {
                     // The expected omitted text starts at "End": the first three variants are not
                     // reported as missing files, while End, eNd, end.mp3 V7 and the line with a
                     // NUL are.
                     return f.put(u"Song.mp3"_s, kAudio) &&
                            f.playlist(
                                "end\r\nEND\r\n   end   \r\nEnd\r\neNd\r\nend.mp3 V7\r\nend \x00\r\n"_ba +
                                entry("Song.mp3 V7") + "end");
                 },
                 kUsualChanges,
                 {kOmitted + u"\r\nEnd\r\neNd\r\nend.mp3 V7\r\nend \0"_s},
                 {u"Song.mp3"_s}});
    list.append({"names with spaces",
                 [](const Fixture& f) {
                     // tone.mp3 gives this track real audio, so its preview has something to play.
                     QFile tone(QStringLiteral(VELTRIO_SOURCE_DIR "/tests/preview/fixtures/tone.mp3"));
                     return tone.open(QIODevice::ReadOnly) && f.put(u"My Song.mp3"_s, tone.readAll()) &&
                            f.put(u" lead.mp3"_s, kAudio) && f.put(u"trail .mp3"_s, kAudio) &&
                            f.playlist(entry("  My Song.mp3 V7") + entry(" lead.mp3 V7") +
                                       entry("trail .mp3 V7") + "end\r\n");
                 },
                 {u"card/ lead.adv"_s, u"card/Programs/Program2.adv"_s, u"card/Programs/RootDir.txt"_s},
                 // The playlist's reader trims spaces, so " lead.mp3" cannot be found by its entry.
                 {kOmitted + u"\r\nlead.mp3 V7"_s},
                 {u"My Song.mp3"_s, u"trail .mp3"_s}});
    list.append({"letter case differs from the card",
                 [](const Fixture& f) {
                     // The card's settings file is in upper case and the playlist entry in mixed
                     // case; both must still reach Song.mp3.
                     QFile tone(QStringLiteral(VELTRIO_SOURCE_DIR "/tests/preview/fixtures/tone.mp3"));
                     return tone.open(QIODevice::ReadOnly) && f.put(u"Song.mp3"_s, tone.readAll()) &&
                            f.put(u"SONG.ADV"_s, "Song.mp3 V2  P9\r\n") &&
                            f.playlist(entry("sONG.MP3 V7") + "end\r\n");
                 },
                 // The settings go into the file that is there, in its own letter case.
                 {u"card/Programs/Program2.adv"_s, u"card/Programs/RootDir.txt"_s, u"card/SONG.ADV"_s},
                 {},
                 {u"sONG.MP3"_s}});
    list.append({"Windows-1252 names",
                 [](const Fixture& f) {
                     // The playlist and settings bytes are in the card's code page, not UTF-8, as
                     // the card holds them.
                     return f.put(u"Café Müller.mp3"_s, kAudio) && f.put(u"Ærø€.mp3"_s, kAudio) &&
                            f.put(u"Café Müller.adv"_s, "Caf\xe9 M\xfcller.mp31V2 P8 P3\r\n") &&
                            f.playlist(entry("\xc6r\xf8\x80.mp3 V7") + entry("Caf\xe9 M\xfcller.mp3 V9") +
                                       "end\r\n");
                 },
                 // The library reads "Ærø€" as "AErø€": it comes first, and its settings are saved.
                 {u"card/Programs/Program2.adv"_s, u"card/Programs/RootDir.txt"_s, u"card/Ærø€.adv"_s},
                 {},
                 {u"Ærø€.mp3"_s, u"Café Müller.mp3"_s}});
    list.append({"names beyond Windows-1252",
                 [](const Fixture& f) {
                     return f.put(u"Ωmega.mp3"_s, kAudio) && f.put(u"日本語.mp3"_s, kAudio) &&
                            f.playlist(entry("???.mp3 V7") + "end\r\n");
                 },
                 // The card's code page holds neither name: the track settings file says "?".
                 {u"card/Programs/Program2.adv"_s, u"card/Programs/RootDir.txt"_s, u"card/Ωmega.adv"_s},
                 {kOmitted + u"\r\n???.mp3 V7"_s},
                 {}});
    // The same name as bytes in the card's code page, while the card folder holds it as non-UTF-8
    // bytes.
    list.append({"name bytes that are not UTF-8",
                 [](const Fixture& f) {
                     // No path made from such a name leads back to the file: it is left out.
                     return f.put(u"Song.mp3"_s, kAudio) && f.putRaw("Caf\xe9.mp3", kAudio) &&
                            f.putRaw("Caf\xe9.adv", "Caf\xe9.mp35V1\r\n") &&
                            f.playlist(entry("Caf\xe9.mp3 V7") + entry("Song.mp3 V7") + "end\r\n");
                 },
                 kUsualChanges,
                 {kOmitted + u"\r\nCaf\u00e9.mp3 V7"_s},
                 {u"Song.mp3"_s}});
    list.append({"question marks in names",
                 [](const Fixture& f) {
                     return f.put(u"What?.mp3"_s, kAudio) && f.put(u"?.mp3"_s, kAudio) &&
                            f.playlist(entry("??.mp3 V7") + entry("What?.mp3 V7") + entry("?.mp3 V2") +
                                       "end\r\n");
                 },
                 {u"card/?.adv"_s, u"card/Programs/Program2.adv"_s, u"card/Programs/RootDir.txt"_s},
                 {kOmitted + u"\r\n??.mp3 V7"_s},
                 {u"What?.mp3"_s, u"?.mp3"_s}});
    list.append({"255-byte names",
                 [](const Fixture& f) {
                     // 251 letters plus ".mp3" make a 255-byte name; the second playlist line
                     // holds only its first 79 bytes and must not be listed.
                     const QByteArray name = QByteArray(251, 'L') + ".mp3";
                     return f.put(QString::fromLatin1(name), kAudio) &&
                            f.playlist(name + " V7\r\n" + name.left(79) + "\r\nend\r\n");
                 },
                 // Its default string is longer than a line: the settings cannot be saved.
                 {u"card/Programs/Program2.adv"_s, u"card/Programs/RootDir.txt"_s},
                 {u"Too many times!"_s, kOmitted},
                 {QString(251, u'L') + u".mp3"_s}});
    list.append({"track settings naming ../x.mp3",
                 [](const Fixture& f) {
                     // x.mp3 and x.adv sit outside the card as decoys; x.adv is not in changed, so
                     // no save may reach it.
                     return f.put(u"Song.mp3"_s, kAudio) && f.put(u"Song.adv"_s, "../x.mp3 V7 P5\r\n") &&
                            hostile::put(f.outside, u"x.mp3"_s, kAudio) &&
                            hostile::put(f.outside, u"x.adv"_s, "x.mp3 V7\r\n") &&
                            f.playlist(entry("../x.mp3 V7") + entry("..\\x.mp3 V7") + entry("./Song.mp3 V7") +
                                       "end\r\n");
                 },
                 {u"card/Programs/Program2.adv"_s, u"card/Programs/RootDir.txt"_s},
                 {kOmitted + u"\r\n../x.mp3 V7\r\n..\\x.mp3 V7\r\n./Song.mp3 V7"_s,
                  u"Not the name of an MP3 file in the card's root folder"_s},
                 {}});
    list.append({"empty track settings file",
                 [](const Fixture& f) {
                     // An empty settings file beside the track must read like none at all.
                     return f.put(u"Song.mp3"_s, kAudio) && f.put(u"Song.adv"_s, {}) &&
                            f.playlist(entry("Song.mp3 V7") + "end\r\n");
                 },
                 kUsualChanges,
                 {},
                 {u"Song.mp3"_s}});
    list.append({"empty name file",
                 [](const Fixture& f) {
                     // An empty name file; openedName QString() requires an empty txtName after
                     // Open.
                     return f.put(u"Song.mp3"_s, kAudio) && f.put(u"Programs/Program1.adv"_s, {}) &&
                            f.playlist(entry("Song.mp3 V7") + "end\r\n");
                 },
                 kUsualChanges,
                 {},
                 {u"Song.mp3"_s},
                 QString()});
    list.append({"Programs is a file",
                 [](const Fixture& f) {
                     // A plain file named Programs and no playlist: Open must say the playlist
                     // does not exist, and only Song.adv changes.
                     return f.put(u"Song.mp3"_s, kAudio) && f.put(u"Programs"_s, "a file, not a folder");
                 },
                 {u"card/Song.adv"_s},
                 {kListing, u"That Playlist does not exist!"_s,
                  u"A file of this name stands where the folder belongs"_s},
                 {}});
    list.append({"Programs links off the card",
                 [](const Fixture& f) {
                     // Programs is a symbolic link to a folder beside the card holding a valid
                     // playlist; the expected changes hold only Song.adv, so nothing is written
                     // through the link.
                     return f.put(u"Song.mp3"_s, kAudio) && QDir().mkpath(f.outside + u"/elsewhere"_s) &&
                            hostile::put(f.outside, u"elsewhere/Program1.txt"_s,
                                         entry("Song.mp3 V7") + "end\r\n") &&
                            QFile::link(f.outside + u"/elsewhere"_s, f.card() + u"/Programs"_s);
                 },
                 {u"card/Song.adv"_s},
                 {kListing, u"symbolic link"_s},
                 {u"Song.mp3"_s}});
    list.append({"folders named like card files",
                 [](const Fixture& f) {
                     // Folders named like a track and like a settings file; the first must be
                     // omitted and saving the second must fail with a message.
                     return f.mkdir(u"Song.mp3"_s) && f.put(u"Track.mp3"_s, kAudio) &&
                            f.mkdir(u"Track.adv"_s) &&
                            f.playlist(entry("Song.mp3 V7") + entry("Track.mp3 V1") + "end\r\n");
                 },
                 {u"card/Programs/Program2.adv"_s, u"card/Programs/RootDir.txt"_s},
                 {kOmitted + u"\r\nSong.mp3 V7"_s, u"The track settings could not be saved."_s},
                 {u"Track.mp3"_s}});
    list.append({"hidden files",
                 [](const Fixture& f) {
                     // Hidden files named in the playlist must be omitted; .Program1.txt must not
                     // be read as playlist 1.
                     return f.put(u".hidden.mp3"_s, kAudio) && f.put(u"._Song.mp3"_s, "resource fork") &&
                            f.put(u"Song.mp3"_s, kAudio) && f.put(u".Song.adv"_s, "Song.mp31V1\r\n") &&
                            f.put(u"Programs/.Program1.txt"_s, entry("Song.mp3 V1") + "end\r\n") &&
                            f.playlist(entry(".hidden.mp3 V7") + entry("._Song.mp3 V7") +
                                       entry("Song.mp3 V7") + "end\r\n");
                 },
                 kUsualChanges,
                 {kOmitted + u"\r\n.hidden.mp3 V7\r\n._Song.mp3 V7"_s},
                 {u"Song.mp3"_s}});
    return list;
}

// What a message box may look like: the program's title, a text, and one of the four forms.
void checkBox(const Seen& seen) {
    // Boxes without an icon must be Yes/No questions, except the "Error with input file" text;
    // every box with an icon must have only OK.
    const SeenBox& box = seen.box;
    // Names the operation and the first 200 characters of the text in any failure message.
    const QString where = seen.operation + u": "_s + box.text.left(200);
    QVERIFY2(box.title == programTitle(), qPrintable(where));
    QVERIFY2(!box.text.trimmed().isEmpty(), qPrintable(where));
    // QVERIFY2 returns only from checkBox; the caller checks QTest::currentTestFailed to stop.
    if (box.icon == QMessageBox::NoIcon)
        QVERIFY2(box.buttons == (QMessageBox::Yes | QMessageBox::No) ||
                     box.text == u"Error with input file"_s,
                 qPrintable(where));
    else
        QVERIFY2(box.buttons == QMessageBox::Ok, qPrintable(where));
}

} // namespace

// One test function, everyOperation, runs once for each row of cases().
class TestHostileCards : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyOperation_data();
    void everyOperation();

private:
    // Lives for the whole run and lies outside each case's watched folder, so printing never
    // counts as a change.
    QTemporaryDir m_printDir;
};

void TestHostileCards::initTestCase() {
    QVERIFY(m_printDir.isValid());
}

void TestHostileCards::everyOperation_data() {
    QTest::addColumn<int>("index");
    const QList<HostileCase> all = cases();
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(all[i].name) << i;
}

void TestHostileCards::everyOperation() {
    QFETCH(int, index);
    // The case is copied from the freshly built list, so its lambdas outlive the temporary list.
    const HostileCase c = cases().at(index);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    // QDir cannot remove names that are not UTF-8; the file system library takes them as bytes.
    const auto removeAll = qScopeGuard([&outside] {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(outside.path()).toStdString(), ignored);
    });
    const Fixture fixture{outside.path()};
    QVERIFY(QDir().mkpath(fixture.card()));
    QVERIFY(c.build(fixture));
    const QString root = fixture.card() + u'/';
    // Taken after build and before the window is driven; the last line compares it with a second
    // snapshot.
    const Fingerprints before = fingerprints(outside.path());

    // Printouts go into a PDF file away from the card.
    QPrinter& printer = PrintDialog::currentPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = m_printDir.filePath(u"out.pdf"_s);

    Driver d;
    d.chooseRoot(root);
    // lstCard has rows only when the card's tracks were listed; otherwise Add and the card-side
    // Advanced are skipped.
    const bool hasLibrary = rows(d.list("lstCard")) > 0;
    if (hasLibrary) {
        d.select("lstCard", 0);
        d.click(u">"_s, "cmdAdd");
        d.click(u">>>"_s, "cmdAddAll");
    }
    if (rows(d.list("lstList")) > 0) {
        d.select("lstList", 0);
        d.click(u"Preview (added)"_s, "cmdPreview");
        d.click(u"Stop Music"_s, "cmdStop");
    }
    QVERIFY2(d.inStep(), qPrintable(d.report()));

    // Open: a playlist file that cannot be read leaves the lists as they were.
    const QStringList beforeOpen = texts(d.list("lstListAdv"));
    d.get<QLineEdit>("txtList")->setText(u"1"_s);
    const QList<SeenBox> openBoxes = d.click(u"Open"_s, "cmdLoad");
    QVERIFY2(d.inStep(), qPrintable(d.report()));
    // Any critical box other than the omitted-files and no-such-playlist messages counts as a
    // failed read.
    const bool openFailed = std::any_of(openBoxes.begin(), openBoxes.end(), [](const SeenBox& b) {
        return b.icon == QMessageBox::Critical && !b.text.startsWith(kOmitted) &&
               b.text != u"That Playlist does not exist!"_s;
    });
    if (openFailed)
        QCOMPARE(texts(d.list("lstListAdv")), beforeOpen);
    else if (!c.opened.isEmpty() || openBoxes.isEmpty())
        QCOMPARE(texts(d.list("lstList")), c.opened);

    // Only the letter-case row expects this list; its preview must show no box, so the track is
    // found despite the case.
    if (c.opened == QStringList{u"sONG.MP3"_s}) {
        d.select("lstList", 0);
        QVERIFY2(d.click(u"Preview (other case)"_s, "cmdPreview").isEmpty(), qPrintable(d.report()));
        d.click(u"Stop Music"_s, "cmdStop");
    }
    if (c.openedName)
        QCOMPARE(d.get<QLineEdit>("txtName")->text(), *c.openedName);

    // Preview and stop whatever the first entry is.
    if (rows(d.list("lstList")) > 0) {
        d.select("lstList", 0);
        d.click(u"Preview"_s, "cmdPreview");
        d.click(u"Stop Music"_s, "cmdStop");
    }

    // "Advanced" for the first card file, saved at once to the card.
    if (hasLibrary) {
        d.select("lstCard", 0);
        d.click(u"Advanced (card)"_s, "cmdCardAdvanced");
        if (d.adv()) {
            d.clickAdv(u"Save Settings (card)"_s, "cmdSave");
            if (d.adv())
                d.clickAdv(u"Cancel (card)"_s, "cmdCancel");
        }
    }
    // "Advanced" for the first playlist entry, saved into the entry.
    if (rows(d.list("lstList")) > 0) {
        d.select("lstList", 0);
        // The entry's stored string before the dialog, and the name the dialog shows, for the two
        // outcomes of Save.
        const QString entryBefore = textAt(d.list("lstListAdv"), 0);
        d.click(u"Advanced (playlist)"_s, "cmdListAdanced");
        QVERIFY(d.adv());
        const QString shown = d.adv()->lblName->text();
        d.clickAdv(u"Save Settings (playlist)"_s, "cmdSave");
        // The dialog still open after Save means the save was refused.
        if (d.adv()) {
            // Refused (too long): the entry keeps its string.
            d.clickAdv(u"Cancel (playlist)"_s, "cmdCancel");
            QCOMPARE(textAt(d.list("lstListAdv"), 0), entryBefore);
        } else {
            // A saved entry starts with the name the dialog showed.
            QVERIFY2(textAt(d.list("lstListAdv"), 0).startsWith(shown), qPrintable(shown));
        }
    }
    QVERIFY2(d.inStep(), qPrintable(d.report()));

    // Both printouts: a PDF with at least one page, or a message saying why not.
    for (const bool library : {false, true}) {
        QFile::remove(pdf);
        printer.setOutputFileName(pdf);
        const QString op = library ? u"Print Library"_s : u"Print Playlist"_s;
        const QList<SeenBox> boxes = d.run(op, QMessageBox::Ok, [&] {
            if (library)
                d.w->PrintList(d.list("lstCard"), 1, u"Directory of "_s + root);
            else
                d.w->PrintList(d.list("lstList"), 1, d.get<QLineEdit>("txtName")->text());
        });
        // No box means a non-empty PDF; a box must be critical and leave no PDF behind.
        if (boxes.isEmpty()) {
            QVERIFY2(QFileInfo(pdf).size() > 0, qPrintable(op));
        } else {
            QCOMPARE(boxes.first().icon, QMessageBox::Critical);
            QVERIFY(!QFile::exists(pdf));
        }
    }

    // Save under a new number: the file holds one 81-byte line per entry and the end line.
    d.get<QLineEdit>("txtList")->setText(u"2"_s);
    // Yes answers any question; an empty box list means the save went through without a message.
    const QList<SeenBox> saveBoxes = d.click(u"Save"_s, "cmdSave", QMessageBox::Yes);
    const QString saved = fixture.card() + u"/Programs/Program2.txt"_s;
    if (saveBoxes.isEmpty()) {
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // 81 bytes per entry plus 5 for "end\r\n"; for two entries 167 bytes. The loop checks CR
        // LF at offsets 79 and 160 and stops before the end line.
        QCOMPARE(bytes.size(), 81 * rows(d.list("lstListAdv")) + 5);
        QVERIFY(bytes.endsWith("end\r\n"));
        for (qsizetype at = 79; at + 5 < bytes.size(); at += 81)
            QCOMPARE(bytes.mid(at, 2), "\r\n"_ba);
    } else {
        QVERIFY(!QFile::exists(saved));
    }
    // Save over playlist 1, answered No, and Delete of it, answered No: nothing happens.
    d.get<QLineEdit>("txtList")->setText(u"1"_s);
    // Both refusals must leave every file as it was; the final fingerprint comparison enforces it.
    d.click(u"Save (No)"_s, "cmdSave", QMessageBox::No);
    d.click(u"Delete (No)"_s, "cmdDelete", QMessageBox::No);
    // Delete of playlist 2, answered Yes: its file goes, its name file stays.
    d.get<QLineEdit>("txtList")->setText(u"2"_s);
    // Yes removes Program2.txt; Program2.adv stays and is expected in changed.
    d.click(u"Delete"_s, "cmdDelete", QMessageBox::Yes);
    QVERIFY(!QFile::exists(saved));

    // The window is still usable: clear, add again, and close (the unload writes the library).
    d.click(u"Clear List"_s, "cmdClear");
    QCOMPARE(rows(d.list("lstList")), 0);
    QVERIFY2(d.inStep(), qPrintable(d.report()));
    bool closed = false;
    // Any box during unload is answered OK; closed is true only when the window accepted the
    // close.
    d.run(u"unload"_s, QMessageBox::Ok, [&] { closed = d.w->close(); });
    QVERIFY(closed);

    // Every box shown during the whole script is checked, stopping at the first that breaks the
    // rules.
    for (const Seen& s : d.seen) {
        checkBox(s);
        if (QTest::currentTestFailed())
            return;
    }
    // What the user was shown, kept in the test log.
    const QString report = d.report();
    qInfo().noquote() << report;
    for (const QString& fragment : c.mustSee) {
        const bool found = std::any_of(d.seen.begin(), d.seen.end(),
                                       [&](const Seen& s) { return s.box.text.contains(fragment); });
        QVERIFY2(found, qPrintable(u"not shown: "_s + fragment.left(200) + u"\nshown:\n"_s + report));
    }
    // The list of changed entries must match exactly, so an extra write anywhere below the outside
    // folder fails the row.
    QCOMPARE(changedEntries(before, fingerprints(outside.path())), c.changed);
}

QTEST_MAIN(TestHostileCards)
#include "tst_hostile_cards.moc"
