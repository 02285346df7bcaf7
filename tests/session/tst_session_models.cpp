// The session under the windows, without any window: the library's tool tips and marks, the
// playlist's steps, another card at the same place, scan results that never list the card again.

#include "card/file_calls.h"
#include "card/mp3_names.h"
#include "check/card_check.h"
#include "drives/card_identity.h"
#include "preview/media_error.h"
#include "preview/track_scanner.h"
#include "session/card_session.h"
#include "session/library_model.h"
#include "session/playlist_model.h"

#include "tests/support/temp_card.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

using namespace Qt::StringLiterals;
using session::LibraryModel;
using session::PlaylistModel;

namespace {

check::Finding findingOf(const QString& code, const QString& message) {
    check::Finding f;
    f.code = code;
    f.message = message;
    return f;
}

QString tipOf(const LibraryModel& m, int row) {
    return m.data(m.index(row), Qt::ToolTipRole).toString();
}

// Directory entries read through the card's seam.
int g_entriesRead = 0;
dirent* countingReaddir(DIR* dir) {
    ++g_entriesRead;
    return ::readdir(dir);
}

} // namespace

class TestSessionModels : public QObject {
    Q_OBJECT

private slots:
    // Each part of a library file's tool tip has its own author; none overwrites another, in
    // whatever order they arrive.
    void libraryToolTips_data() {
        QTest::addColumn<QString>("steps"); // L: length, F: findings, S: settings
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("settings");
        const QString length = u"a.mp3 — Length 0:03 (3 s)"_s;
        const QString bad = u"Bad name."_s;
        const QString note = u"Has its own track settings (a.adv)."_s;
        QTest::newRow("length only") << u"L"_s << length << QStringList() << false;
        QTest::newRow("findings only") << u"F"_s << bad << QStringList{u"bad-name"_s} << false;
        QTest::newRow("settings only") << u"S"_s << note << QStringList() << true;
        QTest::newRow("length, then findings")
            << u"LF"_s << length + u"\n\n"_s + bad << QStringList{u"bad-name"_s} << false;
        QTest::newRow("findings, then length")
            << u"FL"_s << length + u"\n\n"_s + bad << QStringList{u"bad-name"_s} << false;
        QTest::newRow("settings, then length")
            << u"SL"_s << length + u"\n\n"_s + note << QStringList() << true;
        QTest::newRow("length, then settings")
            << u"LS"_s << length + u"\n\n"_s + note << QStringList() << true;
        QTest::newRow("audio, length, settings")
            << u"ALS"_s << length + u"\n\n"_s + u"No audio."_s + u"\n\n"_s + note
            << QStringList{u"not-mpeg-audio"_s} << true;
    }
    void libraryToolTips() {
        QFETCH(QString, steps);
        QFETCH(QString, tip);
        QFETCH(QStringList, codes);
        QFETCH(bool, settings);
        LibraryModel m;
        m.setIconFor([](bool warning, bool settings) { return QVariant(int(warning) * 2 + int(settings)); });
        m.setNames({u"a.mp3"_s, u"b.mp3"_s});
        QList<check::Finding> own;
        bool hasSettings = false;
        for (QChar step : steps) {
            if (step == u'L')
                m.setLengthTip(0, u"a.mp3 — Length 0:03 (3 s)"_s);
            if (step == u'F')
                own = {findingOf(u"bad-name"_s, u"Bad name."_s)};
            if (step == u'S')
                hasSettings = true;
            if (step == u'F' || step == u'S')
                m.setMarks(0, own, hasSettings);
            if (step == u'A')
                m.setAudioFinding(u"a.mp3"_s, findingOf(u"not-mpeg-audio"_s, u"No audio."_s));
        }
        QCOMPARE(tipOf(m, 0), tip);
        QCOMPARE(m.data(m.index(0), LibraryModel::FindingsRole).toStringList(), codes);
        QCOMPARE(m.data(m.index(0), LibraryModel::HasSettingsRole).toBool(), settings);
        QCOMPARE(m.data(m.index(0), Qt::DecorationRole).toInt(), int(!codes.isEmpty()) * 2 + int(settings));
        QCOMPARE(m.data(m.index(0)).toString(), u"a.mp3"_s);
        QVERIFY(tipOf(m, 1).isEmpty()); // the other row keeps nothing of this one's
    }

    // Undo of Open brings back the entries and the number and name they were under.
    void undoOfOpenRestoresNumberAndName() {
        PlaylistModel m;
        m.setNumber(u"3"_s);
        m.setTitle(u"Matinee"_s);
        m.insert(0, {u"a.mp3"_s}, {u"a.mp3 V7"_s}, u"Add"_s);
        QSignalSpy numbers(&m, &PlaylistModel::numberChanged);
        m.open(u"5"_s, u"Evening"_s, {u"b.mp3"_s, u"c.mp3"_s}, {u"b.mp3 V7"_s, u"c.mp3 V2"_s}, {2, 3},
               u"Open"_s);
        QCOMPARE(m.number(), u"5"_s);
        QCOMPARE(m.title(), u"Evening"_s);
        QCOMPARE(m.rowOfLine(3), 1);
        m.stack()->undo();
        QCOMPARE(m.names(), QStringList{u"a.mp3"_s});
        QCOMPARE(m.number(), u"3"_s);
        QCOMPARE(m.title(), u"Matinee"_s);
        QCOMPARE(numbers.count(), 2);
        m.stack()->redo();
        QCOMPARE(m.names(), (QStringList{u"b.mp3"_s, u"c.mp3"_s}));
        QCOMPARE(m.number(), u"5"_s);
        QCOMPARE(m.title(), u"Evening"_s);
    }

    // Opening the same entries again keeps the rows (and so their ids); any difference makes new
    // ones. Either way the step is undone to what was there.
    void reopenKeepsUnchangedRows_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("advs");
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<bool>("kept");
        const QStringList names{u"a.mp3"_s, u"b.mp3"_s};
        const QStringList advs{u"a.mp3 V7"_s, u"b.mp3"_s};
        QTest::newRow("same") << names << advs << QList<int>{1, 2} << true;
        QTest::newRow("other name") << QStringList{u"a.mp3"_s, u"c.mp3"_s} << advs << QList<int>{1, 2}
                                    << false;
        QTest::newRow("other settings")
            << names << QStringList{u"a.mp3 V6"_s, u"b.mp3"_s} << QList<int>{1, 2} << false;
        QTest::newRow("other line") << names << advs << QList<int>{1, 3} << false;
        QTest::newRow("one more") << (names + QStringList{u"c.mp3"_s}) << (advs + QStringList{u"c.mp3"_s})
                                  << QList<int>{1, 2, 3} << false;
    }
    void reopenKeepsUnchangedRows() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, advs);
        QFETCH(QList<int>, lines);
        QFETCH(bool, kept);
        PlaylistModel m;
        m.open(u"4"_s, u"Gala"_s, {u"a.mp3"_s, u"b.mp3"_s}, {u"a.mp3 V7"_s, u"b.mp3"_s}, {1, 2}, u"Open"_s);
        const quint64 firstId = m.row(0).id;
        m.open(u"4"_s, u"Gala again"_s, names, advs, lines, u"Open"_s);
        QCOMPARE(m.names(), names);
        QCOMPARE(m.advStrings(), advs);
        QCOMPARE(m.rowOfLine(lines.last()), int(lines.size()) - 1);
        QCOMPARE(m.row(0).id == firstId, kept);
        QCOMPARE(m.title(), u"Gala again"_s);
        m.stack()->undo();
        QCOMPARE(m.names(), (QStringList{u"a.mp3"_s, u"b.mp3"_s}));
        QCOMPARE(m.advStrings(), (QStringList{u"a.mp3 V7"_s, u"b.mp3"_s}));
        QCOMPARE(m.row(0).id, firstId);
        QCOMPARE(m.title(), u"Gala"_s);
    }

    // Settings steps: several entries in one step, none when nothing changes, and the step follows
    // its entry wherever it was moved.
    void settingsSteps_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QStringList>("advs");
        QTest::addColumn<int>("steps");
        QTest::newRow("apply to two entries that fit: one step")
            << QList<int>{0, 2} << QStringList{u"a.mp3 V3"_s, u"c.mp3 V3"_s} << 1;
        QTest::newRow("the string it has: no step") << QList<int>{1} << QStringList{u"b.mp3 V7"_s} << 0;
    }
    void settingsSteps() {
        QFETCH(QList<int>, rows);
        QFETCH(QStringList, advs);
        QFETCH(int, steps);
        PlaylistModel m;
        const QStringList before{u"a.mp3 V7"_s, u"b.mp3 V7"_s, u"c.mp3 V7"_s};
        m.insert(0, {u"a.mp3"_s, u"b.mp3"_s, u"c.mp3"_s}, before, u"Add All"_s);
        const int start = m.stack()->count();
        QVERIFY(m.setAdvStrings(rows, advs, u"Apply Settings"_s));
        QCOMPARE(m.stack()->count() - start, steps);
        for (qsizetype i = 0; i < rows.size(); ++i)
            QCOMPARE(m.advString(rows[i]), advs[i]);
        if (steps > 0) {
            m.stack()->undo();
            QCOMPARE(m.advStrings(), before);
        }
    }
    void settingsStepFollowsItsEntry() {
        PlaylistModel m;
        m.insert(0, {u"a.mp3"_s, u"b.mp3"_s}, {u"a.mp3 V7"_s, u"b.mp3 V7"_s}, u"Add All"_s);
        QVERIFY(m.setAdvStrings({0}, {u"a.mp3 V2"_s}, u"Advanced Settings"_s));
        m.move(0, 1, u"Move Down"_s);
        m.stack()->undo(); // the move
        m.stack()->undo(); // the settings
        QCOMPARE(m.advStrings(), (QStringList{u"a.mp3 V7"_s, u"b.mp3 V7"_s}));
        QVERIFY(!m.setAdvStrings({5}, {u"x"_s}, u"Apply Settings"_s));
    }

    // Another card at the same place is a new card: its library is listed afresh; the same card
    // keeps its listing.
    void anotherCardAtTheSamePlace() {
        TempCard card;
        QVERIFY(card.write(u"old.mp3"_s, "x"));
        QString id = u"card A"_s;
        session::CardSession s;
        s.setIdentityReader([&id](const QString&) { return id; });
        QVERIFY(!s.choose(card.root()));
        QCOMPARE(s.library()->names(), QStringList{u"old.mp3"_s});
        QVERIFY(QFile::remove(card.path(u"old.mp3"_s)));
        QVERIFY(card.write(u"new.mp3"_s, "x"));
        QVERIFY(!s.mountsChanged()); // the same card: nothing read again
        QCOMPARE(s.library()->names(), QStringList{u"old.mp3"_s});
        id = u"card B"_s;
        QVERIFY(s.mountsChanged());
        QCOMPARE(s.library()->names(), QStringList{u"new.mp3"_s});
        QCOMPARE(s.identity(), u"card B"_s);
    }

    void cardIdentityOfAFolder() {
        TempCard card;
        const QString id = drives::cardIdentity(card.root());
        QVERIFY(!id.isEmpty());
        QCOMPARE(drives::cardIdentity(card.root()), id);
        QVERIFY(drives::cardIdentity(card.path(u"gone"_s)).startsWith(u"dir:"_s));
        QVERIFY(drives::cardIdentity({}).isEmpty());
    }

    // Scan results mark library files without listing the card again: a card of files that do
    // not decode costs one listing, not one per file.
    void scanResultsNeverListTheCard() {
        TempCard card;
        constexpr int kFiles = 300;
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(card.write(u"t%1.mp3"_s.arg(i), "not audio"));
        session::CardSession s;
        QVERIFY(!s.choose(card.root()));
        QCOMPARE(s.library()->rowCount(), kFiles);
        card::FileCalls saved = card::fileCalls();
        card::fileCalls().readdir = countingReaddir;
        g_entriesRead = 0;
        media::TrackScan bad;
        bad.error = media::NotMpegAudio;
        for (int i = 0; i < kFiles; ++i)
            emit s.scanner()->scanned(card.path(u"t%1.mp3"_s.arg(i)), bad);
        card::fileCalls() = saved;
        QCOMPARE(g_entriesRead, 0);
        const int row = s.library()->rowOf(u"t7.mp3"_s);
        QVERIFY(s.library()
                    ->data(s.library()->index(row), LibraryModel::FindingsRole)
                    .toStringList()
                    .contains(u"not-mpeg-audio"_s));
        // A later good scan takes the mark away.
        emit s.scanner()->scanned(card.path(u"t7.mp3"_s), media::TrackScan{});
        QVERIFY(!s.library()
                     ->data(s.library()->index(row), LibraryModel::FindingsRole)
                     .toStringList()
                     .contains(u"not-mpeg-audio"_s));
    }

    // A listing reads the card's root once, and that reading answers the look-ups after it; a
    // listing that made the Programs folder is not taken for the card as it is now.
    void oneReadingPerListing() {
        TempCard card;
        constexpr int kFiles = 100;
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(card.write(u"t%1.mp3"_s.arg(i), "x"));
        session::CardSession s;
        QSignalSpy marked(&s, &session::CardSession::libraryMarked);
        QVERIFY(!s.choose(card.root()));
        QVERIFY(s.folder().findFolder(u"Programs"_s));
        QVERIFY(marked.wait());
        card::FileCalls saved = card::fileCalls();
        card::fileCalls().readdir = countingReaddir;
        g_entriesRead = 0;
        QVERIFY(!s.choose(card.root()));
        for (int i = 0; i < kFiles; ++i)
            QCOMPARE(s.pathOf(u"T%1.MP3"_s.arg(i)), card.path(u"t%1.mp3"_s.arg(i)));
        QVERIFY(marked.wait());
        card::fileCalls() = saved;
        QVERIFY2(g_entriesRead < 2 * kFiles, qPrintable(QString::number(g_entriesRead)));
        QCOMPARE(s.library()->rowCount(), kFiles);
    }

    // Listing the same card again keeps its order only while the language that sorted it stays
    // (and the files are the same).
    void listingAgainInAnotherLanguage() {
        TempCard card;
        for (const QString& name : {u"zebra.mp3"_s, u"\u00e4pple.mp3"_s, u"apple.mp3"_s})
            QVERIFY(card.write(name, "x"));
        const auto restore = qScopeGuard([saved = QLocale()] { QLocale::setDefault(saved); });
        session::CardSession s;
        QLocale::setDefault(QLocale(QLocale::German));
        QVERIFY(!s.choose(card.root()));
        const QStringList german{u"apple.mp3"_s, u"\u00e4pple.mp3"_s, u"zebra.mp3"_s};
        QCOMPARE(s.library()->names(), german);
        QVERIFY(!s.choose(card.root()));
        QCOMPARE(s.library()->names(), german);
        QLocale::setDefault(QLocale(QLocale::Swedish));
        QVERIFY(!s.choose(card.root()));
        QCOMPARE(s.library()->names(), (QStringList{u"apple.mp3"_s, u"zebra.mp3"_s, u"\u00e4pple.mp3"_s}));
        QVERIFY(card.write(u"b.mp3"_s, "x")); // another file: sorted afresh
        QVERIFY(!s.choose(card.root()));
        QCOMPARE(s.library()->names(),
                 (QStringList{u"apple.mp3"_s, u"b.mp3"_s, u"zebra.mp3"_s, u"\u00e4pple.mp3"_s}));
    }

    // A listing's marks come in as one change of the view's rows, not one per file, and land on
    // the files they belong to.
    void listingMarksArriveAtOnce() {
        TempCard card;
        constexpr int kFiles = 50;
        for (int i = 0; i < kFiles; ++i)
            QVERIFY(card.write(u"t%1.mp3"_s.arg(i, 2, 10, QChar(u'0')), "x"));
        QVERIFY(card.write(card::trackSettingsName(u"t07.mp3"_s), "t07.mp31V5"));
        session::CardSession s;
        QSignalSpy changes(s.library(), &QAbstractItemModel::dataChanged);
        QSignalSpy marked(&s, &session::CardSession::libraryMarked);
        QVERIFY(!s.choose(card.root()));
        QVERIFY(marked.wait());
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes[0][0].toModelIndex().row(), 0);
        QCOMPARE(changes[0][1].toModelIndex().row(), kFiles - 1);
        const LibraryModel* m = s.library();
        QVERIFY(m->data(m->index(m->rowOf(u"t07.mp3"_s)), LibraryModel::HasSettingsRole).toBool());
        QVERIFY(!m->data(m->index(m->rowOf(u"t08.mp3"_s)), LibraryModel::HasSettingsRole).toBool());
        QVERIFY(tipOf(*m, m->rowOf(u"t07.mp3"_s)).contains(card::trackSettingsName(u"t07.mp3"_s)));
    }

    // The chosen root is the only root: nothing is listed or written before a choice.
    void rootIsTheChoice() {
        session::CardSession s;
        QSignalSpy roots(&s, &session::CardSession::rootChanged);
        QVERIFY(s.root().isEmpty());
        TempCard card;
        QVERIFY(card.write(u"a.mp3"_s, "x"));
        QVERIFY(!s.choose(card.root()));
        QCOMPARE(s.root(), card.root());
        QCOMPARE(roots.count(), 1);
        QVERIFY(card.exists(u"Programs/RootDir.txt"_s));
        QCOMPARE(s.pathOf(u"A.MP3"_s), card.path(u"a.mp3"_s));
    }
};

QTEST_GUILESS_MAIN(TestSessionModels)
#include "tst_session_models.moc"
