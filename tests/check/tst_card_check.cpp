#include "check/card_check.h"
#include "check/name_rules.h"
#include "check/report_format.h"
#include "check/string_rules.h"
#include "tests/check/check_cards.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThreadPool>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace check;
using namespace check_cards;

namespace {

CheckOptions options(const FakeProbe& probe = {}) {
    CheckOptions o;
    o.probe = probe;
    o.freeSpace = plentyOfSpace;
    return o;
}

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
    QFile::remove(card.path(relative));
    if (::geteuid() == 0)
        return QFile::link(u"/proc/self/mem"_s, card.path(relative));
    return card.write(relative, "x") && QFile::setPermissions(card.path(relative), QFileDevice::WriteOwner);
}

} // namespace

class TestCardCheck : public QObject {
    Q_OBJECT

private slots:
    void badCardHoldsEveryFindingOnce();
    void cleanCardHasNoFinding();
    void findingsAreInStableOrder();
    void nameRules_data();
    void nameRules();
    void timesAgainstTheTrack_data();
    void timesAgainstTheTrack();
    void slotTexts_data();
    void slotTexts();
    void libraryFileAlone();
    void leftOutOfTheLibrary();
    void notACard();
    void folderRemovedDuringTheCheck();
    void unreadableAndHugeFiles_data();
    void unreadableAndHugeFiles();
    void cancelStopsProbing();
};

void TestCardCheck::badCardHoldsEveryFindingOnce() {
    TempCard card;
    QVERIFY(writeBadCard(card));
    CheckOptions o = options();
    o.freeSpace = nearlyFull;
    const Report report = checkCard(card.root(), o);
    QCOMPARE(report.status, Report::Checked);
    QStringList codes;
    for (const Finding& f : report.findings)
        codes.append(f.code);
    codes.sort();
    const QStringList expected = {
        u"bad-string"_s,     u"cue-past-end"_s,       u"empty-playlist"_s, u"hidden-metadata"_s,
        u"inner-mp3-name"_s, u"library-file-stale"_s, u"low-space"_s,      u"missing-entry"_s,
        u"mp3-in-folder"_s,  u"name-device-rule"_s,   u"name-not-ansi"_s,  u"name-too-long"_s,
        u"not-mpeg-audio"_s, u"orphan-settings"_s,    u"output-left-on"_s, u"upper-case-extension"_s,
    };
    QCOMPARE(codes, expected);
    QCOMPARE(report.count(Severity::Error), 7);
    QCOMPARE(report.count(Severity::Warning), 6);
    QCOMPARE(report.count(Severity::Information), 3);

    // Places as the window and scripts see them.
    const Finding* cue = findCode(report, u"cue-past-end"_s);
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
    for (qsizetype i = 1; i < report.findings.size(); ++i)
        QVERIFY(!findingLess(report.findings[i], report.findings[i - 1]));
    QCOMPARE(report.findings.first().severity, Severity::Error);
    QCOMPARE(report.findings.last().severity, Severity::Information);
    // Slots by number, playlists in the selector's order.
    Finding a{Severity::Error, u"x"_s, {}, u"1"_s, 1, u"output 2 slot 9"_s, {}};
    Finding b = a;
    b.slot = u"output 2 slot 10"_s;
    QVERIFY(findingLess(a, b));
    b = a;
    b.playlist = u"0"_s;
    b.slot.reset();
    QVERIFY(findingLess(a, b));
}

void TestCardCheck::nameRules_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("says");
    QTest::newRow("plain") << u"Act 1 Scene 2.mp3"_s << QStringList() << QString();
    QTest::newRow("twenty before .mp3") << u"abcdefghij0123456789.mp3"_s << QStringList() << QString();
    QTest::newRow("twenty-one") << u"abcdefghij0123456789x.mp3"_s << QStringList{u"name-device-rule"_s}
                                << u"has 21 characters"_s;
    QTest::newRow("punctuation") << u"Act-1.mp3"_s << QStringList{u"name-device-rule"_s} << u"\"-\""_s;
    QTest::newRow("accent, still ANSI") << u"Café.mp3"_s << QStringList{u"name-device-rule"_s} << u"\"é\""_s;
    QTest::newRow("inner .mp3") << u"a.mp3.mp3"_s << QStringList{u"inner-mp3-name"_s} << u"\"a.mp3\""_s;
    QTest::newRow("emoji") << u"Song 🎵.mp3"_s << QStringList{u"name-not-ansi"_s} << u"\"Song ?.mp3\""_s;
    QTest::newRow("76 fits") << QString(72, u'a') + u".mp3"_s << QStringList{u"name-device-rule"_s}
                             << u"72 characters"_s;
    QTest::newRow("77 does not") << QString(73, u'a') + u".mp3"_s << QStringList{u"name-too-long"_s}
                                 << u"77 characters"_s;
}

void TestCardCheck::nameRules() {
    QFETCH(QString, name);
    QFETCH(QStringList, codes);
    QFETCH(QString, says);
    const QList<Finding> findings = nameFindings(name);
    QStringList got;
    for (const Finding& f : findings) {
        got.append(f.code);
        QCOMPARE(f.file, name);
    }
    QCOMPARE(got, codes);
    if (!says.isEmpty())
        QVERIFY2(findings.first().message.contains(says), qPrintable(findings.first().message));
}

void TestCardCheck::timesAgainstTheTrack_data() {
    QTest::addColumn<QString>("adv");
    QTest::addColumn<QStringList>("found"); // code and slot
    // Output 4 was switched off: the others are told one by one, each by the slot that switched it on.
    const QStringList allOutputsButFour(7, u"output-left-on all outputs slot 1"_s);
    QTest::newRow("inside") << u"A.mp3 V7 1+5 P10 1-59"_s << QStringList();
    QTest::newRow("at the end") << u"A.mp3 V7 P60"_s << QStringList{u"cue-past-end pause slot 1"_s};
    QTest::newRow("switch-off past the end")
        << u"A.mp3 V7 2+10 2-70"_s
        << QStringList{u"cue-past-end output 2 slot 2"_s, u"output-left-on output 2 slot 1"_s};
    QTest::newRow("all on, one off") << u"A.mp3 V7 1A0 4-30"_s << allOutputsButFour;
    QTest::newRow("all on") << u"A.mp3 V7 1A0"_s << QStringList{u"output-left-on all outputs slot 1"_s};
    QTest::newRow("all off after") << u"A.mp3 V7 1+1 2+2 1X30"_s << QStringList();
    QTest::newRow("on and off at one time") << u"A.mp3 V7 5+9 5-9"_s << QStringList();
}

void TestCardCheck::timesAgainstTheTrack() {
    QFETCH(QString, adv);
    QFETCH(QStringList, found);
    QStringList got;
    for (const Finding& f : timeFindings(adv, kTrackMs, Place{u"A.mp3"_s, {}, {}, u"\"A.adv\""_s}))
        got.append(f.code + u' ' + f.slot.value_or(QString()));
    QCOMPARE(got, found);
}

void TestCardCheck::slotTexts_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("output");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("text");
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
    QVERIFY(good.findings.isEmpty());
    QVERIFY(good.hasTrackSettings);
    const FileCheck noise = checkLibraryFile(card.root(), u"Noise.mp3"_s, FakeProbe{});
    QCOMPARE(noise.findings.size(), 1);
    QCOMPARE(noise.findings.first().code, u"not-mpeg-audio"_s);
    QVERIFY(!noise.hasTrackSettings);
    const FileCheck inner = checkLibraryFile(card.root(), u"a.mp3.mp3"_s);
    QCOMPARE(inner.findings.first().code, u"inner-mp3-name"_s);
}

void TestCardCheck::leftOutOfTheLibrary() {
    TempCard card;
    for (const QString& name : {u"A.MP3"_s, u"B.MP3"_s, u"C.Mp3"_s, u"._A.mp3"_s, u"Set/Deep/D.mp3"_s,
                                u"Fine.mp3"_s, u"notes.txt"_s})
        QVERIFY(card.write(name, "x"));
    QStringList texts;
    for (const LeftOutGroup& group : leftOutOfLibrary(card.root()))
        texts.append(group.text());
    QCOMPARE(texts,
             (QStringList{
                 u"2 files end in \".MP3\": the library lists lower-case \".mp3\" only"_s,
                 u"1 file ends in \".Mp3\": the library lists lower-case \".mp3\" only"_s,
                 u"1 file is hidden (the name begins with \".\"): the library leaves hidden files out"_s,
                 u"1 file is in a folder: the library lists the card's root folder only"_s,
             }));
    QVERIFY(leftOutOfLibrary(card.path(u"nowhere"_s)).isEmpty());
}

void TestCardCheck::notACard() {
    TempCard card;
    QVERIFY(card.write(u"file"_s, "x"));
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
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(50LL * 1000 * 1000));
    }
    const Report report = checkCard(card.root(), options());
    QCOMPARE(report.status, Report::Checked);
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
        if (++calls > 1)
            cancel.wait(false);
        return TrackInfo{kTrackMs, {}};
    };
    int lastTotal = 0;
    o.progress = [&](int done, int total) {
        lastTotal = total;
        if (done >= 1) {
            cancel = true;
            cancel.notify_all();
        }
    };
    o.cancel = &cancel;
    const Report report = checkCard(card.root(), o);
    QCOMPARE(report.status, Report::Cancelled);
    QCOMPARE(lastTotal, kFiles + 10 + 1);
    QVERIFY2(calls <= 1 + QThreadPool::globalInstance()->maxThreadCount(),
             qPrintable(QString::number(calls)));
    QVERIFY(reportText(report).contains(u"cancelled"_s));
}

QTEST_GUILESS_MAIN(TestCardCheck)
#include "tst_card_check.moc"
