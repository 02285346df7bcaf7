/*
 * Runs QTest cases against the card check: whole-card runs through checkCard on TempCard folders,
 * and the pieces it is built from, such as name, time and string rules, finding order, the
 * collector, escaping, slot texts and library scans. Whole-card cases start from options() and
 * then replace one callback, such as probe, freeSpace, progress or cancel, to steer the case.
 * Cases use findCode to assert that a code is present or absent. Data-driven cases pair a _data
 * slot that adds rows with a body that fetches them by column name.
 */
#include "card/card_text.h"
#include "check/card_check.h"
#include "check/media_probe.h"
#include "check/name_rules.h"
#include "check/report_format.h"
#include "check/string_rules.h"
#include "preview/track_scan.h"
#include "tests/check/check_cards.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace check;
using namespace check_cards;

// Lets Finding travel through QTest data columns, which findingOrder_data needs for its two
// Finding columns.
Q_DECLARE_METATYPE(check::Finding)

namespace {

// Defaults for whole-card runs: a probe that needs no real audio and plenty of free space, so no
// low-space finding appears unless a case replaces freeSpace.
CheckOptions options(const FakeProbe& probe = {}) {
    CheckOptions o;
    o.probe = probe;
    o.freeSpace = plentyOfSpace;
    return o;
}

// Linear scan that returns the first match, pointing into report.findings and so valid only while
// that report lives; it returns null when no finding has the code.
const Finding* findCode(const Report& report, const QString& code) {
    for (const Finding& f : report.findings) {
        if (f.code == code)
            return &f;
    }
    return nullptr;
}

// A file that opens but cannot be read: root reads past any permission, so use a file whose
// reads fail instead.
bool makeUnreadable(const TempCard& card, const QString& relative) {
    // Clears any earlier file first, since QFile::link returns false when the new name already
    // exists.
    QFile::remove(card.path(relative));
    // An effective user id of 0 means root, so the path becomes a link to /proc/self/mem instead
    // of relying on permissions.
    if (::geteuid() == 0)
        return QFile::link(u"/proc/self/mem"_s, card.path(relative));
    // Without root, a mode granting the owner write but not read makes reading the file fail.
    return card.write(relative, "x") && QFile::setPermissions(card.path(relative), QFileDevice::WriteOwner);
}

} // namespace

// One private slot per case; QTest runs each slot in turn and fills its rows from the matching
// _data slot first.
class TestCardCheck : public QObject {
    Q_OBJECT

private slots:
    void rootEntriesAsALookupSeesThem();
    void badCardHoldsEveryFindingOnce();
    void cleanCardHasNoFinding();
    void findingsAreInStableOrder();
    void nameRules_data();
    void nameRules();
    void timesAgainstTheTrack_data();
    void timesAgainstTheTrack();
    void storedStrings_data();
    void storedStrings();
    void truncatedTrackPlaysUpToTheCut();
    void findingOrder_data();
    void findingOrder();
    void collectorKeepsTheFirstOfEachCode();
    void lowSpace_data();
    void lowSpace();
    void cardWithoutTracksHasNoStaleLibrary();
    void unreadableTrackSaysWhy();
    void unreadableFolderIsNamed();
    void undecodableNamesAreReported();
    void escapes_data();
    void escapes();
    void slotTexts_data();
    void slotTexts();
    void libraryFileAlone();
    void leftOutOfTheLibrary();
    void notACard();
    void folderRemovedDuringTheCheck();
    void unreadableAndHugeFiles_data();
    void unreadableAndHugeFiles();
    void cancelStopsProbing();
    void loudnessJumps_data();
    void loudnessJumps();
};

void TestCardCheck::badCardHoldsEveryFindingOnce() {
    TempCard card;
    QVERIFY(writeBadCard(card));
    CheckOptions o = options();
    o.freeSpace = nearlyFull;
    // nearlyFull supplies low-space, the one expected code that the card's files cannot cause.
    const Report report = checkCard(card.root(), o);
    QCOMPARE(report.status, Report::Checked);
    QStringList codes;
    for (const Finding& f : report.findings)
        codes.append(f.code);
    // Sorting makes the comparison independent of finding order, and a code reported twice would
    // show up as an extra entry.
    codes.sort();
    const QStringList expected = {
        u"bad-string"_s,     u"cue-past-end"_s,       u"empty-playlist"_s, u"hidden-metadata"_s,
        u"inner-mp3-name"_s, u"library-file-stale"_s, u"low-space"_s,      u"missing-entry"_s,
        u"mp3-in-folder"_s,  u"name-device-rule"_s,   u"name-not-ansi"_s,  u"name-too-long"_s,
        u"not-mpeg-audio"_s, u"orphan-settings"_s,    u"output-left-on"_s, u"upper-case-extension"_s,
    };
    QCOMPARE(codes, expected);
    // 7 + 6 + 3 = 16, the number of expected codes, so each code contributes exactly one finding.
    QCOMPARE(report.count(Severity::Error), 7);
    QCOMPARE(report.count(Severity::Warning), 6);
    QCOMPARE(report.count(Severity::Information), 3);

    // Places as the window and scripts see them.
    const Finding* cue = findCode(report, u"cue-past-end"_s);
    // The cue comes from Good Song.adv, the track's own settings, so it carries no playlist;
    // output-left-on comes from the third line of Program1.txt, which is entry 3 of playlist "1".
    QCOMPARE(cue->file, u"Good Song.mp3"_s);
    QCOMPARE(cue->slot, u"pause slot 1"_s);
    QCOMPARE(cue->playlist, std::nullopt);
    const Finding* left = findCode(report, u"output-left-on"_s);
    QCOMPARE(left->playlist, u"1"_s);
    QCOMPARE(left->entry, 3);
    QCOMPARE(left->slot, u"output 3 slot 1"_s);
    const Finding* missing = findCode(report, u"missing-entry"_s);
    QCOMPARE(missing->file, u"Absent.mp3"_s);
    QCOMPARE(missing->entry, 1);
    // Messages quote the offending part: the inner name, the disallowed character, and the name
    // with each non-ANSI character shown as a question mark, two for the two Japanese characters.
    QVERIFY(findCode(report, u"inner-mp3-name"_s)->message.contains(u"\"a.mp3\""_s));
    QVERIFY(findCode(report, u"name-device-rule"_s)->message.contains(u"\"_\""_s));
    QVERIFY(findCode(report, u"name-not-ansi"_s)->message.contains(u"\"??.mp3\""_s));
    QVERIFY(findCode(report, u"not-mpeg-audio"_s)->message.contains(u"not MPEG audio"_s));
}

void TestCardCheck::cleanCardHasNoFinding() {
    TempCard card;
    QVERIFY(writeCleanCard(card));
    const Report report = checkCard(card.root(), options());
    QCOMPARE(report.status, Report::Checked);
    QStringList texts;
    for (const Finding& f : report.findings)
        texts.append(f.code + u": "_s + f.message);
    QCOMPARE(texts, QStringList());
    QVERIFY(reportText(report).contains(u"No problems found"_s));
}

void TestCardCheck::findingsAreInStableOrder() {
    TempCard card;
    QVERIFY(writeBadCard(card));
    const Report report = checkCard(card.root(), options());
    // Checking !less(next, previous) allows equal neighbours while ruling out any inversion.
    for (qsizetype i = 1; i < report.findings.size(); ++i)
        QVERIFY(!findingLess(report.findings[i], report.findings[i - 1]));
    // The bad card yields both errors and information findings, and severity decides first, so
    // they sit at opposite ends.
    QCOMPARE(report.findings.first().severity, Severity::Error);
    QCOMPARE(report.findings.last().severity, Severity::Information);
    // Slots by number, playlists in the selector's order.
    Finding a{Severity::Error, u"x"_s, {}, u"1"_s, 1, u"output 2 slot 9"_s, {}};
    Finding b = a;
    b.slot = u"output 2 slot 10"_s;
    QVERIFY(findingLess(a, b));
    b = a;
    // Playlist "0" sorts after "1" in the selector's order, and that outranks slots, because b
    // also loses its slot and no slot alone would sort first.
    b.playlist = u"0"_s;
    b.slot.reset();
    QVERIFY(findingLess(a, b));
}

void TestCardCheck::nameRules_data() {
    // Each row gives a name, the codes nameFindings must return in order, and text its first
    // message must contain; an empty says skips the message check.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("says");
    QTest::newRow("plain") << u"Act 1 Scene 2.mp3"_s << QStringList() << QString();
    // Twenty characters before ".mp3" pass and 21 draw name-device-rule, so the device rule caps
    // the part before the extension at 20.
    QTest::newRow("twenty before .mp3") << u"abcdefghij0123456789.mp3"_s << QStringList() << QString();
    QTest::newRow("twenty-one") << u"abcdefghij0123456789x.mp3"_s << QStringList{u"name-device-rule"_s}
                                << u"has 21 characters"_s;
    QTest::newRow("punctuation") << u"Act-1.mp3"_s << QStringList{u"name-device-rule"_s} << u"\"-\""_s;
    QTest::newRow("accent, still ANSI") << u"Café.mp3"_s << QStringList{u"name-device-rule"_s} << u"\"é\""_s;
    QTest::newRow("inner .mp3") << u"a.mp3.mp3"_s << QStringList{u"inner-mp3-name"_s} << u"\"a.mp3\""_s;
    QTest::newRow("inner .MP3") << u"a.MP3.mp3"_s << QStringList{u"inner-mp3-name"_s} << u"\"a.MP3\""_s;
    QTest::newRow("emoji") << u"Song 🎵.mp3"_s << QStringList{u"name-not-ansi"_s} << u"\"Song ?.mp3\""_s;
    // 72 + 4 = 76 characters fits the length limit yet breaks the 20-character rule, so only that
    // code shows; at 77, name-too-long replaces it.
    QTest::newRow("76 fits") << QString(72, u'a') + u".mp3"_s << QStringList{u"name-device-rule"_s}
                             << u"72 characters"_s;
    QTest::newRow("77 does not") << QString(73, u'a') + u".mp3"_s << QStringList{u"name-too-long"_s}
                                 << u"77 characters"_s;
    // The card holds the name in 76 bytes; only the text in memory has 77 units.
    QTest::newRow("76 on the card, 77 UTF-16 units")
        << QString(71, u'a') + u"🎵.mp3"_s << QStringList{u"name-not-ansi"_s} << QString();
}

void TestCardCheck::nameRules() {
    QFETCH(QString, name);
    QFETCH(QStringList, codes);
    QFETCH(QString, says);
    const QList<Finding> findings = nameFindings(name);
    QStringList got;
    for (const Finding& f : findings) {
        got.append(f.code);
        // Each finding must name the file under test; the message check looks only at the first
        // finding.
        QCOMPARE(f.file, name);
    }
    QCOMPARE(got, codes);
    if (!says.isEmpty())
        QVERIFY2(findings.first().message.contains(says), qPrintable(findings.first().message));
}

void TestCardCheck::timesAgainstTheTrack_data() {
    QTest::addColumn<QString>("adv");
    QTest::addColumn<QStringList>("found"); // code and slot
    // Output 4 was switched off: the others are told in one finding, by the slot that switched them on.
    const QStringList allOutputsButFour{u"output-left-on all outputs slot 1"_s};
    QTest::newRow("inside") << u"A.mp3 V7 1+5 P10 1-59"_s << QStringList();
    // With the 60 s track, a cue at exactly 60 s already counts as past the end.
    QTest::newRow("at the end") << u"A.mp3 V7 P60"_s << QStringList{u"cue-past-end pause slot 1"_s};
    // A late switch-off gives two findings: the late cue itself, and the output it should have
    // switched off, reported at the slot that switched it on.
    QTest::newRow("switch-off past the end")
        << u"A.mp3 V7 2+10 2-70"_s
        << QStringList{u"cue-past-end output 2 slot 2"_s, u"output-left-on output 2 slot 1"_s};
    QTest::newRow("all on, one off") << u"A.mp3 V7 1A0 4-30"_s << allOutputsButFour;
    QTest::newRow("all on") << u"A.mp3 V7 1A0"_s << QStringList{u"output-left-on all outputs slot 1"_s};
    // Rows with no findings show that a later all-off, or an off at the same time as its on,
    // counts as closing the output.
    QTest::newRow("all off after") << u"A.mp3 V7 1+1 2+2 1X30"_s << QStringList();
    QTest::newRow("on and off at one time") << u"A.mp3 V7 5+9 5-9"_s << QStringList();
}

void TestCardCheck::timesAgainstTheTrack() {
    QFETCH(QString, adv);
    QFETCH(QStringList, found);
    QStringList got;
    // timeFindings gets the settings text, the track length and a Place naming the track and
    // "A.adv"; each finding is flattened to its code and slot for comparison.
    const QList<Finding> findings = timeFindings(adv, kTrackMs, Place{u"A.mp3"_s, {}, {}, u"\"A.adv\""_s});
    for (const Finding& f : findings)
        got.append(f.code + u' ' + f.slot.value_or(QString()));
    QCOMPARE(got, found);
    // Only this row checks wording: the listed outputs leave out 4, and the message names the
    // all-outputs switch-on time.
    if (QByteArray(QTest::currentDataTag()) == "all on, one off")
        QVERIFY2(
            findings.first().message.startsWith(
                u"Outputs 1, 2, 3, 5, 6, 7 and 8 are switched on at 0 s (with all outputs) and not off"_s),
            qPrintable(findings.first().message));
}

void TestCardCheck::storedStrings_data() {
    QTest::addColumn<QString>("adv");
    QTest::addColumn<QString>("says");                    // empty: no finding
    const QString name79 = QString(66, u'a') + u".mp3"_s; // + " V7 P1000": 79 characters
    QTest::newRow("79 characters") << name79 + u" V7 P1000"_s << QString();
    // One more digit makes 80 characters, the shortest stored string the rows expect to be
    // reported.
    QTest::newRow("80 characters") << name79 + u" V7 P10000"_s << u"has 80 characters"_s;
    QTest::newRow("upper-case extension") << u"A.MP3 V7"_s << u"lower-case \".mp3\""_s;
    QTest::newRow("as the device reads it") << u"A.mp3 V7 P10"_s << QString();
    // P07 is still reported, with a message that says the device reads it as 7 s, as intended.
    QTest::newRow("leading zeros are read as meant") << u"A.mp3 V7 P07"_s << u"is read as 7 s, as meant"_s;
    // A time written after a later one draws a finding whose message offers saving the settings
    // again.
    QTest::newRow("out of time order")
        << u"A.mp3 V7 P30 3+10"_s << u"\"3+10\" stands after a later time). Saving the settings again puts"_s;
}

void TestCardCheck::storedStrings() {
    QFETCH(QString, adv);
    QFETCH(QString, says);
    const QList<Finding> found = badStringFindings(adv, Place{u"A.mp3"_s, {}, {}, u"\"A.adv\""_s});
    if (says.isEmpty()) {
        // value(0) reads a first message without indexing a list that may be empty.
        QVERIFY2(found.isEmpty(), qPrintable(found.value(0).message));
        return;
    }
    // A non-empty says demands exactly one finding, not merely one among several.
    QCOMPARE(found.size(), 1);
    QVERIFY2(found.first().message.contains(says), qPrintable(found.first().message));
}

// A file whose end is missing plays up to the cut: a warning with the length that plays.
void TestCardCheck::truncatedTrackPlaysUpToTheCut() {
    media::TrackScan scan;
    scan.sampleRate = 44100;
    // 45 seconds of samples at 44100 Hz, so trackInfoOf reports 45000 ms and no problem text
    // despite the cut.
    scan.samples = 44100 * 45;
    scan.truncated = true;
    const TrackInfo info = trackInfoOf(scan);
    QCOMPARE(info.problem, QString());
    QCOMPARE(info.lengthMs, 45000);
    TempCard card;
    QVERIFY(writeCleanCard(card));
    CheckOptions o = options();
    // Only Intro.mp3 gets the cut length, and the other paths keep the full minute; info is
    // captured by value.
    o.probe = [info](const QString& path) {
        return path.endsWith(u"Intro.mp3"_s) ? info : TrackInfo{kTrackMs, {}};
    };
    const Report report = checkCard(card.root(), o);
    const Finding* f = findCode(report, u"truncated-mp3"_s);
    QVERIFY(f);
    QCOMPARE(f->severity, Severity::Warning);
    QCOMPARE(f->file, u"Intro.mp3"_s);
    // 0:45 is the 45000 ms as minutes and seconds, and the cut file must not also be called
    // not-MPEG.
    QVERIFY2(f->message.contains(u"it plays for 0:45, then stops"_s), qPrintable(f->message));
    QVERIFY(!findCode(report, u"not-mpeg-audio"_s));
}

void TestCardCheck::findingOrder_data() {
    // Each row holds a pair in which the first must sort before the second; both are built from
    // base, so each row shows one rule of findingLess.
    QTest::addColumn<Finding>("first");
    QTest::addColumn<Finding>("second");
    const Finding base{Severity::Warning, u"code-b"_s, {}, u"3"_s, 4, u"output 2 slot 2"_s, u"m"_s};
    // Copies base and applies the change, leaving base intact for later rows.
    auto with = [&](auto change) {
        Finding f = base;
        change(f);
        return f;
    };
    QTest::newRow("error before warning") << with([](Finding& f) { f.severity = Severity::Error; }) << base;
    QTest::newRow("warning before information")
        << base << with([](Finding& f) { f.severity = Severity::Information; });
    QTest::newRow("card-wide before playlists") << with([](Finding& f) { f.playlist.reset(); }) << base;
    // Playlist "9" sorts before "0", while "1" sorts before "9", so the order is neither numeric
    // nor plain text.
    QTest::newRow("playlist 9 before 0")
        << with([](Finding& f) { f.playlist = u"9"_s; }) << with([](Finding& f) { f.playlist = u"0"_s; });
    QTest::newRow("playlist 1 before 9")
        << with([](Finding& f) { f.playlist = u"1"_s; }) << with([](Finding& f) { f.playlist = u"9"_s; });
    QTest::newRow("whole playlist before its entries") << with([](Finding& f) { f.entry.reset(); }) << base;
    QTest::newRow("entry 4 before 10") << base << with([](Finding& f) { f.entry = 10; });
    QTest::newRow("no file before a file") << base << with([](Finding& f) { f.file = u"a.mp3"_s; });
    // a before B holds only when case is ignored, since by UTF-16 code 'B' (66) comes before 'a'
    // (97).
    QTest::newRow("files ignore letter case")
        << with([](Finding& f) { f.file = u"a.mp3"_s; }) << with([](Finding& f) { f.file = u"B.mp3"_s; });
    QTest::newRow("slot 9 before 10") << with([](Finding& f) { f.slot = u"output 2 slot 9"_s; })
                                      << with([](Finding& f) { f.slot = u"output 2 slot 10"_s; });
    QTest::newRow("no slot before a slot") << with([](Finding& f) { f.slot.reset(); }) << base;
    // Code and then message come last, as tie-breakers once severity and place match.
    QTest::newRow("codes alphabetical") << with([](Finding& f) { f.code = u"code-a"_s; }) << base;
    QTest::newRow("then messages") << base << with([](Finding& f) { f.message = u"n"_s; });
}

void TestCardCheck::findingOrder() {
    QFETCH(Finding, first);
    QFETCH(Finding, second);
    // Both directions are checked, so a row whose pair ties or is reversed fails.
    QVERIFY(findingLess(first, second));
    QVERIFY(!findingLess(second, first));
    QList<Finding> list{second, first};
    // The list starts reversed, so sortFindings must swap it.
    sortFindings(list);
    QCOMPARE(list, (QList<Finding>{first, second}));
}

// Findings arriving in any order: each code keeps its smallest, the rest only counted.
void TestCardCheck::collectorKeepsTheFirstOfEachCode() {
    // Keeps at most 3 findings per code: cue-past-end keeps entries 1 to 3, while output-left-on
    // has only two findings to keep.
    FindingCollector collector(3);
    // Entries arrive from 8 down to 1, so keeping the smallest means later arrivals push out the
    // ones kept first; output-left-on is added only for entries 8 and 4.
    for (int entry = 8; entry >= 1; --entry) {
        collector.add(Finding{Severity::Error, u"cue-past-end"_s, {}, u"1"_s, entry, {}, u"m"_s});
        if (entry % 4 == 0)
            collector.add(Finding{Severity::Warning, u"output-left-on"_s, {}, u"1"_s, entry, {}, u"m"_s});
    }
    QList<Finding> findings;
    QList<MoreLikeThis> more;
    collector.take(&findings, &more);
    QStringList kept;
    for (const Finding& f : findings)
        kept.append(f.code + u' ' + QString::number(*f.entry));
    QCOMPARE(kept, (QStringList{u"cue-past-end 1"_s, u"cue-past-end 2"_s, u"cue-past-end 3"_s,
                                u"output-left-on 4"_s, u"output-left-on 8"_s}));
    // Only the overflowing code gets a MoreLikeThis: 8 cue findings minus 3 kept leaves 5, with
    // their severity.
    QCOMPARE(more, (QList<MoreLikeThis>{{Severity::Error, u"cue-past-end"_s, 5}}));
    QCOMPARE(more.first().text(), u"and 5 more like this"_s);

    // One entry's findings beyond its share are counted under their codes.
    QList<Finding> many;
    // kMaxFindingsPerEntry + 2 findings for entry 1 of playlist "2", differing only by slot.
    for (int slot = 1; slot <= kMaxFindingsPerEntry + 2; ++slot)
        many.append(
            Finding{Severity::Error, u"cue-past-end"_s, {}, u"2"_s, 1, u"pause slot %1"_s.arg(slot), {}});
    FindingCollector entry;
    // addForEntry keeps the first kMaxFindingsPerEntry in list order and counts the rest under
    // their code.
    entry.addForEntry(many);
    // take overwrites the lists reused from the first part, as the equalities below require.
    entry.take(&findings, &more);
    QCOMPARE(findings, many.first(kMaxFindingsPerEntry));
    QCOMPARE(more, (QList<MoreLikeThis>{{Severity::Error, u"cue-past-end"_s, 2}}));
    Report report;
    report.findings = findings;
    report.more = more;
    // count adds the MoreLikeThis numbers to the kept findings, so every error is counted, kept or
    // not.
    QCOMPARE(report.count(Severity::Error), kMaxFindingsPerEntry + 2);
}

void TestCardCheck::lowSpace_data() {
    // Low means under 10,000,000 bytes or under 1 % of the total, and reaching either limit
    // exactly is not low; for 4,000,000,000 bytes, 1 % is 40,000,000, so 20,000,000 is low even
    // though it is over 10 MB.
    QTest::addColumn<qint64>("available");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("low");
    QTest::newRow("exactly 10 MB of 100 MB") << qint64(10'000'000) << qint64(100'000'000) << false;
    QTest::newRow("a byte under 10 MB") << qint64(9'999'999) << qint64(100'000'000) << true;
    QTest::newRow("over 10 MB, under 1 %") << qint64(20'000'000) << qint64(4'000'000'000) << true;
    QTest::newRow("exactly 1 %") << qint64(40'000'000) << qint64(4'000'000'000) << false;
}

void TestCardCheck::lowSpace() {
    QFETCH(qint64, available);
    QFETCH(qint64, total);
    QFETCH(bool, low);
    TempCard card;
    QVERIFY(writeCleanCard(card));
    CheckOptions o = options();
    // The row's numbers replace the default, and the clean card gives no other low-space cause.
    o.freeSpace = [=](const QString&) { return FreeSpace{available, total}; };
    const Report report = checkCard(card.root(), o);
    QCOMPARE(findCode(report, u"low-space"_s) != nullptr, low);
}

void TestCardCheck::cardWithoutTracksHasNoStaleLibrary() {
    TempCard card;
    // A playlist names a track on a card with no MP3s at all: missing-entry is expected, but not
    // library-file-stale.
    QVERIFY(card.write(u"Programs/Program1.txt"_s, card::listFileBytes({u"Gone.mp3 V7"_s})));
    const Report report = checkCard(card.root(), options());
    QCOMPARE(report.status, Report::Checked);
    QVERIFY(findCode(report, u"missing-entry"_s));
    QVERIFY(!findCode(report, u"library-file-stale"_s));
}

void TestCardCheck::unreadableTrackSaysWhy() {
    TempCard card;
    QVERIFY(writeCleanCard(card));
    CheckOptions o = options();
    o.probe = [](const QString& path) {
        TrackInfo info{kTrackMs, {}};
        if (path.endsWith(u"Intro.mp3"_s))
            info = TrackInfo{std::nullopt, u"Input/output error"_s, true};
        return info;
    };
    const Report report = checkCard(card.root(), o);
    const Finding* f = findCode(report, u"unreadable-file"_s);
    QVERIFY(f);
    QCOMPARE(f->file, u"Intro.mp3"_s);
    QVERIFY2(f->message.startsWith(u"Intro.mp3 cannot be read: Input/output error."_s),
             qPrintable(f->message));
    QVERIFY(!findCode(report, u"not-mpeg-audio"_s));
}

// A folder listed in the root but not readable when walked (taken away here; on a real card a
// damaged folder or one without permission) is named, not passed over in silence.
void TestCardCheck::unreadableFolderIsNamed() {
    TempCard card;
    QVERIFY(card.write(u"Set/A.mp3"_s, "x"));
    QList<RootEntry> entries = listRoot(card.root());
    // Adds a folder entry named Gone that was never created, so walking it fails.
    entries.append(RootEntry{u"Gone"_s, true, false});
    QList<UnreadableFolder> unreadable;
    // unreadable is filled through the pointer, while the readable Set folder still yields its
    // left-out group.
    const QList<LeftOutGroup> groups = leftOutOfLibrary(card.root(), entries, &unreadable);
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups.first().files, QStringList{u"Set/A.mp3"_s});
    QCOMPARE(unreadable.size(), 1);
    QCOMPARE(unreadable.first().path, u"Gone"_s);
    // The reason is the system's text for the error, here ENOENT because the folder does not
    // exist.
    QCOMPARE(unreadable.first().reason, qt_error_string(ENOENT));
}

void TestCardCheck::undecodableNamesAreReported() {
    TempCard card;
    QVERIFY(writeCleanCard(card));
    // Raw bytes appended to the encoded root path give a name that does not decode as UTF-8, so it
    // cannot come from a QString.
    const QByteArray raw = QFile::encodeName(card.root()) + "Caf\xE9 \xFF.mp3";
    // POSIX open takes the bytes as they are, and mode 0644 gives the owner read and write.
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    const Report report = checkCard(card.root(), options());
    // Qt's own removal cannot name the file either.
    QCOMPARE(::unlink(raw.constData()), 0);
    const Finding* f = findCode(report, u"undecodable-name"_s);
    QVERIFY(f);
    // The finding shows each undecodable byte as \x and two hex digits, as escapedBytes writes
    // them.
    QCOMPARE(f->file, u"Caf\\xE9 \\xFF.mp3"_s);
    QCOMPARE(f->severity, Severity::Warning);
}

void TestCardCheck::escapes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    // Rows with empty bytes test text escaping; rows with bytes test escapedBytes on raw input.
    QTest::addColumn<QByteArray>("bytes"); // for escapedBytes; empty: the text's UTF-8
    QTest::newRow("plain") << u"Café 🎵.mp3"_s << u"Café 🎵.mp3"_s << QByteArray();
    // The escape and bell characters are escaped, while the printable characters between them
    // stay.
    QTest::newRow("title sequence") << u"a\x1B]0;x\x07"
                                       "b"_s
                                    << u"a\\x1B]0;x\\x07b"_s << QByteArray();
    QTest::newRow("line ends and tab") << u"a\nb\rc\td"_s << u"a\\nb\\rc\\td"_s << QByteArray();
    // NUL, 0x1F and DEL become \x and two upper-case hex digits.
    QTest::newRow("NUL, unit separator, DEL") << u"a\0b\x1F\x7F"_s << u"a\\x00b\\x1F\\x7F"_s << QByteArray();
    QTest::newRow("C1 CSI, no-break space stays")
        << u"\u009B2J\u0080\u009F\u00A0"_s << u"\\u009B2J\\u0080\\u009F\u00A0"_s << QByteArray();
    // Bytes that do not make up a complete UTF-8 sequence are escaped one by one, while valid
    // bytes such as "(" and ".mp3" pass through.
    QTest::newRow("bytes not UTF-8") << QString() << u"Caf\\xE9 \\xC3(\\xF0\\x9F.mp3"_s
                                     << QByteArray("Caf\xE9 \xC3(\xF0\x9F.mp3");
    // An overlong form is escaped byte by byte rather than decoded.
    QTest::newRow("overlong slash") << QString() << u"\\xC0\\xAF"_s << QByteArray("\xC0\xAF");
}

void TestCardCheck::escapes() {
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QFETCH(QByteArray, bytes);
    if (bytes.isEmpty()) {
        QCOMPARE(card::escapedControls(text), escaped);
        // Valid UTF-8 passes through escapedBytes unchanged, controls included, so escaping
        // controls is escapedControls' job alone.
        QCOMPARE(escapedBytes(text.toUtf8()), text);
    } else {
        QCOMPARE(escapedBytes(bytes), escaped);
    }
}

void TestCardCheck::slotTexts_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("text");
    // Slot numbers are zero-based in a SlotRef and one-based in text, while the output number is
    // shown as is: output 3, slot 5 reads "output 3 slot 6".
    QTest::newRow("pause first") << int(card::SlotRef::Pause) << 0 << 0 << u"pause slot 1"_s;
    QTest::newRow("output 3 box 5") << int(card::SlotRef::Output) << 3 << 5 << u"output 3 slot 6"_s;
    QTest::newRow("all last") << int(card::SlotRef::AllOutputs) << 0 << 9 << u"all outputs slot 10"_s;
}

void TestCardCheck::slotTexts() {
    QFETCH(int, kind);
    QFETCH(int, output);
    QFETCH(int, slot);
    QFETCH(QString, text);
    const card::SlotRef ref{card::SlotRef::Kind(kind), output, slot};
    QCOMPARE(slotText(ref), text);
    // slotRefOf must parse the text back into the same three fields, and it rejects output 9 and
    // slot 0.
    const auto back = slotRefOf(text);
    QVERIFY(back);
    QCOMPARE(int(back->kind), kind);
    QCOMPARE(back->output, output);
    QCOMPARE(back->slot, slot);
    QVERIFY(!slotRefOf(u"output 9 slot 1"_s));
    QVERIFY(!slotRefOf(u"pause slot 0"_s));
}

void TestCardCheck::libraryFileAlone() {
    TempCard card;
    QVERIFY(writeBadCard(card));
    const FileCheck good = checkLibraryFile(card.root(), u"Good Song.mp3"_s, FakeProbe{});
    // Good Song.mp3 has a .adv beside it, so hasTrackSettings is true and it has no findings.
    QVERIFY(good.findings.isEmpty());
    QVERIFY(good.hasTrackSettings);
    const FileCheck noise = checkLibraryFile(card.root(), u"Noise.mp3"_s, FakeProbe{});
    QCOMPARE(noise.findings.size(), 1);
    QCOMPARE(noise.findings.first().code, u"not-mpeg-audio"_s);
    QVERIFY(!noise.hasTrackSettings);
    // Called with no probe passed, the name rule still fires, so name findings need no probing.
    const FileCheck inner = checkLibraryFile(card.root(), u"a.mp3.mp3"_s);
    QCOMPARE(inner.findings.first().code, u"inner-mp3-name"_s);
}

void TestCardCheck::leftOutOfTheLibrary() {
    TempCard card;
    for (const QString& name : {u"A.MP3"_s, u"B.MP3"_s, u"C.Mp3"_s, u"._A.mp3"_s, u"Set/Deep/D.mp3"_s,
                                u"Fine.mp3"_s, u"notes.txt"_s})
        QVERIFY(card.write(name, "x"));
    QStringList texts;
    // Skipped files are grouped by reason, one line with a count each: A.MP3 and B.MP3 share a
    // group, .Mp3 gets its own, and Fine.mp3 and notes.txt appear in none.
    for (const LeftOutGroup& group : leftOutOfLibrary(card.root()))
        texts.append(group.text());
    QCOMPARE(texts,
             (QStringList{
                 u"2 files end in \".MP3\": the library lists lower-case \".mp3\" only"_s,
                 u"1 file ends in \".Mp3\": the library lists lower-case \".mp3\" only"_s,
                 u"1 file is hidden (the name begins with \".\"): the library leaves hidden files out"_s,
                 u"1 file is in a folder: the library lists the card's root folder only"_s,
             }));
    // A folder that does not exist yields no groups.
    QVERIFY(leftOutOfLibrary(card.path(u"nowhere"_s)).isEmpty());
}

void TestCardCheck::notACard() {
    TempCard card;
    QVERIFY(card.write(u"file"_s, "x"));
    // A missing folder, a plain file and an empty path each end as NotACard, with a failure text
    // and no findings.
    for (const QString& folder : {card.path(u"nowhere"_s), card.path(u"file"_s), QString()}) {
        const Report report = checkCard(folder, options());
        QCOMPARE(report.status, Report::NotACard);
        QVERIFY(!report.failure.isEmpty());
        QVERIFY(report.findings.isEmpty());
    }
}

void TestCardCheck::folderRemovedDuringTheCheck() {
    TempCard card;
    QVERIFY(writeBadCard(card));
    CheckOptions o = options();
    bool removed = false;
    // At the first progress report the whole card is deleted, once only through the removed flag;
    // the run must then end as NotACard, saying the card went away.
    o.progress = [&](int done, int) {
        if (done >= 1 && !removed)
            removed = QDir(card.root()).removeRecursively();
    };
    const Report report = checkCard(card.root(), o);
    QVERIFY(removed);
    QCOMPARE(report.status, Report::NotACard);
    QVERIFY2(report.failure.contains(u"went away"_s), qPrintable(report.failure));
}

void TestCardCheck::unreadableAndHugeFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("says");
    // An empty says marks rows where the file is made unreadable; the 50 MB row stays readable and
    // expects its size alone to be refused.
    QTest::newRow("unreadable playlist") << u"Programs/Program1.txt"_s << QString();
    QTest::newRow("unreadable settings") << u"Intro.adv"_s << QString();
    QTest::newRow("50 MB playlist") << u"Programs/Program1.txt"_s << u"far larger than any playlist"_s;
}

void TestCardCheck::unreadableAndHugeFiles() {
    QFETCH(QString, file);
    QFETCH(QString, says);
    TempCard card;
    QVERIFY(writeCleanCard(card));
    if (says.isEmpty()) {
        QVERIFY(makeUnreadable(card, file));
    } else {
        QFile big(card.path(file));
        // resize extends the new file to 50,000,000 bytes without writing any content.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(50LL * 1000 * 1000));
    }
    const Report report = checkCard(card.root(), options());
    QCOMPARE(report.status, Report::Checked);
    // Exactly one finding: the clean card adds none, and the unreadable or oversized file draws no
    // further findings.
    QCOMPARE(report.findings.size(), 1);
    const Finding& f = report.findings.first();
    QCOMPARE(f.code, u"unreadable-file"_s);
    QCOMPARE(f.severity, Severity::Error);
    QVERIFY2(f.message.contains(file), qPrintable(f.message));
    if (!says.isEmpty())
        QVERIFY2(f.message.contains(says), qPrintable(f.message));
}

void TestCardCheck::cancelStopsProbing() {
    TempCard card;
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i)
        QVERIFY(card.write(u"Track %1.mp3"_s.arg(i), "ID3"));
    std::atomic<bool> cancel = false;
    std::atomic<int> calls = 0;
    CheckOptions o = options();
    // After the first file every probe holds on until the cancel comes, as a slow card would.
    o.probe = [&](const QString&) {
        // The first probe returns at once; each later one blocks in cancel.wait(false) until
        // cancel turns true.
        if (++calls > 1)
            cancel.wait(false);
        return TrackInfo{kTrackMs, {}};
    };
    int lastTotal = 0;
    o.progress = [&](int done, int total) {
        lastTotal = total;
        if (done >= 1) {
            // Setting cancel and calling notify_all wakes every probe blocked so far.
            cancel = true;
            cancel.notify_all();
        }
    };
    o.cancel = &cancel;
    const Report report = checkCard(card.root(), o);
    QCOMPARE(report.status, Report::Cancelled);
    // The last reported total must be kFiles + 10 + 1, 411 for this card.
    QCOMPARE(lastTotal, kFiles + 10 + 1);
    // The bound allows the first call plus one for each thread of Qt's global pool.
    QVERIFY2(calls <= 1 + QThreadPool::globalInstance()->maxThreadCount(),
             qPrintable(QString::number(calls)));
    QVERIFY(reportText(report).contains(u"cancelled"_s));
}

void TestCardCheck::loudnessJumps_data() {
    QTest::addColumn<QStringList>("loudness"); // "name:LUFS" ("name:" for a silent track)
    QTest::addColumn<QStringList>("playlist");
    QTest::addColumn<QStringList>("jumps"); // "entry file louder|quieter"
    // -18 to -15.1 is 2.9 LU, under the limit; -18 to -15 is exactly 3 LU and is reported.
    QTest::newRow("2.9 LU apart") << QStringList{u"A:-18"_s, u"B:-15.1"_s} << QStringList{u"A"_s, u"B"_s}
                                  << QStringList();
    QTest::newRow("3 LU louder") << QStringList{u"A:-18"_s, u"B:-15"_s} << QStringList{u"A"_s, u"B"_s}
                                 << QStringList{u"2 B louder"_s};
    // A, B, A, A gives jumps at entries 2 and 3 only; the step from A to A has none.
    QTest::newRow("down and up again")
        << QStringList{u"A:-10"_s, u"B:-20"_s} << QStringList{u"A"_s, u"B"_s, u"A"_s, u"A"_s}
        << QStringList{u"2 B quieter"_s, u"3 A louder"_s};
    // An absent entry between A and B means they are not neighbours, so their 10 LU gap is not
    // reported.
    QTest::newRow("neighbours only") << QStringList{u"A:-10"_s, u"B:-20"_s}
                                     << QStringList{u"A"_s, u"Absent"_s, u"B"_s} << QStringList();
    // A silent track has no loudness and never forms a jump.
    QTest::newRow("silent track") << QStringList{u"A:-10"_s, u"B:"_s} << QStringList{u"A"_s, u"B"_s}
                                  << QStringList();
}

// Neighbouring entries 3 LU or more apart, as the probe measured them.
void TestCardCheck::loudnessJumps() {
    QFETCH(QStringList, loudness);
    QFETCH(QStringList, playlist);
    QFETCH(QStringList, jumps);
    TempCard card;
    QHash<QString, std::optional<double>> levels;
    for (const QString& track : loudness) {
        // section splits "A:-18" into the name A.mp3 and the value -18; an empty value stores no
        // loudness.
        const QString name = track.section(u':', 0, 0) + u".mp3"_s;
        const QString value = track.section(u':', 1);
        levels.insert(name, value.isEmpty() ? std::nullopt : std::optional<double>(value.toDouble()));
        QVERIFY(card.write(name, "ID3"));
    }
    QStringList lines;
    for (const QString& entry : playlist)
        lines.append(entry + u".mp3 V7"_s);
    QVERIFY(card.write(u"Programs/Program1.txt"_s, card::listFileBytes(lines)));
    CheckOptions o = options();
    // The probe looks up loudness by file name in the captured levels, with target -18 and a level
    // change set only when loudness is known.
    o.probe = [levels](const QString& path) {
        TrackInfo info{kTrackMs, {}};
        info.loudness = levels.value(QFileInfo(path).fileName());
        info.levelTarget = -18.0;
        if (info.loudness)
            info.levelChangeDb = -3.0103;
        return info;
    };
    const Report report = checkCard(card.root(), o);
    QStringList got;
    for (const Finding& f : report.findings) {
        if (f.code != "loudness-jump"_L1)
            continue;
        QCOMPARE(f.severity, Severity::Warning);
        QCOMPARE(f.playlist, std::optional<QString>(u"1"_s));
        // The message must show the target to one decimal and the change of -3.0103 rounded to
        // -3.0 dB.
        QVERIFY2(f.message.contains(u"Levelled to -18.0 LUFS"_s) && f.message.contains(u"-3.0 dB"_s),
                 qPrintable(f.message));
        // chopped(4) strips ".mp3", so each line reads as entry, letter and direction.
        got.append(u"%1 %2 %3"_s.arg(f.entry.value_or(0))
                       .arg(f.file.value_or(QString()).chopped(4),
                            f.message.contains(u" louder "_s) ? u"louder"_s : u"quieter"_s));
    }
    QCOMPARE(got, jumps);
}

// The root's entries, hidden ones too: a link counts as what it points to and is flagged, as a
// lookup of its path sees it.
void TestCardCheck::rootEntriesAsALookupSeesThem() {
    QTemporaryDir dir;
    const QString base = dir.path() + u'/';
    for (const char* name : {"a.mp3", ".hidden.mp3"})
        QVERIFY(QFile(base + QString::fromLatin1(name)).open(QIODevice::WriteOnly));
    QVERIFY(QDir(base).mkdir(u"Sub"_s));
    // Links to a folder, to a file, and to a path that does not exist.
    QVERIFY(QFile::link(base + u"Sub"_s, base + u"ToSub"_s));
    QVERIFY(QFile::link(base + u"a.mp3"_s, base + u"ToFile.mp3"_s));
    QVERIFY(QFile::link(base + u"missing.mp3"_s, base + u"Gone.mp3"_s));
    QList<RootEntry> entries = listRoot(base);
    // Sorting by name keeps the comparison independent of listRoot's order.
    std::sort(entries.begin(), entries.end(),
              [](const RootEntry& a, const RootEntry& b) { return a.name < b.name; });
    QStringList seen;
    for (const RootEntry& e : entries) {
        // QFileInfo follows links, so ToSub must be a folder and the dangling Gone.mp3 must not
        // be.
        const QFileInfo info(base + e.name);
        seen << e.name;
        QCOMPARE(e.isDir, info.isDir());
        QCOMPARE(e.isLink, info.isSymLink());
    }
    // The hidden file and the dangling link are both listed; QString's < compares UTF-16 codes, so
    // "." and upper case sort before "a".
    QCOMPARE(seen, (QStringList{u".hidden.mp3"_s, u"Gone.mp3"_s, u"Sub"_s, u"ToFile.mp3"_s, u"ToSub"_s,
                                u"a.mp3"_s}));
    QVERIFY(entries[4].isDir && entries[4].isLink);  // ToSub
    QVERIFY(!entries[1].isDir && entries[1].isLink); // Gone.mp3
    // A folder that does not exist lists nothing.
    QVERIFY(listRoot(base + u"NoSuchFolder/"_s).isEmpty());
}

// Builds a main that runs the test class under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCardCheck)
#include "tst_card_check.moc"
