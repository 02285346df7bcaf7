// The same stored lines through the check, the rehearsal and the timeline: what each says acts,
// and what the check reports, agree with the device's rules.
#include "check/string_rules.h"
#include "rehearsal/rehearsal.h"
#include "timeline/timeline_model.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Writes a time as prefix plus seconds in QString::number's shortest form, so 10.0 becomes "P10"
// and the 7 read from "07" becomes "3+7", matching how the rows spell expected acts.
QString token(const QString& prefix, double seconds) {
    return prefix + QString::number(seconds);
}

// Sorts a copy, so the three sources are compared in a fixed order whatever order each produces
// its acts in.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// What the rehearsal does with the line alone on a playlist, an automatic pause resumed at once.
QStringList rehearsed(const QString& adv, qint64 lengthMs, const QStringList& expected) {
    rehearsal::Input input;
    input.number = u"1"_s;
    input.entries.append(rehearsal::entryFromAdvString(adv, lengthMs));
    // Schedules a pause press at the same second as each expected "P" act, in milliseconds: "P7"
    // gives a press at 7000 ms.
    QList<rehearsal::Press> presses;
    for (const QString& t : expected)
        if (t.startsWith(u'P'))
            presses.append({rehearsal::Button::Pause, t.sliced(1).toLongLong() * 1000});
    QStringList acted;
    for (const rehearsal::Event& e : rehearsal::simulate(input, presses)) {
        const double s = e.atMs / 1000.0;
        switch (e.kind) {
        case rehearsal::Event::Pause:
            acted << token(u"P"_s, s);
            break;
        case rehearsal::Event::OutputOn:
        case rehearsal::Event::OutputOff: // "output 3 on"
            // Index 7 of "output 3 on" is the output number, so an OutputOn event for output 3 at
            // 10 s becomes "3+10".
            acted << token(e.text.sliced(7, 1) + (e.kind == rehearsal::Event::OutputOn ? u"+"_s : u"-"_s), s);
            break;
        // The all-outputs events take the same "1A" and "1X" spellings as the stored line.
        case rehearsal::Event::AllOn:
            acted << token(u"1A"_s, s);
            break;
        case rehearsal::Event::AllOff:
            acted << token(u"1X"_s, s);
            break;
        // Other event kinds do not count as acts.
        default:
            break;
        }
    }
    return sorted(acted);
}

// What the timeline draws for the line's settings.
QStringList drawn(const QString& adv, qint64 lengthMs) {
    timeline::Model model;
    model.lengthMs = lengthMs;
    model.setTimes(card::readAdvString(adv));
    QStringList shown;
    for (double p : model.pauses)
        shown << token(u"P"_s, p);
    for (int lane = 0; lane < timeline::kLanes; ++lane) {
        // The lane at index card::kOutputs, after the single outputs, holds the all-outputs bars,
        // written as "1A" and "1X".
        const bool all = lane == card::kOutputs;
        for (const timeline::Bar& bar : model.lanes[lane]) {
            shown << token(all ? u"1A"_s : QString::number(lane + 1) + u'+', bar.fromS);
            // A bar still open at the track's end gives only its start: in the "time equal to the
            // length" row, 2-60 is not drawn and "2+10" stands alone.
            if (!bar.open)
                shown << token(all ? u"1X"_s : QString::number(lane + 1) + u'-', bar.toS);
        }
    }
    return sorted(shown);
}

QStringList checked(const QString& adv, qint64 lengthMs) {
    const check::Place place{u"a.mp3"_s, {}, {}, u"\"a.adv\""_s};
    QStringList codes;
    // Joins the string-form findings and the time findings for the same line; only each finding's
    // code and severity are kept, as "code:severity", so the place's fields do not affect the
    // result.
    for (const check::Finding& f :
         check::badStringFindings(adv, place) + check::timeFindings(adv, lengthMs, place))
        codes << f.code + u':' + check::severityName(f.severity);
    return sorted(codes);
}

} // namespace

class tst_rules_agreement : public QObject {
    Q_OBJECT
private slots:
    void agree_data();
    void agree();
};

void tst_rules_agreement::agree_data() {
    QTest::addColumn<QString>("adv");
    QTest::addColumn<qint64>("lengthMs");
    QTest::addColumn<QStringList>("acts");     // the commands that act, as "3+10": output 3 on at 10 s
    QTest::addColumn<QStringList>("findings"); // the check's codes and severities
    // bad-string is expected for tokens the check rejects, though, as the P1.5 row shows, a
    // rejected pause can still act, here at 2 s.
    const QString err = u"bad-string:error"_s;
    // Leading zeros and a plus sign are accepted and act, but earn an information finding about
    // the spelling.
    QTest::newRow("P07") << u"a.mp3 V7 P07 3+10 3-20"_s << qint64(60000)
                         << QStringList{u"P7"_s, u"3+10"_s, u"3-20"_s}
                         << QStringList{u"time-spelling:information"_s};
    QTest::newRow("3+07") << u"a.mp3 V7 3+07 3-20"_s << qint64(60000) << QStringList{u"3+7"_s, u"3-20"_s}
                          << QStringList{u"time-spelling:information"_s};
    QTest::newRow("P+5") << u"a.mp3 V7 P+5"_s << qint64(60000) << QStringList{u"P5"_s}
                         << QStringList{u"time-spelling:information"_s};
    QTest::newRow("P1.5") << u"a.mp3 V7 P1.5"_s << qint64(60000) << QStringList{u"P2"_s} << QStringList{err};
    QTest::newRow("3+1.5") << u"a.mp3 V7 3+1.5"_s << qint64(60000) << QStringList() << QStringList{err};
    QTest::newRow("3++5") << u"a.mp3 V7 3++5"_s << qint64(60000) << QStringList() << QStringList{err};
    QTest::newRow("P-5") << u"a.mp3 V7 P-5"_s << qint64(60000) << QStringList()
                         << QStringList{u"cue-before-start:error"_s};
    // A cue at exactly the length does not act and is reported past the end, and the output it was
    // to switch off is then reported left on.
    QTest::newRow("time equal to the length")
        << u"a.mp3 V7 2+10 2-60"_s << qint64(60000) << QStringList{u"2+10"_s}
        << QStringList{u"cue-past-end:error"_s, u"output-left-on:warning"_s};
    // With 59500 ms a cue at 59 s still falls inside the track, so it acts and nothing is
    // reported.
    QTest::newRow("the last second begun")
        << u"a.mp3 V7 2+10 2-59"_s << qint64(59500) << QStringList{u"2+10"_s, u"2-59"_s} << QStringList();
    // Commands out of order still act at their own times, with a warning.
    QTest::newRow("commands out of order")
        << u"a.mp3 V7 3-20 3+10"_s << qint64(60000) << QStringList{u"3+10"_s, u"3-20"_s}
        << QStringList{u"commands-out-of-order:warning"_s};
    QTest::newRow("1A0 1X60 in a minute")
        << u"a.mp3 V7 1A0 1X60"_s << qint64(60000) << QStringList{u"1A0"_s}
        << QStringList{u"cue-past-end:error"_s, u"output-left-on:warning"_s};
    QTest::newRow("1A0 1X60 in 90 s")
        << u"a.mp3 V7 1A0 1X60"_s << qint64(90000) << QStringList{u"1A0"_s, u"1X60"_s} << QStringList();
    // 9+5 is rejected as a bad string while the pause on the same line still acts.
    QTest::newRow("no output 9") << u"a.mp3 V7 9+5 P5"_s << qint64(60000) << QStringList{u"P5"_s}
                                 << QStringList{err};
}

void tst_rules_agreement::agree() {
    QFETCH(QString, adv);
    QFETCH(qint64, lengthMs);
    QFETCH(QStringList, acts);
    QFETCH(QStringList, findings);
    // The expected acts are sorted once, then must equal both what the rehearsal performs and what
    // the timeline draws, and the check's findings are compared as a sorted list as well.
    acts.sort();
    QCOMPARE(rehearsed(adv, lengthMs, acts), acts);
    QCOMPARE(drawn(adv, lengthMs), acts);
    QCOMPARE(checked(adv, lengthMs), sorted(findings));
}

QTEST_GUILESS_MAIN(tst_rules_agreement)
#include "tst_rules_agreement.moc"
