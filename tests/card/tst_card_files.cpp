/*
 * Checks the functions that name, encode, read and write a card's files: tracks in the root with a
 * .adv settings file beside each, and under Programs the numbered playlist .txt files, their .adv
 * name files and RootDir.txt, which lists the library. Pure helpers are checked on bytes first.
 * Then each operation runs on a TempCard folder, with cases for letter-case folding, names that
 * would leave the card, an empty root, a file where a folder belongs, writes that fail part way,
 * size limits and links. After a write, the folder's whole listing is usually compared, so a stray
 * or leftover file shows up.
 */
#include "card/card_files.h"
#include "tests/support/temp_card.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace card;

namespace {

// Pads an advanced string to 79 characters and adds CRLF, giving the 81-byte line a playlist
// holds. It is only given strings shorter than 79.
QByteArray padded(const QByteArray& adv) {
    return adv + QByteArray(79 - adv.size(), ' ') + "\r\n";
}

// Joins each entry as "file|adv", so that a whole parse compares as one list.
QStringList entriesOf(const QList<PlaylistEntry>& entries) {
    QStringList out;
    for (const PlaylistEntry& e : entries)
        out << e.fileName + u'|' + e.advString;
    return out;
}

// Hidden entries are included and the names are sorted by character code, capitals first, so that
// a comparison catches any extra file whatever order the folder lists them in.
QStringList sortedEntries(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Files larger than this many bytes cannot be written while it is in force ("card full").
class FileSizeLimit {
public:
    // Only the soft limit is lowered. SIGXFSZ is ignored so that a write past the limit fails with
    // EFBIG instead of ending the test process.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the earlier limit and signal handler, so the card is full only while this object
    // lives.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

class TstCardFiles : public QObject {
    Q_OBJECT
private slots:
    // Names and bytes
    void names();
    void normalizedRoot_data();
    void normalizedRoot();
    void isPlainName_data();
    void isPlainName();
    void entryLine_data();
    void entryLine();
    void listAndNameBytes();

    // Readers
    void parsePlaylist_data();
    void parsePlaylist();
    void parseNameFile_data();
    void parseNameFile();
    void parseTrackSettings();
    void mp3Names_data();
    void mp3Names();

    // The card
    void libraryListingAndFile();
    void emptyLibraryLeavesFileAlone();
    void mixedCaseFoldersAndFiles();
    void foldedLookups_data();
    void foldedLookups();
    void caseClashes_data();
    void caseClashes();
    void programsFolderBesideProgramsFile();
    void librarySortedAsPeopleRead_data();
    void librarySortedAsPeopleRead();
    void trackSettingsFiles();
    void removedCardIsAnError();
    void writeTrackSettingsRefusesForeignNames_data();
    void writeTrackSettingsRefusesForeignNames();
    void savePlaylist();
    void badNumberCreatesNoPrograms();
    void openPlaylist();
    void openPlaylistNameFile_data();
    void openPlaylistNameFile();
    void deletePlaylistKeepsNameFile();
    void rootWithoutFinalSlash();
    void emptyRootTouchesNothing();
    void programsAsAFile();
    void failedWriteKeepsOldFile();
    void readOnlyFolderKeepsOldFile();
    void oversizedFilesRefused();
    void linksAreNotWrittenThrough();
};

// ---- Names and bytes ----------------------------------------------------------------------------

void TstCardFiles::names() {
    // Every lower-case .mp3 becomes .adv, so a.mp3.mp3 maps to a.adv.adv. A capital .MP3 is left
    // alone, so the result names the track itself.
    QCOMPARE(trackSettingsName(u"Song.mp3"_s), u"Song.adv"_s);
    QCOMPARE(trackSettingsName(u"a.mp3.mp3"_s), u"a.adv.adv"_s);
    QCOMPARE(trackSettingsName(u"Song.MP3"_s), u"Song.MP3"_s);
    QCOMPARE(defaultAdvString(u"Song.mp3"_s), u"Song.mp3 V7"_s);
    QCOMPARE(playlistFile(u"3"_s), u"Programs/Program3.txt"_s);
    QCOMPARE(playlistNameFile(u"05"_s), u"Programs/Program05.adv"_s);
    QCOMPARE(libraryFile(), u"Programs/RootDir.txt"_s);
    // A library name must end in a lower-case .mp3.
    QVERIFY(isLibraryName(u"a.mp3"_s));
    QVERIFY(!isLibraryName(u"SONG2.MP3"_s));
    QVERIFY(!isLibraryName(u"a.mp3.txt"_s));
}

void TstCardFiles::normalizedRoot_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("final slash added") << u"/media/u/CARD"_s << u"/media/u/CARD/"_s;
    QTest::newRow("kept") << u"/media/u/CARD/"_s << u"/media/u/CARD/"_s;
    // An empty root stays empty, so it still means that no card was chosen.
    QTest::newRow("empty stays empty") << QString() << QString();
}

void TstCardFiles::normalizedRoot() {
    QFETCH(QString, root);
    QFETCH(QString, normalized);
    QCOMPARE(card::normalizedRoot(root), normalized);
    // cardPath joins the normalized root and the card-relative path.
    if (!root.isEmpty())
        QCOMPARE(cardPath(root, u"Programs/RootDir.txt"_s), normalized + u"Programs/RootDir.txt"_s);
}

void TstCardFiles::isPlainName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("file") << u"Song.mp3"_s << true;
    QTest::newRow("spaces and dots") << u"My Song..mp3"_s << true;
    // Refused are anything that could name a folder or leave one: empty, dot, dot dot, either
    // separator, an absolute path and an embedded NUL.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("dot") << u"."_s << false;
    QTest::newRow("dot dot") << u".."_s << false;
    QTest::newRow("slash") << u"../a.mp3"_s << false;
    QTest::newRow("backslash") << u"..\\a.mp3"_s << false;
    QTest::newRow("absolute") << u"/etc/passwd"_s << false;
    QTest::newRow("NUL") << u"a\0b"_s << false;
}

void TstCardFiles::isPlainName() {
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(card::isPlainName(name), plain);
}

void TstCardFiles::entryLine_data() {
    QTest::addColumn<QString>("adv");
    QTest::addColumn<QByteArray>("bytes");
    // Each entry line is 81 bytes: the string, padded with spaces or cut to 79 characters, then
    // CRLF.
    QTest::newRow("padded") << u"Song.mp3 V7"_s << QByteArray("Song.mp3 V7" + QByteArray(68, ' ') + "\r\n");
    QTest::newRow("exactly 79") << QString(79, u'x') << QByteArray(QByteArray(79, 'x') + "\r\n");
    // 75 x's and ".mp3 V7" make 82 characters, so the last three, " V7", are cut.
    QTest::newRow("cut after 79") << QString(75, u'x') + u".mp3 V7"_s
                                  << QByteArray(QByteArray(75, 'x') + ".mp3\r\n");
    // Text is written as Windows-1252, so é becomes the single byte E9.
    QTest::newRow("Windows-1252") << u"Café.mp3 V7"_s
                                  << QByteArray("Caf\xE9.mp3 V7" + QByteArray(68, ' ') + "\r\n");
    QTest::newRow("empty") << QString() << QByteArray(QByteArray(79, ' ') + "\r\n");
}

void TstCardFiles::entryLine() {
    QFETCH(QString, adv);
    QFETCH(QByteArray, bytes);
    QCOMPARE(card::entryLine(adv), bytes);
    QCOMPARE(card::entryLine(adv).size(), 81);
}

void TstCardFiles::listAndNameBytes() {
    // An empty list is the end line alone; two entries give 81 * 2 + 5 = 167 bytes.
    QCOMPARE(listFileBytes({}), QByteArray("end\r\n"));
    const QByteArray two = listFileBytes({u"a.mp3 V7"_s, u"b.mp36V3 P5"_s});
    QCOMPARE(two, padded("a.mp3 V7") + padded("b.mp36V3 P5") + "end\r\n");
    QCOMPARE(two.size(), 81 * 2 + 5);

    // A name file holds the name followed by LF CR CR LF, so "Hello" gives 5 + 4 = 9 bytes.
    QCOMPARE(nameFileBytes(u"Show"_s), QByteArray("Show\n\r\r\n"));
    QCOMPARE(nameFileBytes(u"Hello"_s).size(), 9);
    QCOMPARE(nameFileBytes(QString()), QByteArray("\n\r\r\n"));
    QCOMPARE(nameFileBytes(u"Café"_s), QByteArray("Caf\xE9\n\r\r\n"));
    QCOMPARE(trackSettingsBytes(u"Song.mp3 V7 P30"_s), QByteArray("Song.mp3 V7 P30\r\n"));
}

// ---- Readers ------------------------------------------------------------------------------------

void TstCardFiles::parsePlaylist_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries"); // "file|adv"
    QTest::newRow("empty playlist") << QByteArray("end\r\n") << QStringList();
    // No bytes at all read as an empty playlist, just as a lone end line does.
    QTest::newRow("no byte") << QByteArray() << QStringList();
    QTest::newRow("padded lines") << padded("Song.mp3 V7") + padded("b.mp36V3 P5") + "end\r\n"
                                  << QStringList{u"Song.mp3|Song.mp3 V7"_s, u"b.mp3|b.mp36V3 P5"_s};
    // Lines need no padding and may run past 79 characters; the file name runs to the end of the
    // first .mp3.
    QTest::newRow("unpadded and over-long lines")
        << "a.mp3 V7\r\n" + QByteArray(100, 'x') + ".mp3 V7\r\nend\r\n"
        << QStringList{u"a.mp3|a.mp3 V7"_s,
                       QString(100, u'x') + u".mp3|"_s + QString(100, u'x') + u".mp3 V7"_s};
    // Only CR ends a line, with or without an LF after it. LF-only text is therefore one entry
    // that holds the LFs.
    QTest::newRow("LF only: one entry")
        << QByteArray("a.mp3 V7\nb.mp3 V7\nend\n") << QStringList{u"a.mp3|a.mp3 V7\nb.mp3 V7\nend\n"_s};
    QTest::newRow("CR only") << QByteArray("a.mp3 V7\rb.mp3 V5\r")
                             << QStringList{u"a.mp3|a.mp3 V7"_s, u"b.mp3|b.mp3 V5"_s};
    // An end line is skipped rather than ending the read, so the entry after it is kept; END is
    // skipped as well.
    QTest::newRow("lines after end are read")
        << QByteArray("end\r\nx.mp3 V7\r\nEND\r\n") << QStringList{u"x.mp3|x.mp3 V7"_s};
    // Only end and END count as end lines, so End becomes an entry with no .mp3 and an empty file
    // name.
    QTest::newRow("End is an entry") << QByteArray("End\r\n") << QStringList{u"|End"_s};
    // Blank lines, and end lines with spaces around them, yield nothing.
    QTest::newRow("blank, spaced and capital end lines")
        << QByteArray("\r\n   \r\n  END  \r\n end\r\n") << QStringList();
    // The extension is found in any letter case, and its first occurrence ends the file name, so
    // b.Mp3.mp3 gives b.Mp3.
    QTest::newRow("extension in any case") << QByteArray("SONG.MP3 V7\r\nb.Mp3.mp3 V1\r\n")
                                           << QStringList{u"SONG.MP3|SONG.MP3 V7"_s, u"b.Mp3|b.Mp3.mp3 V1"_s};
    // Only spaces are trimmed, so tabs stay in both fields.
    QTest::newRow("only spaces are trimmed")
        << QByteArray("\ta.mp3 V7\t\r\n") << QStringList{u"\ta.mp3|\ta.mp3 V7\t"_s};
    QTest::newRow("Windows-1252") << QByteArray("Caf\xE9.mp3 V7\r\n")
                                  << QStringList{u"Café.mp3|Café.mp3 V7"_s};
    QTest::newRow("no final line end") << QByteArray("a.mp3 V7") << QStringList{u"a.mp3|a.mp3 V7"_s};
    // A line may end right at the extension, and the last line needs no line end.
    QTest::newRow("line ends right at .mp3")
        << QByteArray("a.mp3\r\nb.MP3") << QStringList{u"a.mp3|a.mp3"_s, u"b.MP3|b.MP3"_s};
}

void TstCardFiles::parsePlaylist() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QCOMPARE(entriesOf(card::parsePlaylist(bytes)), entries);
}

void TstCardFiles::parseNameFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::newRow("as written") << QByteArray("Show\n\r\r\n") << u"Show"_s;
    QTest::newRow("empty name") << QByteArray("\n\r\r\n") << QString();
    QTest::newRow("empty file") << QByteArray() << QString();
    // The name ends at the first CR. Control characters before it are dropped, LF and tab
    // included, so "C\nD" reads as CD and "second" is ignored.
    QTest::newRow("controls removed anywhere") << QByteArray("\x01"
                                                             "A\tB\x1F"
                                                             "C\nD\r\nsecond")
                                               << u"ABCD"_s;
    QTest::newRow("Windows-1252") << QByteArray("Caf\xE9\n\r\r\n") << u"Café"_s;
}

void TstCardFiles::parseNameFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QCOMPARE(card::parseNameFile(bytes), name);
    // Reading back what nameFileBytes writes gives the same name.
    QCOMPARE(card::parseNameFile(nameFileBytes(name)), name);
}

void TstCardFiles::parseTrackSettings() {
    // No bytes means no line at all, which differs from an empty first line. The first line keeps
    // its spaces, and anything after its CRLF is ignored.
    QCOMPARE(card::parseTrackSettings(""), std::nullopt);
    QCOMPARE(card::parseTrackSettings("\r\n"), std::optional<QString>(QString()));
    QCOMPARE(card::parseTrackSettings(" S.mp3 V7 \r\nsecond"), std::optional<QString>(u" S.mp3 V7 "_s));
    QCOMPARE(card::parseTrackSettings("S.mp3 V7"), std::optional<QString>(u"S.mp3 V7"_s));
}

// The device reads ".mp3" differently in each place; one row per place and case.
void TstCardFiles::mp3Names_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("library");
    QTest::addColumn<QString>("printout"); // "-": none
    QTest::addColumn<QString>("inner");    // "-": the file's own name is read
    QTest::newRow("plain") << u"Song.mp3"_s << true << u"Song"_s << u"-"_s;
    QTest::newRow("capital extension") << u"SONG.MP3"_s << false << u"-"_s << u"-"_s;
    // a.mp3.mp3 is a library name. The printout stops before the first lower-case .mp3 and the
    // inner name includes it, giving a and a.mp3.
    QTest::newRow(".mp3 twice") << u"a.mp3.mp3"_s << true << u"a"_s << u"a.mp3"_s;
    // A capital .MP3 does not end the printout, but it does end the inner name.
    QTest::newRow("capital .MP3 first") << u"a.MP3.mp3"_s << true << u"a.MP3"_s << u"a.MP3"_s;
    // From an advanced string the inner name is the track file, x.mp3, and the printout drops the
    // extension.
    QTest::newRow("advanced string") << u"x.mp35V3 P5"_s << false << u"x"_s << u"x.mp3"_s;
    QTest::newRow("no extension") << u"notes.txt"_s << false << u"-"_s << u"-"_s;
}

void TstCardFiles::mp3Names() {
    QFETCH(QString, text);
    QFETCH(bool, library);
    QFETCH(QString, printout);
    QFETCH(QString, inner);
    // Absent values become "-", so the data columns can be plain strings.
    auto orNone = [](const std::optional<QString>& value) { return value.value_or(u"-"_s); };
    QCOMPARE(isLibraryName(text), library);
    QCOMPARE(orNone(printoutName(text)), printout);
    QCOMPARE(orNone(innerMp3Name(text)), inner);
}

// ---- The card -----------------------------------------------------------------------------------

void TstCardFiles::libraryListingAndFile() {
    TempCard card;
    // Only visible files ending in a lower-case .mp3 belong to the library. The capital SONG2.MP3,
    // notes.txt, the hidden file and the folder named dir.mp3 are all left out.
    for (const char* name : {"c.mp3", "a.mp3", "B.mp3", "SONG2.MP3", "notes.txt", ".hidden.mp3"})
        QVERIFY(card.write(QString::fromLatin1(name), "music"));
    QVERIFY(card.mkdir(u"dir.mp3"_s));
    // Only the first line of a.adv is taken as its advanced string.
    QVERIFY(card.write(u"a.adv"_s, "a.mp36V3 P5\r\nsecond line\r\n"));

    auto library = listLibrary(card.root());
    QVERIFY(library.ok());
    // sortLibrary ignores case, so B.mp3 sits between a.mp3 and c.mp3.
    sortLibrary(library.value);
    QCOMPARE(library.value, (QStringList{u"a.mp3"_s, u"B.mp3"_s, u"c.mp3"_s}));
    // Deriving the library from one CardFolder read gives the same list as listLibrary.
    QCOMPARE(libraryOf(CardFolder::read(card.root()).value), listLibrary(card.root()).value);

    QCOMPARE(AdvStringCard(card.root(), u"a.mp3"_s).value, u"a.mp36V3 P5"_s);
    // A track without a .adv file gets the default string.
    QCOMPARE(AdvStringCard(card.root(), u"B.mp3"_s).value, u"B.mp3 V7"_s);
    QCOMPARE(advStringsCard(card.root(), library.value).value,
             (QStringList{u"a.mp36V3 P5"_s, u"B.mp3 V7"_s, u"c.mp3 V7"_s}));

    // Programs does not exist yet; writing the library creates it.
    QVERIFY(!card.exists(u"Programs"_s));
    QCOMPARE(writeLibraryFile(card.root(), library.value), std::nullopt);
    QCOMPARE(card.read(u"Programs/RootDir.txt"_s),
             padded("a.mp36V3 P5") + padded("B.mp3 V7") + padded("c.mp3 V7") + "end\r\n");
    // Only RootDir.txt is in Programs afterwards, so nothing written on the way remains.
    QCOMPARE(sortedEntries(card.path(u"Programs"_s)), QStringList{u"RootDir.txt"_s});
}

void TstCardFiles::emptyLibraryLeavesFileAlone() {
    TempCard card;
    QVERIFY(card.write(u"Programs/RootDir.txt"_s, "old"));
    // An empty library list writes nothing and reports no error. With tracks to write, an empty
    // root is an error, as emptyRootTouchesNothing shows.
    QCOMPARE(writeLibraryFile(card.root(), {}), std::nullopt);
    QCOMPARE(card.read(u"Programs/RootDir.txt"_s), QByteArray("old"));
    QCOMPARE(writeLibraryFile(QString(), {}), std::nullopt); // start-up: no drive, no files
}

// The card's FAT ignores letter case; a folder on ext4 must behave the same.
void TstCardFiles::mixedCaseFoldersAndFiles() {
    TempCard card;
    QVERIFY(card.write(u"PROGRAMS/ROOTDIR.TXT"_s, "old"));
    QVERIFY(card.write(u"PROGRAMS/program3.TXT"_s, "x.mp3 V7\r\nsong.MP3 V5\r\nend\r\n"));
    QVERIFY(card.write(u"SONG.MP3"_s, "music"));
    QVERIFY(card.write(u"x.mp3"_s, "music"));
    QVERIFY(card.write(u"X.ADV"_s, "x.mp31V2\r\n"));

    // The existing PROGRAMS folder is used rather than a new Programs beside it, and its name is
    // returned as it stands on disk.
    QCOMPARE(ensureProgramsFolder(card.root()).value, u"PROGRAMS"_s);
    QVERIFY(fileExists(card.root(), u"Programs/Program3.txt"_s));
    // resolveFile folds each part of the path and returns the names as they are on disk.
    QCOMPARE(resolveFile(card.root(), u"programs/ROOTDIR.txt"_s), card.path(u"PROGRAMS/ROOTDIR.TXT"_s));
    QCOMPARE(AdvStringCard(card.root(), u"x.mp3"_s).value, u"x.mp31V2"_s);

    // The library goes into the existing ROOTDIR.TXT, and x.mp3's settings come from X.ADV.
    QCOMPARE(writeLibraryFile(card.root(), {u"x.mp3"_s}), std::nullopt);
    QCOMPARE(card.read(u"PROGRAMS/ROOTDIR.TXT"_s), padded("x.mp31V2") + "end\r\n");

    const auto opened = card::openPlaylist(card.root(), u"3"_s);
    QVERIFY(opened.ok());
    QCOMPARE(opened.value.fileNames, (QStringList{u"x.mp3"_s, u"song.MP3"_s})); // as the playlist writes it
    // song.MP3 is not missing, because the lookup ignores case and finds SONG.MP3.
    QVERIFY(opened.value.missing.isEmpty());

    // The playlist keeps its file's case, program3.TXT. The name file did not exist, so it is
    // created as Program3.adv.
    QCOMPARE(writePlaylist(card.root(), u"3"_s, {u"x.mp3 V7"_s}, u"Show"_s), std::nullopt);
    QCOMPARE(card.read(u"PROGRAMS/program3.TXT"_s), padded("x.mp3 V7") + "end\r\n");
    // No second folder or file appears in another letter case.
    QCOMPARE(sortedEntries(card.root()), (QStringList{u"PROGRAMS"_s, u"SONG.MP3"_s, u"X.ADV"_s, u"x.mp3"_s}));
    QCOMPARE(sortedEntries(card.path(u"PROGRAMS"_s)),
             (QStringList{u"Program3.adv"_s, u"ROOTDIR.TXT"_s, u"program3.TXT"_s}));
}

void TstCardFiles::foldedLookups_data() {
    QTest::addColumn<QString>("onCard"); // a settings file
    QTest::addColumn<QString>("track");
    QTest::newRow("Z and z") << u"ZONE.ADV"_s << u"zone.mp3"_s;
    QTest::newRow("A and a") << u"ALARM.ADV"_s << u"alarm.mp3"_s;
    // Folding covers letters beyond ASCII, so ÉTÉ matches été.
    QTest::newRow("beyond ASCII") << u"ÉTÉ.ADV"_s << u"été.mp3"_s;
}

void TstCardFiles::foldedLookups() {
    QFETCH(QString, onCard);
    QFETCH(QString, track);
    TempCard card;
    // Both the single lookup and the list lookup must find the file in the other case.
    QVERIFY(card.write(onCard, "found\r\n"));
    QCOMPARE(AdvStringCard(card.root(), track).value, u"found"_s);
    QCOMPARE(advStringsCard(card.root(), {track}).value, QStringList{u"found"_s});
}

// A case-sensitive file system can hold names FAT would take for one: the exact name is found
// first, else the smallest of them, whatever the folder's order.
void TstCardFiles::caseClashes_data() {
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("file");   // "-": none
    QTest::addColumn<QString>("folder"); // "-": none
    QTest::addColumn<QString>("entry");
    QTest::newRow("exact file") << u"Song.adv"_s << u"Song.adv"_s << u"-"_s << u"Song.adv"_s;
    QTest::newRow("another exact file") << u"song.ADV"_s << u"song.ADV"_s << u"-"_s << u"song.ADV"_s;
    // With no exact match, the smallest name by character code wins: SONG.adv, because capitals
    // sort before lower case.
    QTest::newRow("no exact file: the smallest") << u"sONG.adv"_s << u"SONG.adv"_s << u"-"_s << u"SONG.adv"_s;
    // findEntry takes the exact folder, while findFile, which sees only files, still folds
    // Programs to the PROGRAMS file.
    QTest::newRow("exact folder") << u"Programs"_s << u"PROGRAMS"_s << u"Programs"_s << u"Programs"_s;
    QTest::newRow("exact file beside a folder")
        << u"PROGRAMS"_s << u"PROGRAMS"_s << u"Programs"_s << u"PROGRAMS"_s;
    // When neither kind matches exactly, findEntry prefers the file.
    QTest::newRow("neither exact: files first")
        << u"programs"_s << u"PROGRAMS"_s << u"Programs"_s << u"PROGRAMS"_s;
}

void TstCardFiles::caseClashes() {
    QFETCH(QString, asked);
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(QString, entry);
    TempCard card;
    // The four names fold to two: three settings files, plus a PROGRAMS file that has the Programs
    // folder beside it.
    for (const QString& name : {u"song.ADV"_s, u"SONG.adv"_s, u"Song.adv"_s, u"PROGRAMS"_s})
        QVERIFY(card.write(name, "x"));
    QVERIFY(card.mkdir(u"Programs"_s));
    const auto listed = CardFolder::read(card.root());
    QVERIFY(listed.ok());
    auto orNone = [](const std::optional<QString>& value) { return value.value_or(u"-"_s); };
    QCOMPARE(orNone(listed.value.findFile(asked)), file);
    QCOMPARE(orNone(listed.value.findFolder(asked)), folder);
    QCOMPARE(orNone(listed.value.findEntry(asked)), entry);
}

// The folder is written into; the file of the same name in capitals stays as it is.
void TstCardFiles::programsFolderBesideProgramsFile() {
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "music"));
    QVERIFY(card.write(u"PROGRAMS"_s, "a file"));
    QVERIFY(card.mkdir(u"Programs"_s));
    QCOMPARE(writeLibraryFile(card.root(), {u"a.mp3"_s}), std::nullopt);
    QCOMPARE(writePlaylist(card.root(), u"1"_s, {u"a.mp3 V7"_s}, u"One"_s), std::nullopt);
    QCOMPARE(sortedEntries(card.path(u"Programs"_s)),
             (QStringList{u"Program1.adv"_s, u"Program1.txt"_s, u"RootDir.txt"_s}));
    QCOMPARE(card.read(u"PROGRAMS"_s), QByteArray("a file"));
}

void TstCardFiles::librarySortedAsPeopleRead_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    // Élan sorts among the E words, after Echo and before Zebra, instead of after Z as it would by
    // character code.
    const QStringList accented{u"Zebra.mp3"_s, u"Élan.mp3"_s, u"apple.mp3"_s, u"Echo.mp3"_s};
    const QStringList accentedSorted{u"apple.mp3"_s, u"Echo.mp3"_s, u"Élan.mp3"_s, u"Zebra.mp3"_s};
    QTest::newRow("accented letter among its base letter") << u"en_GB"_s << accented << accentedSorted;
    // The C locale gives the same order.
    QTest::newRow("the same without a language") << u"C"_s << accented << accentedSorted;
    // Ü is taken as U, so Über comes before Ufer, because b precedes f.
    QTest::newRow("German") << u"de_DE"_s << QStringList{u"Zug.mp3"_s, u"Über.mp3"_s, u"Ufer.mp3"_s}
                            << QStringList{u"Über.mp3"_s, u"Ufer.mp3"_s, u"Zug.mp3"_s};
    // Case only breaks ties, and the capital comes first.
    QTest::newRow("case ignored, ties by character code")
        << u"en_GB"_s << QStringList{u"b.mp3"_s, u"a.mp3"_s, u"B.mp3"_s, u"A.mp3"_s}
        << QStringList{u"A.mp3"_s, u"a.mp3"_s, u"B.mp3"_s, u"b.mp3"_s};
    // Digits are compared one at a time, so Track 10 comes before Track 9.
    QTest::newRow("digits one by one")
        << u"en_GB"_s << QStringList{u"Track 9.mp3"_s, u"Track 10.mp3"_s, u"Track 1.mp3"_s}
        << QStringList{u"Track 1.mp3"_s, u"Track 10.mp3"_s, u"Track 9.mp3"_s};
}

void TstCardFiles::librarySortedAsPeopleRead() {
    QFETCH(QString, language);
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    const QLocale previous;
    QLocale::setDefault(QLocale(language));
    // The guard restores the default locale even when a comparison fails and returns early, so
    // later tests see the usual locale.
    auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    sortLibrary(names);
    QCOMPARE(names, sorted);
}

void TstCardFiles::trackSettingsFiles() {
    TempCard card;
    QVERIFY(card.write(u"Song.mp3"_s, "music"));
    QVERIFY(card.write(u"a.mp3.mp3"_s, "music"));
    QVERIFY(card.write(u"Empty.adv"_s, ""));
    QVERIFY(card.write(u"Blank.adv"_s, "\r\nsecond\r\n"));
    QVERIFY(card.write(u".Hidden.adv"_s, "x\r\n"));
    QVERIFY(card.mkdir(u"Dir.adv"_s));

    // The settings file takes its name from the track, Song.adv, and holds the string plus CRLF.
    QCOMPARE(writeTrackSettings(card.root(), u"Song.mp3"_s, u"Song.mp3 V7 P30"_s), std::nullopt);
    QCOMPARE(card.read(u"Song.adv"_s), QByteArray("Song.mp3 V7 P30\r\n"));
    // a.mp3.mp3 maps to a.adv.adv, and reading uses the same name.
    QCOMPARE(writeTrackSettings(card.root(), u"a.mp3.mp3"_s, u"a.mp3.mp3 V7"_s), std::nullopt);
    QCOMPARE(card.read(u"a.adv.adv"_s), QByteArray("a.mp3.mp3 V7\r\n"));
    QCOMPARE(AdvStringCard(card.root(), u"a.mp3.mp3"_s).value, u"a.mp3.mp3 V7"_s);

    // What the file holds, unchanged; an empty file or a folder gives the default.
    QCOMPARE(AdvStringCard(card.root(), u"Empty.mp3"_s).value, u"Empty.mp3 V7"_s);
    // An empty first line gives an empty string, not the default.
    QCOMPARE(AdvStringCard(card.root(), u"Blank.mp3"_s).value, QString());
    // Hidden files are not read: .Hidden.adv holds x, yet the default comes back.
    QCOMPARE(AdvStringCard(card.root(), u".Hidden.mp3"_s).value, u".Hidden.mp3 V7"_s);
    QCOMPARE(AdvStringCard(card.root(), u"Dir.mp3"_s).value, u"Dir.mp3 V7"_s);
    QCOMPARE(advStringsCard(card.root(), {u"Empty.mp3"_s, u"Blank.mp3"_s, u"Dir.mp3"_s}).value,
             (QStringList{u"Empty.mp3 V7"_s, QString(), u"Dir.mp3 V7"_s}));

    // Another letter case on the card is the same file: it is written, no second one appears.
    QVERIFY(card.write(u"TUNE.ADV"_s, "old\r\n"));
    QCOMPARE(writeTrackSettings(card.root(), u"Tune.mp3"_s, u"Tune.mp35V3"_s), std::nullopt);
    QCOMPARE(card.read(u"TUNE.ADV"_s), QByteArray("Tune.mp35V3\r\n"));
    QVERIFY(!card.exists(u"Tune.adv"_s));
}

void TstCardFiles::removedCardIsAnError() {
    QString root;
    {
        // The folder is removed when card leaves this block, so root then names a folder that no
        // longer exists.
        TempCard card;
        QVERIFY(card.write(u"Song.mp3"_s, "music"));
        root = card.root();
    }
    // The card is gone: no default string may stand in for its settings.
    const auto one = AdvStringCard(root, u"Song.mp3"_s);
    QVERIFY(!one.ok());
    // The error names the root, not the settings file.
    QCOMPARE(one.error->path, root);
    QVERIFY(!advStringsCard(root, {u"Song.mp3"_s}).ok());

    TempCard other;
    QVERIFY(other.write(u"NotAFolder"_s, "x"));
    // A root that is a file is an error as well.
    QVERIFY(!AdvStringCard(other.path(u"NotAFolder"_s), u"Song.mp3"_s).ok());
}

void TstCardFiles::writeTrackSettingsRefusesForeignNames_data() {
    QTest::addColumn<QString>("trackName");
    QTest::newRow("parent folder") << u"../x.mp3"_s;
    QTest::newRow("sub folder") << u"sub/x.mp3"_s;
    QTest::newRow("backslash") << u"..\\x.mp3"_s;
    QTest::newRow("capital extension would name the track itself") << u"Song.MP3"_s;
    // Without a lower-case .mp3, no settings name can be formed.
    QTest::newRow("no extension") << u"Song.MP3 V7 P5"_s;
    QTest::newRow("empty") << QString();
}

void TstCardFiles::writeTrackSettingsRefusesForeignNames() {
    QFETCH(QString, trackName);
    TempCard card;
    QVERIFY(card.write(u"card/Song.MP3"_s, "music"));
    QVERIFY(card.mkdir(u"card/sub"_s));
    // The root is a subfolder, so a name that escaped through .. would show up beside it in
    // card.root().
    const QString root = card.path(u"card/"_s);
    // Each name fails with a message that names MP3, and the listings below show that nothing was
    // created or changed.
    const auto error = writeTrackSettings(root, trackName, trackName + u" V7"_s);
    QVERIFY(error.has_value());
    QVERIFY(error->text().contains(u"MP3"_s));
    QCOMPARE(card.read(u"card/Song.MP3"_s), QByteArray("music"));
    QCOMPARE(sortedEntries(card.root()), QStringList{u"card"_s});
    QCOMPARE(sortedEntries(root), (QStringList{u"Song.MP3"_s, u"sub"_s}));
    QCOMPARE(sortedEntries(card.path(u"card/sub"_s)), QStringList());
}

void TstCardFiles::savePlaylist() {
    TempCard card;
    // Whether a playlist exists depends on its .txt file; the name file alone does not count.
    QVERIFY(!playlistExists(card.root(), u"3"_s));
    QCOMPARE(writePlaylist(card.root(), u"3"_s, {u"Song.mp3 V7 P30"_s, u"b.mp3 V7"_s}, u"Show"_s),
             std::nullopt);
    QCOMPARE(card.read(u"Programs/Program3.txt"_s),
             padded("Song.mp3 V7 P30") + padded("b.mp3 V7") + "end\r\n");
    QCOMPARE(card.read(u"Programs/Program3.adv"_s), QByteArray("Show\n\r\r\n"));
    QVERIFY(playlistExists(card.root(), u"3"_s));

    // An empty list and an empty name still write both files, in their smallest forms.
    QCOMPARE(writePlaylist(card.root(), u"3"_s, {}, QString()), std::nullopt);
    QCOMPARE(card.read(u"Programs/Program3.txt"_s), QByteArray("end\r\n"));
    QCOMPARE(card.read(u"Programs/Program3.adv"_s), QByteArray("\n\r\r\n"));

    // The number is used as text, so 05 gives Program05, and the name is written as Windows-1252.
    QCOMPARE(writePlaylist(card.root(), u"05"_s, {u"a.mp3 V7"_s}, u"Café"_s), std::nullopt);
    QCOMPARE(card.read(u"Programs/Program05.adv"_s), QByteArray("Caf\xE9\n\r\r\n"));
    QCOMPARE(sortedEntries(card.path(u"Programs"_s)),
             (QStringList{u"Program05.adv"_s, u"Program05.txt"_s, u"Program3.adv"_s, u"Program3.txt"_s}));

    // A number is part of a file name and nothing else.
    for (const QString& number : {u"../3"_s, u"3/x"_s, u"\\3"_s}) {
        // Every call refuses the number. The card root still holds only Programs afterwards, so
        // nothing was written outside it.
        QVERIFY(writePlaylist(card.root(), number, {}, QString()).has_value());
        QVERIFY(!card::openPlaylist(card.root(), number).ok());
        QVERIFY(deletePlaylist(card.root(), number).has_value());
        QVERIFY(!playlistExists(card.root(), number));
    }
    QCOMPARE(sortedEntries(card.root()), QStringList{u"Programs"_s});
}

void TstCardFiles::badNumberCreatesNoPrograms() {
    TempCard card;
    // The number is checked before Programs is created, so the empty card stays empty.
    QVERIFY(writePlaylist(card.root(), u"../1"_s, {u"a.mp3 V7"_s}, u"x"_s).has_value());
    QCOMPARE(sortedEntries(card.root()), QStringList());
}

void TstCardFiles::openPlaylist() {
    TempCard card;
    QVERIFY(card.write(u"outside.mp3"_s, "music"));
    QVERIFY(card.write(u"sub/a.mp3"_s, "music"));
    // The card root is sub/, so outside.mp3 lies one level above it.
    const QString root = card.path(u"sub/"_s);
    // Playlist 3 mixes padded and unpadded lines and goes on after its end line. Entries that name
    // a path, lack .mp3 or name no track on the card go to missing, in their order.
    QVERIFY(card.write(u"sub/Programs/Program3.txt"_s,
                       padded("a.mp3 V7") + "b.mp3 V5\r\n" + padded("../outside.mp3 V7") + "end\r\n" +
                           "x V7\r\nEnd\r\n" + padded("A.MP3 1V3 P5") + "..\\a.mp3 V7\r\n/sub/a.mp3 V7\r\n"));
    QVERIFY(card.write(u"sub/c.MP3"_s, "music"));
    QVERIFY(card.write(u"sub/.hidden.mp3"_s, "music"));
    QVERIFY(card.mkdir(u"sub/dir.mp3"_s));
    QVERIFY(card.write(u"sub/Programs/Program4.txt"_s,
                       "c.mp3 V7\r\n.hidden.mp3 V7\r\ndir.mp3 V7\r\nCaf\xE9.mp3 V7\r\n"));
    QVERIFY(card.write(u"sub/Café.mp3"_s, "music"));

    const auto three = card::openPlaylist(root, u"3"_s);
    QVERIFY(three.ok());
    // A.MP3 matches a.mp3 on the card, but the name is kept as the playlist writes it.
    QCOMPARE(three.value.fileNames, (QStringList{u"a.mp3"_s, u"A.MP3"_s}));
    QCOMPARE(three.value.advStrings, (QStringList{u"a.mp3 V7"_s, u"A.MP3 1V3 P5"_s}));
    QCOMPARE(three.value.missing, (QStringList{u"b.mp3 V5"_s, u"../outside.mp3 V7"_s, u"x V7"_s, u"End"_s,
                                               u"..\\a.mp3 V7"_s, u"/sub/a.mp3 V7"_s}));
    // With no Program3.adv, the name is "Program #" followed by the number.
    QCOMPARE(three.value.name, u"Program #3"_s);

    const auto four = card::openPlaylist(root, u"4"_s);
    QVERIFY(four.ok());
    QCOMPARE(four.value.fileNames, (QStringList{u"c.mp3"_s, u"Café.mp3"_s}));
    // Hidden files and folders are not tracks, so they are missing. c.mp3 finds c.MP3, and Café is
    // decoded from Windows-1252.
    QCOMPARE(four.value.missing, (QStringList{u".hidden.mp3 V7"_s, u"dir.mp3 V7"_s}));

    const auto none = card::openPlaylist(root, u"5"_s);
    QVERIFY(!none.ok());
    // Opening a number with no .txt fails and names the file that was looked for.
    QCOMPARE(none.error->path, root + u"Programs/Program5.txt"_s);
}

void TstCardFiles::openPlaylistNameFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::newRow("as written") << QByteArray("Show\n\r\r\n") << u"Show"_s;
    // An empty name file gives an empty name, not the "Program #" default used when the file is
    // absent.
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("controls removed") << QByteArray("A\tB\n\r\r\n") << u"AB"_s;
    QTest::newRow("Windows-1252") << QByteArray("Caf\xE9\n\r\r\n") << u"Café"_s;
}

void TstCardFiles::openPlaylistNameFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    TempCard card;
    QVERIFY(card.write(u"Programs/Program7.txt"_s, "end\r\n"));
    // The name file is written in capitals, so it can only be found by folding.
    QVERIFY(card.write(u"Programs/PROGRAM7.ADV"_s, bytes));
    const auto opened = card::openPlaylist(card.root(), u"7"_s);
    QVERIFY(opened.ok());
    QCOMPARE(opened.value.name, name);
}

void TstCardFiles::deletePlaylistKeepsNameFile() {
    TempCard card;
    QVERIFY(card.write(u"Programs/PROGRAM2.TXT"_s, "end\r\n"));
    QVERIFY(card.write(u"Programs/Program2.adv"_s, "Two\n\r\r\n"));
    QVERIFY(playlistExists(card.root(), u"2"_s));
    // Deleting removes the .txt, found here in capitals, and leaves the name file in place.
    QCOMPARE(deletePlaylist(card.root(), u"2"_s), std::nullopt);
    QVERIFY(!playlistExists(card.root(), u"2"_s));
    QCOMPARE(sortedEntries(card.path(u"Programs"_s)), QStringList{u"Program2.adv"_s});
    const auto again = deletePlaylist(card.root(), u"2"_s);
    QVERIFY(again.has_value());
    // A second delete fails and names the file in its standard case, because none is on disk.
    QCOMPARE(again->path, card.path(u"Programs/Program2.txt"_s));
    // A name file alone does not make a playlist.
    QVERIFY(!card::openPlaylist(card.root(), u"2"_s).ok());
}

void TstCardFiles::rootWithoutFinalSlash() {
    TempCard card;
    QVERIFY(card.mkdir(u"CARD"_s));
    QVERIFY(card.write(u"CARD/a.mp3"_s, "music"));
    const QString root = card.path(u"CARD"_s); // typed without its final separator
    QCOMPARE(writePlaylist(root, u"1"_s, {u"a.mp3 V7"_s}, u"One"_s), std::nullopt);
    QCOMPARE(writeLibraryFile(root, {u"a.mp3"_s}), std::nullopt);
    QCOMPARE(writeTrackSettings(root, u"a.mp3"_s, u"a.mp3 V3"_s), std::nullopt);
    // Only CARD is in the parent folder, so every path was joined with a separator rather than
    // glued onto CARD.
    QCOMPARE(sortedEntries(card.root()), QStringList{u"CARD"_s});
    QCOMPARE(sortedEntries(card.path(u"CARD"_s)), (QStringList{u"Programs"_s, u"a.adv"_s, u"a.mp3"_s}));
    QCOMPARE(card::openPlaylist(root, u"1"_s).value.fileNames, QStringList{u"a.mp3"_s});
}

void TstCardFiles::emptyRootTouchesNothing() {
    TempCard cwd;
    QVERIFY(cwd.write(u"a.mp3"_s, "music"));
    QVERIFY(cwd.write(u"Programs/Program1.txt"_s, "a.mp3 V7\r\nend\r\n"));
    // The working folder is made to look like a card, so any use of the empty root as a relative
    // path would read or change it.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(cwd.root()));
    auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

    const QString noRoot;
    // Listing an empty root succeeds with no tracks, unlike the calls below, which all return the
    // same error.
    QVERIFY(listLibrary(noRoot).ok());
    QVERIFY(listLibrary(noRoot).value.isEmpty());
    QVERIFY(!fileExists(noRoot, u"a.mp3"_s));
    QVERIFY(!playlistExists(noRoot, u"1"_s));
    const QList<std::optional<CardError>> errors = {
        writePlaylist(noRoot, u"1"_s, {}, QString()),
        writeLibraryFile(noRoot, {u"a.mp3"_s}),
        writeTrackSettings(noRoot, u"a.mp3"_s, u"a.mp3 V7"_s),
        writeCardFile(noRoot, u"x.txt"_s, "x"),
        deletePlaylist(noRoot, u"1"_s),
        card::openPlaylist(noRoot, u"1"_s).error,
        AdvStringCard(noRoot, u"a.mp3"_s).error,
        advStringsCard(noRoot, {u"a.mp3"_s}).error,
        ensureProgramsFolder(noRoot).error,
        CardFolder::read(noRoot).error,
    };
    for (const auto& error : errors) {
        QVERIFY(error.has_value());
        QCOMPARE(error->text(), u"No card folder chosen"_s);
    }
    // The working folder still holds exactly what was put there.
    QCOMPARE(sortedEntries(cwd.root()), (QStringList{u"Programs"_s, u"a.mp3"_s}));
    QCOMPARE(sortedEntries(cwd.path(u"Programs"_s)), QStringList{u"Program1.txt"_s});
}

void TstCardFiles::programsAsAFile() {
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "music"));
    // A file named programs, in lower case, stands where the folder belongs.
    QVERIFY(card.write(u"programs"_s, "not a folder"));
    for (const auto& error :
         {writePlaylist(card.root(), u"1"_s, {u"a.mp3 V7"_s}, u"x"_s),
          writeLibraryFile(card.root(), {u"a.mp3"_s}), ensureProgramsFolder(card.root()).error}) {
        QVERIFY(error.has_value());
        QCOMPARE(error->path, card.path(u"programs"_s));
        QVERIFY(!error->reason.isEmpty());
    }
    QCOMPARE(card.read(u"programs"_s), QByteArray("not a folder"));
    QCOMPARE(sortedEntries(card.root()), (QStringList{u"a.mp3"_s, u"programs"_s}));

    // A file where a folder of the path should be.
    const auto deeper = writeCardFile(card.root(), u"a.mp3/x.txt"_s, "x");
    QVERIFY(deeper.has_value());
    QCOMPARE(deeper->path, card.path(u"a.mp3"_s));
}

// A card that fills up while the new file is written keeps the old file whole.
void TstCardFiles::failedWriteKeepsOldFile() {
    TempCard card;
    const QByteArray old = padded("old.mp3 V7") + "end\r\n";
    QVERIFY(card.write(u"Programs/Program1.txt"_s, old));
    QVERIFY(card.write(u"Programs/Program1.adv"_s, "Old\n\r\r\n"));
    // 100 entries make 100 * 81 + 5 = 8105 bytes, more than the 4096-byte limit.
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many << u"track%1.mp3 V7"_s.arg(i);
    {
        FileSizeLimit full(4096);
        const auto error = writePlaylist(card.root(), u"1"_s, many, u"New"_s);
        QVERIFY(error.has_value());
        QCOMPARE(error->path, card.path(u"Programs/Program1.txt"_s));
        // The system's own words, and what became of the two files.
        QCOMPARE(error->reason,
                 qt_error_string(EFBIG) + u"\nProgram1.txt and Program1.adv were left as they were."_s);
    }
    QCOMPARE(card.read(u"Programs/Program1.txt"_s), old);
    QCOMPARE(card.read(u"Programs/Program1.adv"_s), QByteArray("Old\n\r\r\n"));
    // Both files keep their old bytes, and no third file is left in Programs.
    QCOMPARE(sortedEntries(card.path(u"Programs"_s)), (QStringList{u"Program1.adv"_s, u"Program1.txt"_s}));
}

void TstCardFiles::readOnlyFolderKeepsOldFile() {
    if (::geteuid() == 0)
        QSKIP("root writes into read-only folders");
    TempCard card;
    QVERIFY(card.write(u"Programs/RootDir.txt"_s, "old"));
    QVERIFY(card.write(u"a.mp3"_s, "music"));
    // Without write permission on Programs the library file cannot be replaced. The guard gives
    // the permission back so that the folder can be removed afterwards.
    QFile::setPermissions(card.path(u"Programs"_s), QFile::ReadOwner | QFile::ExeOwner);
    auto restore = qScopeGuard([&] {
        QFile::setPermissions(card.path(u"Programs"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    const auto error = writeLibraryFile(card.root(), {u"a.mp3"_s});
    QVERIFY(error.has_value());
    QCOMPARE(error->path, card.path(u"Programs/RootDir.txt"_s));
    QCOMPARE(card.read(u"Programs/RootDir.txt"_s), QByteArray("old"));
}

// A hostile card cannot make the tool read huge files into memory.
void TstCardFiles::oversizedFilesRefused() {
    TempCard card;
    QVERIFY(card.write(u"a.mp3"_s, "music"));
    // The file is the 10-byte entry line plus limit + 1 spaces, 11 bytes over the limit.
    QByteArray big(kMaxPlaylistFileBytes + 1, ' ');
    big.prepend("a.mp3 V7\r\n");
    QVERIFY(card.write(u"Programs/Program1.txt"_s, big));
    QVERIFY(card.write(u"Programs/Program2.txt"_s, "a.mp3 V7\r\n"));
    // Program2.txt is small, but its name file is one byte over the first-line limit; the same
    // holds for a.adv.
    QVERIFY(card.write(u"Programs/Program2.adv"_s, QByteArray(kMaxFirstLineFileBytes + 1, 'n')));
    QVERIFY(card.write(u"a.adv"_s, QByteArray(kMaxFirstLineFileBytes + 1, 'a')));

    const auto one = card::openPlaylist(card.root(), u"1"_s);
    QVERIFY(!one.ok());
    QCOMPARE(one.error->path, card.path(u"Programs/Program1.txt"_s));
    QVERIFY(one.error->reason.contains(u"larger"_s));
    const auto two = card::openPlaylist(card.root(), u"2"_s);
    QVERIFY(!two.ok());
    QCOMPARE(two.error->path, card.path(u"Programs/Program2.adv"_s));
    const auto adv = AdvStringCard(card.root(), u"a.mp3"_s);
    QVERIFY(!adv.ok());
    QCOMPARE(adv.error->path, card.path(u"a.adv"_s));
    // Writing the library reads a.adv, so it fails as well.
    QVERIFY(writeLibraryFile(card.root(), {u"a.mp3"_s}).has_value());

    // Just inside the limits: read, and only the first line matters.
    QByteArray fits(kMaxPlaylistFileBytes - 10, ' ');
    // With the 10-byte line, the file is exactly kMaxPlaylistFileBytes long, so a file at the
    // limit itself is accepted.
    fits.prepend("a.mp3 V7\r\n");
    QVERIFY(card.write(u"Programs/Program1.txt"_s, fits));
    QCOMPARE(card::openPlaylist(card.root(), u"1"_s).value.fileNames, QStringList{u"a.mp3"_s});
    // a.adv is also exactly at its limit, and its first line is returned.
    QVERIFY(card.write(u"a.adv"_s, "a.mp3 V2\r\n" + QByteArray(kMaxFirstLineFileBytes - 10, 'a')));
    QCOMPARE(AdvStringCard(card.root(), u"a.mp3"_s).value, u"a.mp3 V2"_s);
}

// A card holds no links; a link could only send the tool's bytes off the card.
void TstCardFiles::linksAreNotWrittenThrough() {
    TempCard card;
    QVERIFY(card.write(u"elsewhere/victim.txt"_s, "precious"));
    QVERIFY(card.mkdir(u"card/Programs"_s));
    QVERIFY(card.write(u"card/a.mp3"_s, "music"));
    // Both RootDir.txt and a.adv are links to a file outside the card folder.
    QVERIFY(QFile::link(card.path(u"elsewhere/victim.txt"_s), card.path(u"card/Programs/RootDir.txt"_s)));
    QVERIFY(QFile::link(card.path(u"elsewhere/victim.txt"_s), card.path(u"card/a.adv"_s)));
    const QString root = card.path(u"card/"_s);

    // Each write refuses to go through its link.
    QVERIFY(writeLibraryFile(root, {u"a.mp3"_s}).has_value());
    QVERIFY(writeTrackSettings(root, u"a.mp3"_s, u"a.mp3 V1"_s).has_value());
    QVERIFY(QDir(card.path(u"card/Programs"_s)).removeRecursively());
    // Next, Programs itself becomes a link to the outside folder, and the playlist write fails
    // naming it.
    QVERIFY(QFile::link(card.path(u"elsewhere"_s), card.path(u"card/Programs"_s)));
    const auto error = writePlaylist(root, u"1"_s, {}, QString());
    QVERIFY(error.has_value());
    QCOMPARE(error->path, card.path(u"card/Programs"_s));
    // The outside folder gains no file, and the linked file keeps its bytes.
    QCOMPARE(sortedEntries(card.path(u"elsewhere"_s)), QStringList{u"victim.txt"_s});
    QCOMPARE(card.read(u"elsewhere/victim.txt"_s), QByteArray("precious"));
}

QTEST_GUILESS_MAIN(TstCardFiles)
#include "tst_card_files.moc"
