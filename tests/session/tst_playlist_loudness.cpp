// The playlist's loudness jump marks: the model's marks from loudness it is told, and the session
// measuring the card's files for them in the background.

#include "preview/mp3_gain.h"
#include "session/card_session.h"
#include "session/playlist_loudness.h"
#include "session/playlist_model.h"

#include "tests/support/temp_card.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUndoStack>

using namespace Qt::StringLiterals;
using session::PlaylistModel;

namespace {

QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(VELTRIO_SOURCE_DIR "/tests/preview/fixtures/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The tone (−7.1 LUFS) made that many gain steps quieter.
QByteArray quieterTone(int steps) {
    QByteArray bytes = fixture(u"tone.mp3"_s);
    if (steps != 0 && !media::changeGain(bytes, -steps).ok)
        return {};
    return bytes;
}

// Each row's mark: "-" for none, else the jump in LU with one decimal ("+6.2", "-3.0").
QStringList marksOf(const PlaylistModel& m) {
    QStringList marks;
    for (int row = 0; row < m.count(); ++row) {
        const QVariant jump =
            m.data(m.index(row, PlaylistModel::NameColumn), PlaylistModel::LoudnessJumpRole);
        marks.append(jump.isValid() ? (jump.toDouble() > 0 ? u"+"_s : u"-"_s) +
                                          QString::number(std::abs(jump.toDouble()), 'f', 1)
                                    : u"-"_s);
    }
    return marks;
}

QString tipOf(const PlaylistModel& m, int row) {
    return m.data(m.index(row, PlaylistModel::NameColumn), Qt::ToolTipRole).toString();
}

} // namespace

class TestPlaylistLoudness : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Entries "name:LUFS:volume" ("name::7": no loudness, as for a missing file).
    void marks_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("marks");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("tip"); // of row

        QTest::newRow("louder, digits differ")
            << QStringList{u"a:-18.2:7"_s, u"b:-12.0:5"_s} << QStringList{u"-"_s, u"+6.2"_s} << 1
            << u"Plays 6.2 LU louder than the entry before it (\u221218.2 LUFS, then \u221212.0 LUFS).\n"
               "The volume digits differ too: 7, then 5."_s;
        QTest::newRow("quieter, same digits")
            << QStringList{u"a:-12.0:7"_s, u"b:-18.2:7"_s} << QStringList{u"-"_s, u"-6.2"_s} << 1
            << u"Plays 6.2 LU quieter than the entry before it (\u221212.0 LUFS, then \u221218.2 LUFS)."_s;
        QTest::newRow("2.9 LU: no mark")
            << QStringList{u"a:-18.0:7"_s, u"b:-15.1:5"_s} << QStringList{u"-"_s, u"-"_s} << 1 << QString();
        QTest::newRow("3.0 LU: a mark")
            << QStringList{u"a:-18.0:7"_s, u"b:-15.0:7"_s} << QStringList{u"-"_s, u"+3.0"_s} << 1
            << u"Plays 3.0 LU louder than the entry before it (\u221218.0 LUFS, "
               "then \u221215.0 LUFS)."_s;
        QTest::newRow("first entry: no mark")
            << QStringList{u"a:-6.0:7"_s} << QStringList{u"-"_s} << 0 << QString();
        QTest::newRow("each against the one before, not the first")
            << QStringList{u"a:-20.0:7"_s, u"b:-18.0:7"_s, u"c:-16.0:7"_s, u"d:-22.0:7"_s}
            << QStringList{u"-"_s, u"-"_s, u"-"_s, u"-6.0"_s} << 2 << QString();
        QTest::newRow("no loudness: no mark on it or after it")
            << QStringList{u"a:-20.0:7"_s, u"gone::7"_s, u"c:-10.0:7"_s, u"d:-20.0:7"_s}
            << QStringList{u"-"_s, u"-"_s, u"-"_s, u"-10.0"_s} << 2 << QString();
        QTest::newRow("the same file twice")
            << QStringList{u"a:-20.0:7"_s, u"a:-20.0:3"_s} << QStringList{u"-"_s, u"-"_s} << 1 << QString();
    }
    void marks() {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, marks);
        QFETCH(int, row);
        QFETCH(QString, tip);
        PlaylistModel m;
        QStringList names, advs;
        QList<std::pair<QString, std::optional<double>>> known;
        for (const QString& entry : entries) {
            const QStringList parts = entry.split(u':');
            names.append(parts[0] + u".mp3"_s);
            advs.append(parts[0] + u".mp3 V"_s + parts[2]);
            known.append(
                {names.last(), parts[1].isEmpty() ? std::nullopt : std::optional(parts[1].toDouble())});
        }
        m.insert(0, names, advs, u"Add"_s);
        m.setLoudness(known);
        QCOMPARE(marksOf(m), marks);
        QCOMPARE(tipOf(m, row), tip);
        // The row's text stays the entry, and the advanced column has no marks.
        QCOMPARE(m.data(m.index(row, PlaylistModel::NameColumn)).toString(), names[row]);
        QVERIFY(!m.data(m.index(row, PlaylistModel::AdvColumn), Qt::ToolTipRole).isValid());
        QVERIFY(!m.data(m.index(row, PlaylistModel::AdvColumn), PlaylistModel::LoudnessJumpRole).isValid());
    }

    // Edits move the marks with the entries, and tell the views which rows changed.
    void marksFollowEdits() {
        PlaylistModel m;
        m.setJumpIconFor([](bool louder) { return louder ? u"up"_s : u"down"_s; });
        m.insert(0, {u"q.mp3"_s, u"l.mp3"_s, u"m.mp3"_s}, {u"q.mp3 V7"_s, u"l.mp3 V7"_s, u"m.mp3 V7"_s},
                 u"Add"_s);
        m.setLoudness({{u"q.mp3"_s, -30.0}, {u"l.mp3"_s, -10.0}, {u"m.mp3"_s, -11.0}});
        QCOMPARE(marksOf(m), (QStringList{u"-"_s, u"+20.0"_s, u"-"_s}));
        QCOMPARE(m.data(m.index(1, 0), Qt::DecorationRole).toString(), u"up"_s);
        QVERIFY(!m.data(m.index(2, 0), Qt::DecorationRole).isValid());

        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        const auto told = [&](int row) {
            for (const QList<QVariant>& args : std::as_const(changed)) {
                const auto first = args[0].toModelIndex(), last = args[1].toModelIndex();
                if (first.column() == 0 && first.row() <= row && row <= last.row())
                    return true;
            }
            return false;
        };
        m.move(2, 0, u"Move"_s); // m, q, l
        QCOMPARE(marksOf(m), (QStringList{u"-"_s, u"-19.0"_s, u"+20.0"_s}));
        QVERIFY(told(0) && told(1) && told(2));
        m.stack()->undo();
        QCOMPARE(marksOf(m), (QStringList{u"-"_s, u"+20.0"_s, u"-"_s}));
        m.stack()->redo();
        QCOMPARE(marksOf(m), (QStringList{u"-"_s, u"-19.0"_s, u"+20.0"_s}));
        QCOMPARE(m.data(m.index(1, 0), Qt::DecorationRole).toString(), u"down"_s);
        changed.clear();
        m.remove(1, u"Remove"_s); // m, l
        QCOMPARE(marksOf(m), (QStringList{u"-"_s, u"-"_s}));
        QVERIFY(told(1));
        changed.clear();
        m.insert(1, {u"q.mp3"_s}, {u"q.mp3 V7"_s}, u"Add"_s); // m, q, l
        QCOMPARE(marksOf(m), (QStringList{u"-"_s, u"-19.0"_s, u"+20.0"_s}));
        QVERIFY(told(2));
        // The volume digit: the tips of the entry and of the one after it.
        changed.clear();
        QVERIFY(m.setAdvStrings({1}, {u"q.mp3 V4"_s}, u"Volume"_s));
        QVERIFY(tipOf(m, 1).endsWith(u"The volume digits differ too: 7, then 4."_s));
        QVERIFY(tipOf(m, 2).endsWith(u"The volume digits differ too: 4, then 7."_s));
        QVERIFY(told(1) && told(2));
        m.stack()->undo();
        QVERIFY(!tipOf(m, 2).contains(u"volume"_s));
        // Open of the same entries: the marks stay.
        m.open(u"1"_s, u"Show"_s, {u"l.mp3"_s, u"q.mp3"_s}, {u"l.mp3 V7"_s, u"q.mp3 V7"_s}, {}, u"Open"_s);
        QCOMPARE(marksOf(m), (QStringList{u"-"_s, u"-20.0"_s}));
    }

    // The session measures the card's files off the window's thread, each once, and marks the
    // rows as results arrive; a missing file has no mark.
    void measuredFromTheCard() {
        TempCard card;
        QVERIFY(card.write(u"Tone.mp3"_s, fixture(u"tone.mp3"_s)));
        QVERIFY(card.write(u"Quiet.mp3"_s, quieterTone(4))); // 6.0 dB quieter
        QVERIFY(card.write(u"Near.mp3"_s, quieterTone(1)));  // 1.5 dB quieter

        session::CardSession s;
        session::PlaylistLoudness* loudness = s.playlistLoudness();
        PlaylistModel* m = s.playlist();
        // No card chosen: nothing is measured.
        m->insert(0, {u"Tone.mp3"_s}, {u"Tone.mp3 V7"_s}, u"Add"_s);
        QVERIFY(!loudness->busy());
        m->stack()->undo();

        s.choose(card.root());
        QVERIFY(!loudness->busy()); // an empty playlist asks nothing
        const QStringList names{u"Tone.mp3"_s, u"Quiet.mp3"_s, u"tone.mp3"_s,
                                u"Gone.mp3"_s, u"Tone.mp3"_s,  u"Near.mp3"_s};
        QStringList advs;
        for (const QString& name : names)
            advs.append(name + u" V7"_s);
        m->open(u"1"_s, u"Show"_s, names, advs, {}, u"Open"_s);
        QTRY_VERIFY(!loudness->busy());
        QCOMPARE(marksOf(*m), (QStringList{u"-"_s, u"-6.0"_s, u"+6.0"_s, u"-"_s, u"-"_s, u"-"_s}));
        QCOMPARE(loudness->decodes(), 3); // another letter case is the same file
        QVERIFY(tipOf(*m, 1).startsWith(u"Plays 6.0 LU quieter than the entry before it (\u22127.1 LUFS"_s));

        // Edits and undo bring no new file: nothing is decoded again.
        m->move(1, 4, u"Move"_s);
        QCOMPARE(marksOf(*m), (QStringList{u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"-6.0"_s, u"+4.5"_s}));
        m->stack()->undo();
        m->stack()->undo(); // the Open
        m->stack()->redo();
        QCOMPARE(marksOf(*m), (QStringList{u"-"_s, u"-6.0"_s, u"+6.0"_s, u"-"_s, u"-"_s, u"-"_s}));
        QVERIFY(!loudness->busy());
        // A listing asks again, and the cache answers for the files that did not change.
        QVERIFY(card.write(u"Near.mp3"_s, quieterTone(3)));
        QVERIFY(card.write(u"Gone.mp3"_s, quieterTone(0)));
        s.listLibrary();
        QTRY_VERIFY(!loudness->busy());
        QCOMPARE(loudness->decodes(), 5);
        QCOMPARE(marksOf(*m), (QStringList{u"-"_s, u"-6.0"_s, u"+6.0"_s, u"-"_s, u"-"_s, u"-4.5"_s}));
        // Removed from the card: its mark goes at the next listing.
        QVERIFY(QFile::remove(card.path(u"Quiet.mp3"_s)));
        s.listLibrary();
        QTRY_VERIFY(!loudness->busy());
        QCOMPARE(marksOf(*m), (QStringList{u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"-4.5"_s}));
    }
};

QTEST_GUILESS_MAIN(TestPlaylistLoudness)
#include "tst_playlist_loudness.moc"
