/*
 * Drives card::cardName, deviceSafeName, checkCardName and planNames through Qt Test's data-driven
 * slots, where each *_data slot fills named rows that the matching slot fetches with QFETCH. The
 * name tests compare each renamed source and its single reason with the row, then run the result
 * back through checkCardName, so every expected name must also be a valid card name. The plan
 * tests build a NamePlanInput from card files, sources made by a local helper, free bytes and a
 * clash policy. They then read actions, target names, proposals, byte totals and copy order from
 * the returned NamePlan. Each slot builds its own input, and no state is shared between slots.
 */
#include "card/advanced_string.h"
#include "card/name_plan.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace card;

class TstNamePlan : public QObject {
    Q_OBJECT
private slots:
    void cardName_data();
    void cardName();
    void shortenedNameLeavesRoomForSettings();
    void deviceSafeName_data();
    void deviceSafeName();
    void checkCardName_data();
    void checkCardName();
    void clashes_data();
    void clashes();
    void manyEqualNames_data();
    void manyEqualNames();
    void proposalsDifferIgnoringCase_data();
    void proposalsDifferIgnoringCase();
    void refusedSourcesAndBadChosenNames();
    void freeSpace_data();
    void freeSpace();
    void copyOrderIsTheLibrarysOrder();
};

void TstNamePlan::cardName_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    // The reason is matched with contains, so a fragment of the text is enough; an empty cell
    // means the reasons list must come back empty.
    QTest::addColumn<QString>("reason"); // a part of the one reason given; empty: no reason

    QTest::newRow("plain") << u"Song.mp3"_s << u"Song.mp3"_s << QString();
    QTest::newRow("FAT characters") << u"a:b?c*d|e\"f<g>h\\.mp3"_s << u"a_b_c_d_e_f_g_h_.mp3"_s
                                    << u"cannot hold"_s;
    QTest::newRow("control character") << u"tab\there.mp3"_s << u"tab_here.mp3"_s << u"control characters"_s;
    QTest::newRow("last C0 control") << u"a\x1F b.mp3"_s << u"a_ b.mp3"_s << u"control characters"_s;
    // 52 'n' plus ".mp3" makes 56 characters, which is exactly kMaxCardNameLength (the "too long"
    // row below reports "at most 56"), so a name of the full length is not cut.
    QTest::newRow("56 characters stay")
        << QString(52, u'n') + u".mp3"_s << QString(52, u'n') + u".mp3"_s << QString();
    QTest::newRow("Windows-1252 letters stay")
        << u"Café €uro Œuvre.mp3"_s << u"Café €uro Œuvre.mp3"_s << QString();
    // Characters the code page lacks become a close plain letter where one exists (Ł to L, ź to z,
    // ő to o), while ó and ß, which the code page holds, are left as they are.
    QTest::newRow("closest plain letters")
        << u"Łódź Straße ő.mp3"_s << u"Lódz Straße o.mp3"_s << u"cannot show"_s;
    // With no plain letter each character becomes one underscore; the emoji is two UTF-16 units in
    // a QString yet yields a single '_', giving "__ a_.mp3".
    QTest::newRow("no plain letter") << u"日本 a😀.mp3"_s << u"__ a_.mp3"_s << u"cannot show"_s;
    QTest::newRow("ligature") << u"ﬁle.mp3"_s << u"file.mp3"_s << u"cannot show"_s;
    // A base letter followed by a combining accent is expected to come out as the single
    // precomposed letter, and this gives no reason.
    QTest::newRow("decomposed accents join") << u"e\u0301te\u0301.mp3"_s << u"été.mp3"_s << QString();
    QTest::newRow("upper-case extension") << u"Song.MP3"_s << u"Song.mp3"_s << u"lower-case .mp3"_s;
    QTest::newRow("no extension") << u"track"_s << u"track.mp3"_s << u"got the extension"_s;
    // Only the final ".mp3" stays as the extension; an earlier one, in any letter case (next row),
    // has its dot turned into '_'.
    QTest::newRow(".mp3 inside") << u"a.mp3.mp3"_s << u"a_mp3.mp3"_s << u"_mp3"_s;
    QTest::newRow(".MP3 inside") << u"a.MP3 b.Mp3 c.mp3"_s << u"a_MP3 b_Mp3 c.mp3"_s << u"_mp3"_s;
    QTest::newRow("hidden") << u".secret.mp3"_s << u"_secret.mp3"_s << u"hidden"_s;
    QTest::newRow("leading blanks") << u"  Lead.mp3"_s << u"Lead.mp3"_s << u"Blanks"_s;
    // An empty stem is filled with "Track" so the name is not just the extension.
    QTest::newRow("nothing before .mp3") << u".mp3"_s << u"Track.mp3"_s << u"needed"_s;
}

// Checks the name, then exactly one reason holding the row's fragment, then that the expected name
// passes checkCardName.
void TstNamePlan::cardName() {
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QFETCH(QString, reason);
    QStringList reasons;
    QCOMPARE(card::cardName(source, &reasons), expected);
    if (reason.isEmpty()) {
        QVERIFY2(reasons.isEmpty(), qPrintable(reasons.join(u'|')));
    } else {
        QCOMPARE(reasons.size(), 1);
        QVERIFY2(reasons.constFirst().contains(reason), qPrintable(reasons.constFirst()));
    }
    QVERIFY(card::checkCardName(expected).isEmpty());
}

void TstNamePlan::shortenedNameLeavesRoomForSettings() {
    QStringList reasons;
    const QString name = card::cardName(QString(100, u'x') + u".mp3"_s, &reasons);
    // 100 'x' is cut to 52 'x' plus ".mp3", 56 characters, with a single "shortened" reason.
    QCOMPARE(name, QString(kMaxCardNameLength - 4, u'x') + u".mp3"_s);
    QCOMPARE(reasons.size(), 1);
    QVERIFY(reasons.constFirst().contains(u"shortened"_s));

    // Mode, volume and four commands of four characters still fit on the line.
    TrackSettings s;
    s.trackName = name;
    s.fadeMode = 1;
    s.autoPlayNext = true;
    s.pauses[0] = u"600"_s;
    s.pauses[1] = u"999"_s;
    s.allOutputs[0] = u"90"_s;
    s.outputs[2][0] = u"45"_s;
    // The longest card name, together with these settings, must still compose into a valid
    // advanced string of 79 characters, so the length limit is tested against the settings line
    // and not only on its own.
    const ComposeResult composed = composeAdvString(s);
    QVERIFY2(composed.ok(), qPrintable(composed.text));
    QCOMPARE(composed.length, 79);
    // A source that already has the full 56 characters keeps them all.
    QVERIFY(card::cardName(QString(kMaxCardNameLength - 4, u'y') + u".mp3"_s).size() == kMaxCardNameLength);
}

// deviceSafeName is stricter than cardName: accents are dropped, ß is spelled "ss", punctuation
// such as "–" and "!" is removed, and the runs of blanks left behind collapse to one.
void TstNamePlan::deviceSafeName_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    QTest::newRow("already safe") << u"Intro 2.mp3"_s << u"Intro 2.mp3"_s;
    QTest::newRow("punctuation and accents") << u"Café del Mar – Live!.MP3"_s << u"Cafe del Mar Live.mp3"_s;
    QTest::newRow("letters spelled out") << u"Straße Łódź.mp3"_s << u"Strasse Lodz.mp3"_s;
    // The first 20 characters of the stem, "The quick brown fox ", end in a blank that the
    // expected name does not keep.
    QTest::newRow("cut to 20") << u"The quick brown fox jumps.mp3"_s << u"The quick brown fox.mp3"_s;
    // When nothing usable is left, the stem falls back to "Track".
    QTest::newRow("nothing usable") << u"???.mp3"_s << u"Track.mp3"_s;
}

// Each proposal must also satisfy isDeviceSafe and checkCardName, so it is always usable as a card
// name.
void TstNamePlan::deviceSafeName() {
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QCOMPARE(card::deviceSafeName(source), expected);
    QVERIFY(isDeviceSafe(expected));
    QVERIFY(card::checkCardName(expected).isEmpty());
}

void TstNamePlan::checkCardName_data() {
    QTest::addColumn<QString>("name");
    // Problems are matched in order and by fragment, one fragment for each reported problem.
    QTest::addColumn<QStringList>("problems"); // a part of each problem, in order
    QTest::newRow("fine") << u"My Song.mp3"_s << QStringList();
    QTest::newRow("empty") << QString() << QStringList{u"empty"_s};
    QTest::newRow("upper-case extension") << u"Song.MP3"_s << QStringList{u"end in .mp3"_s};
    QTest::newRow("slash") << u"a/b.mp3"_s << QStringList{u"cannot hold"_s};
    QTest::newRow("control") << u"a\u0001.mp3"_s << QStringList{u"control"_s};
    QTest::newRow("last C0 control") << u"a\x1F.mp3"_s << QStringList{u"control"_s};
    QTest::newRow("outside the code page") << u"中.mp3"_s << QStringList{u"cannot show"_s};
    QTest::newRow(".mp3 inside") << u"a.mp3 b.mp3"_s << QStringList{u"only stand at the end"_s};
    QTest::newRow("leading blank") << u" a.mp3"_s << QStringList{u"blank"_s};
    QTest::newRow("dot") << u".a.mp3"_s << QStringList{u"hidden"_s};
    // (56 - 3) 'a' plus ".mp3" is 57 characters, one over the limit; the message names both
    // counts.
    QTest::newRow("too long") << QString(kMaxCardNameLength - 3, u'a') + u".mp3"_s
                              << QStringList{u"has 57 characters; at most 56"_s};
    // One name can break three rules at once, and the problems come back in the order extension,
    // forbidden character, inner ".mp3".
    QTest::newRow("three at once") << u"a?.mp3.MP3"_s
                                   << QStringList{u"end in .mp3"_s, u"cannot hold"_s,
                                                  u"only stand at the end"_s};
}

void TstNamePlan::checkCardName() {
    QFETCH(QString, name);
    QFETCH(QStringList, problems);
    const QStringList found = card::checkCardName(name);
    // Comparing the counts first keeps the loop below from indexing past the end of problems.
    QCOMPARE(found.size(), problems.size());
    for (qsizetype i = 0; i < found.size(); ++i)
        QVERIFY2(found[i].contains(problems[i]), qPrintable(found[i]));
}

namespace {

// Builds a source under "/music/" with a default size of 100 bytes; all other fields keep their
// defaults.
NameSource source(const QString& name, qint64 size = 100) {
    NameSource s;
    s.path = u"/music/"_s + name;
    s.fileName = name;
    s.size = size;
    return s;
}

// Indexes the words by the PlanAction value, so this array must follow the enum's order: copy,
// replace, skip, refuse.
QString describe(const PlannedFile& f) {
    static const char* actions[] = {"copy", "replace", "skip", "refuse"};
    return QLatin1String(actions[int(f.action)]) + u' ' + f.targetName;
}

} // namespace

void TstNamePlan::clashes_data() {
    QTest::addColumn<ClashPolicy>("policy");
    QTest::addColumn<QStringList>("cardFiles");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("expected"); // action and target per source

    // "song.mp3" on the card differs from the source "Song.mp3" only in case; the rows expect it
    // to count as a clash.
    const QStringList onCard{u"song.mp3"_s, u"Other.mp3"_s};
    const QStringList one{u"Song.mp3"_s};
    QTest::newRow("replace, other case")
        << ClashPolicy::Replace << onCard << one << QStringList{u"replace Song.mp3"_s};
    QTest::newRow("skip, other case")
        << ClashPolicy::Skip << onCard << one << QStringList{u"skip Song.mp3"_s};
    QTest::newRow("keep both, other case")
        << ClashPolicy::KeepBoth << onCard << one << QStringList{u"copy Song 2.mp3"_s};
    // "OTHER.MP3" is first renamed to "OTHER.mp3", and only then clashes with "Other.mp3".
    QTest::newRow("clash after renaming")
        << ClashPolicy::Skip << onCard << QStringList{u"OTHER.MP3"_s} << QStringList{u"skip OTHER.mp3"_s};

    // Two sources that fold to the same name: under Replace the later one wins and the first is
    // skipped, under Skip the first wins, and under KeepBoth the second is numbered.
    const QStringList two{u"a.mp3"_s, u"A.MP3"_s};
    QTest::newRow("two sources, replace")
        << ClashPolicy::Replace << QStringList() << two << QStringList{u"skip a.mp3"_s, u"copy A.mp3"_s};
    QTest::newRow("two sources, skip")
        << ClashPolicy::Skip << QStringList() << two << QStringList{u"copy a.mp3"_s, u"skip A.mp3"_s};
    QTest::newRow("two sources, keep both")
        << ClashPolicy::KeepBoth << QStringList() << two << QStringList{u"copy a.mp3"_s, u"copy A 2.mp3"_s};
    QTest::newRow("two sources onto a card file, replace")
        << ClashPolicy::Replace << QStringList{u"A.mp3"_s} << two
        << QStringList{u"skip a.mp3"_s, u"replace A.mp3"_s};
    // A 56-character name leaves no room for " 2", so the stem loses 8 characters and gets " (2)":
    // 48 + 4 + 4 = 56.
    const QString longest = QString(kMaxCardNameLength - 4, u'n') + u".mp3"_s;
    QTest::newRow("keep both beside a 56-character name")
        << ClashPolicy::KeepBoth << QStringList{longest} << QStringList{longest}
        << QStringList{u"copy "_s + QString(kMaxCardNameLength - 8, u'n') + u" (2).mp3"_s};
    // "x.mp3" and "X 2.mp3" are taken (ignoring case), so the two copies get 3 and 4.
    QTest::newRow("keep both skips taken numbers")
        << ClashPolicy::KeepBoth << QStringList{u"x.mp3"_s, u"X 2.mp3"_s}
        << QStringList{u"x.mp3"_s, u"x.mp3"_s} << QStringList{u"copy x 3.mp3"_s, u"copy x 4.mp3"_s};
}

void TstNamePlan::clashes() {
    QFETCH(ClashPolicy, policy);
    QFETCH(QStringList, cardFiles);
    QFETCH(QStringList, sources);
    QFETCH(QStringList, expected);
    NamePlanInput in;
    in.policy = policy;
    in.cardFiles = cardFiles;
    // With 1 MiB free, lack of space never decides any action in these rows.
    in.freeBytes = 1 << 20;
    for (const QString& s : sources)
        in.sources << source(s);
    const NamePlan plan = planNames(in);
    QStringList got;
    for (const PlannedFile& f : plan.files) {
        got << describe(f);
        // Any change from a plain copy under the source's own name must carry a reason; f.source
        // indexes back into sources.
        if (f.action != PlanAction::Copy || f.targetName != sources[f.source])
            QVERIFY2(!f.reasons.isEmpty(), qPrintable(describe(f)));
    }
    QCOMPARE(got, expected);
    for (const PlannedFile& f : plan.files) {
        // A replacement must name a card file exactly as it was listed.
        if (f.action == PlanAction::Replace)
            QVERIFY(cardFiles.contains(f.replaces));
        QVERIFY2(f.targetName.size() <= kMaxCardNameLength, qPrintable(f.targetName));
    }
}

void TstNamePlan::manyEqualNames_data() {
    QTest::addColumn<ClashPolicy>("policy");
    QTest::newRow("keep both") << ClashPolicy::KeepBoth;
    QTest::newRow("skip") << ClashPolicy::Skip;
}

// Every file gets its own name (and its own proposal), none folding like another or like a card
// file, numbers already taken on the card passed over.
void TstNamePlan::manyEqualNames() {
    QFETCH(ClashPolicy, policy);
    NamePlanInput in;
    in.policy = policy;
    // 2^40 bytes free, so 300 copies always fit.
    in.freeBytes = qint64(1) << 40;
    // "TRACK 01 3.MP3" takes number 3 once letter case is ignored.
    in.cardFiles = {u"Track 01.mp3"_s, u"TRACK 01 3.MP3"_s};
    // 300 sources alternating between two case forms, all folding to the same name.
    for (int i = 0; i < 300; ++i)
        in.sources << source(i % 2 ? u"Track 01.mp3"_s : u"track 01.MP3"_s);
    const NamePlan plan = planNames(in);
    // Seeded with the card's names already folded, so the copies are checked against them as well.
    QSet<QString> names{u"track 01.mp3"_s, u"track 01 3.mp3"_s};
    QSet<QString> proposals;
    int copied = 0;
    for (const PlannedFile& f : plan.files) {
        // Proposals must be unique even for files that are skipped.
        QVERIFY2(!proposals.contains(f.deviceSafeName.toCaseFolded()), qPrintable(f.deviceSafeName));
        proposals.insert(f.deviceSafeName.toCaseFolded());
        QVERIFY(isDeviceSafe(f.deviceSafeName));
        if (!f.willCopy())
            continue;
        ++copied;
        QVERIFY2(!names.contains(f.targetName.toCaseFolded()), qPrintable(f.targetName));
        names.insert(f.targetName.toCaseFolded());
    }
    if (policy == ClashPolicy::KeepBoth) {
        QCOMPARE(copied, 300);
        // Numbers run 2, 4, 5 and so on, passing over 3; 300 copies therefore end at 302 (the
        // range 2..302 holds 301 numbers, minus the taken 3).
        QCOMPARE(plan.files[0].targetName, u"track 01 2.mp3"_s);
        QCOMPARE(plan.files[1].targetName, u"Track 01 4.mp3"_s);
        QCOMPARE(plan.files[299].targetName, u"Track 01 302.mp3"_s);
    } else {
        // Under Skip every source clashes with the card's "Track 01.mp3", so nothing is copied.
        QCOMPARE(copied, 0);
    }
    // Proposals are numbered apart from targets: file 1 proposes 2 under either policy.
    QCOMPARE(plan.files[1].deviceSafeName, u"Track 01 2.mp3"_s);
}

// Proposals are compared as the card compares names: letter case ignored.
void TstNamePlan::proposalsDifferIgnoringCase_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("lower first") << u"a.mp3"_s << u"A.MP3"_s;
    QTest::newRow("upper first") << u"A.MP3"_s << u"a.mp3"_s;
}

void TstNamePlan::proposalsDifferIgnoringCase() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    NamePlanInput in;
    in.freeBytes = 1 << 20;
    in.sources = {source(first), source(second)};
    const NamePlan plan = planNames(in);
    // chopped(4) drops ".mp3" or ".MP3"; the first proposal keeps its stem with a lower-case
    // extension.
    QCOMPARE(plan.files[0].deviceSafeName, first.chopped(4) + u".mp3"_s);
    QVERIFY2(plan.files[1].deviceSafeName.compare(plan.files[0].deviceSafeName, Qt::CaseInsensitive) != 0,
             qPrintable(plan.files[1].deviceSafeName));
}

// A source marked undecodable is refused with its own refusal text only; a chosen name the card
// cannot show is refused; a valid chosen name is used as the target unchanged.
void TstNamePlan::refusedSourcesAndBadChosenNames() {
    NamePlanInput in;
    in.freeBytes = 1000;
    NameSource wav = source(u"speech.mp3"_s, 600);
    wav.decodes = false;
    wav.refusal = u"This is a WAV file, not MP3."_s;
    NameSource renamed = source(u"Ünïcödé ☃.mp3"_s, 300);
    renamed.chosenName = renamed.fileName;
    NameSource chosen = source(u"x.mp3"_s, 300);
    chosen.chosenName = u"Device Safe.mp3"_s;
    in.sources = {wav, renamed, chosen};

    const NamePlan plan = planNames(in);
    QCOMPARE(plan.files[0].action, PlanAction::Refuse);
    QCOMPARE(plan.files[0].reasons, QStringList{wav.refusal});
    QCOMPARE(plan.files[1].action, PlanAction::Refuse);
    // The refusal reasons name the snowman that the card cannot show.
    QVERIFY(plan.files[1].reasons.join(u' ').contains(u"☃"_s));
    QCOMPARE(plan.files[2].action, PlanAction::Copy);
    QCOMPARE(plan.files[2].targetName, u"Device Safe.mp3"_s);
    // The proposal strips the accents and drops the snowman and the blank before it.
    QCOMPARE(plan.files[1].deviceSafeName, u"Unicode.mp3"_s);
    QCOMPARE(plan.bytesNeeded, 300); // refused files take no room
    // 300 bytes needed against 1000 free.
    QVERIFY(plan.canCopy());
}

void TstNamePlan::freeSpace_data() {
    QTest::addColumn<qint64>("free");
    QTest::addColumn<qint64>("cluster");
    QTest::addColumn<qint64>("size"); // of each of the three files
    QTest::addColumn<qint64>("missing");
    // A cluster size of 0 means sizes are added as they are: 3 × 1000 = 3000.
    QTest::newRow("fits exactly") << qint64(3000) << qint64(0) << qint64(1000) << qint64(0);
    QTest::newRow("500 bytes short") << qint64(2500) << qint64(0) << qint64(1000) << qint64(500);
    // Each 1000-byte file rounds up to 4096: 12288 needed, 3000 free, 9288 missing.
    QTest::newRow("clusters round up")
        << qint64(3000) << qint64(4096) << qint64(1000) << qint64(3 * 4096 - 3000);
    QTest::newRow("whole clusters stay") << qint64(3 * 4096) << qint64(4096) << qint64(4096) << qint64(0);
    QTest::newRow("one byte over a cluster")
        << qint64(3 * 4096) << qint64(4096) << qint64(4097) << qint64(3 * 4096);
}

void TstNamePlan::freeSpace() {
    QFETCH(qint64, free);
    QFETCH(qint64, cluster);
    QFETCH(qint64, size);
    QFETCH(qint64, missing);
    NamePlanInput in;
    in.freeBytes = free;
    in.clusterBytes = cluster;
    in.sources = {source(u"a.mp3"_s, size), source(u"b.mp3"_s, size), source(u"c.mp3"_s, size)};
    const NamePlan plan = planNames(in);
    // bytesNeeded equals free plus missing, so missing is the needed total less the free bytes.
    QCOMPARE(plan.bytesNeeded, free + missing);
    QCOMPARE(plan.bytesMissing, missing);
    QCOMPARE(plan.canCopy(), missing == 0);
    // The refusal gives the shortfall in parentheses and says "nothing" is copied.
    if (missing > 0)
        QVERIFY2(plan.refusal.contains(u"(%1 bytes)"_s.arg(missing)) && plan.refusal.contains(u"nothing"_s),
                 qPrintable(plan.refusal));
    else
        QCOMPARE(plan.refusal, QString());
}

void TstNamePlan::copyOrderIsTheLibrarysOrder() {
    NamePlanInput in;
    in.freeBytes = 1 << 20;
    in.policy = ClashPolicy::Skip;
    in.cardFiles = {u"d.mp3"_s};
    // "D.mp3" clashes with the card's "d.mp3" and is skipped under Skip, so it is absent from the
    // copy order.
    in.sources = {source(u"c.mp3"_s), source(u"D.mp3"_s), source(u"B.mp3"_s), source(u"a.mp3"_s)};
    const NamePlan plan = planNames(in);
    QStringList order;
    // copyOrder yields indices into plan.files for the files to copy only; here they come out
    // sorted by name ignoring case.
    for (int i : plan.copyOrder())
        order << plan.files[i].targetName;
    QCOMPARE(order, (QStringList{u"a.mp3"_s, u"B.mp3"_s, u"c.mp3"_s}));
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstNamePlan)
#include "tst_name_plan.moc"
