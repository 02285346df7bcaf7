// The history window's model without the window: which files of a version differ from the card,
// which playlists a restore would change, and the card written through the session.

#include "card/card_ops.h"
#include "session/card_history.h"
#include "session/card_session.h"
#include "session/playlist_model.h"
#include "tests/backup/show_card.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TstCardHistory : public QObject {
    Q_OBJECT
private slots:
    void filesAndPlaylistsOfAVersion_data();
    void filesAndPlaylistsOfAVersion();
    void aChosenCardIsKeptAsFound();
};

void TstCardHistory::filesAndPlaylistsOfAVersion_data() {
    QTest::addColumn<QString>("path"); // restored; empty: the whole version
    QTest::addColumn<QStringList>("playlists");
    QTest::newRow("the whole version") << QString() << QStringList{u"3"_s, u"5"_s};
    QTest::newRow("a playlist file") << u"Programs/Program3.txt"_s << QStringList{u"3"_s};
    QTest::newRow("a settings file") << u"Thunder.adv"_s << QStringList();
}

void TstCardHistory::filesAndPlaylistsOfAVersion() {
    QFETCH(QString, path);
    QFETCH(QStringList, playlists);
    TempCard card;
    writeShow(card);
    // The session keeps the history in the user's data folder: a temporary one here.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    backup::History history;
    QVERIFY(history.takeSnapshot(card.root()).taken);
    const QByteArray program3 = card.read(u"Programs/Program3.txt"_s);
    const QByteArray thunder = card.read(u"Thunder.adv"_s);
    card.write(u"Programs/Program3.txt"_s, card::listFileBytes({u"Wind.mp3 V7"_s}));
    card.write(u"Thunder.adv"_s, card::trackSettingsBytes(u"Thunder.mp3 V1"_s));
    card.write(u"Programs/Program5.txt"_s, card::listFileBytes({u"Rain.mp3 V7"_s}));

    session::CardSession session;
    session.choose(card.root());
    session::CardHistory model(session, history);
    model.reload();
    // Newest first: the card as the session listed it, as it found it, and the version above.
    QCOMPARE(model.snapshots().size(), 3);
    const int original = 2;
    QStringList rows;
    for (const auto& row : model.files(original))
        rows << row.text();
    QCOMPARE(rows, (QStringList{u"Programs/Program0.txt (as on the card now)"_s,
                                u"Programs/Program0.adv (as on the card now)"_s,
                                u"Programs/Program3.txt (changed since)"_s,
                                u"Programs/Program3.adv (as on the card now)"_s,
                                u"Programs/Program5.txt (added since)"_s,
                                u"Programs/RootDir.txt (changed since)"_s, // the listing rewrote it
                                u"Rain.adv (as on the card now)"_s, u"Thunder.adv (changed since)"_s}));
    QCOMPARE(model.playlistsChanged(original, path), playlists);

    QVERIFY(!model.restore(original, path));
    const bool whole = path.isEmpty();
    QCOMPARE(card.read(u"Programs/Program3.txt"_s) == program3, whole || path.contains(u"Program3"_s));
    QCOMPARE(card.read(u"Thunder.adv"_s) == thunder, whole || path == u"Thunder.adv"_s);
    QCOMPARE(card.exists(u"Programs/Program5.txt"_s), !whole);
    // The card before the restore and after it are versions of their own now (and the library
    // file rewritten after a settings file came back, one more).
    QVERIFY(model.snapshots().size() >= 4);
    for (const auto& row : model.files(0))
        QVERIFY2(row.state == session::CardHistory::FileState::Same, qPrintable(row.text()));
}

// The card as found is kept beside the listing; it is in the history when choose() returns, and the
// first write's own before is that version, not one more.
void TstCardHistory::aChosenCardIsKeptAsFound() {
    TempCard card;
    writeShow(card);
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const backup::History history;
    {
        session::CardSession first;
        first.choose(card.root());
    }
    const qsizetype before = history.snapshots(card.root()).size();
    QVERIFY(before >= 1);
    const QByteArray name = card::nameFileBytes(u"Late Show"_s);
    card.write(u"Programs/Program3.adv"_s, name); // renamed while the card was out

    session::CardSession session;
    session.choose(card.root());
    const auto found = history.snapshots(card.root());
    QCOMPARE(found.size(), before + 1);
    QVERIFY2(found.constLast().change.contains(u"Late Show"_s), qPrintable(found.constLast().change));
    QCOMPARE(history.fileBytes(card.root(), found.constLast(), u"Programs/Program3.adv"_s), name);

    QVERIFY(!session.writeCard(
        [](const QString& root) { return card::writeTrackSettings(root, u"Rain.mp3"_s, u"Rain.mp3 V1"_s); }));
    QCOMPARE(history.snapshots(card.root()).size(), before + 2); // the write's after only
}

QTEST_GUILESS_MAIN(TstCardHistory)
#include "tst_card_history.moc"
