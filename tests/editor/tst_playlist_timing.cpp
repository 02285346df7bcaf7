// Times in the main window: the playlist's total, library lengths in tool tips, the line that
// says what the preview plays, and auditioning a library file.

#include "editor/frmMain.h"
#include "editor/playlist_timing.h"

#include <QPushButton>

#include "preview/track_scanner.h"
#include "session/card_session.h"
#include "session/library_model.h"
#include "tests/preview/fake_output.h"
#include "tests/support/main_window_driver.h"
#include "tests/support/temp_card.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {} // namespace

// Checks the playlist's total-time line, the library's length and loudness tips, the now-playing
// line and auditioning a library file in the main window. The three fixture files are written once
// to a card shared by all tests, and each test gets a fresh window driver whose media player
// outputs to a FakeOutput; the shared log lets a test set how far playback has got. totalText is
// also checked on its own against a table of counts and milliseconds.
class TestPlaylistTiming : public QObject {
    Q_OBJECT

    TempCard m_card;
    std::unique_ptr<MainWindowDriver> m_d;
    // Shared with the fake output the factory makes, so a test can set playedUs and see it as the
    // playback position.
    std::shared_ptr<FakeOutputLog> m_log;

    QString label(const char* name) const { return m_d->get<QLabel>(name)->text(); }

private slots:
    void initTestCase() {
        QVERIFY(m_card.write(u"Tone.mp3"_s, fixtureBytes("tone.mp3")));   // 3 s
        QVERIFY(m_card.write(u"Short.mp3"_s, fixtureBytes("short.mp3"))); // 1 s
        QVERIFY(m_card.write(u"Text.mp3"_s, fixtureBytes("text.mp3")));
    }
    void init() {
        m_d = std::make_unique<MainWindowDriver>();
        m_log = std::make_shared<FakeOutputLog>();
        // Set before anything is previewed, so playback goes to the fake output.
        m_d->media.setOutputFactory(FakeOutput::factory(m_log));
        enterRoot(*m_d->w, m_card.root());
        QCOMPARE(rows(m_d->list("lstCard")), 3);
    }
    // Only the driver is reset; the card and its files outlive each test, so a test that adds a
    // file removes it again.
    void cleanup() { m_d.reset(); }

    void totalText_data() {
        QTest::addColumn<int>("tracks");
        QTest::addColumn<qint64>("knownMs");
        QTest::addColumn<int>("unknown");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << 0 << qint64(0) << 0 << u"0 tracks, 0:00"_s;
        QTest::newRow("one") << 1 << qint64(204'000) << 0 << u"1 track, 3:24"_s;
        // Milliseconds are cut to whole seconds, not rounded: 1'305'999 ms is 1305 s, that is 21
        // min 45 s; likewise 3'599'999 shows 59:59.
        QTest::newRow("long") << 6 << qint64(1'305'999) << 0 << u"6 tracks, 21:45"_s;
        QTest::newRow("unknown") << 6 << qint64(1'305'000) << 2 << u"6 tracks, 21:45 (2 of unknown length)"_s;
        QTest::newRow("just under an hour") << 12 << qint64(3'599'999) << 0 << u"12 tracks, 59:59"_s;
        QTest::newRow("an hour") << 13 << qint64(3'600'000) << 0 << u"13 tracks, 1:00:00"_s;
        // Hours appear from 3600 s on: 25'996 s is 7 h (25'200 s) plus 796 s, which is 13 min 16
        // s.
        QTest::newRow("hours") << 390 << qint64(25'996'000) << 0 << u"390 tracks, 7:13:16"_s;
    }
    void totalText() {
        QFETCH(int, tracks);
        QFETCH(qint64, knownMs);
        QFETCH(int, unknown);
        QFETCH(QString, text);
        QCOMPARE(PlaylistTiming::totalText(tracks, knownMs, unknown), text);
    }

    void totalFollowsThePlaylist() {
        QTRY_COMPARE(label("lblTotalTime"), u"0 tracks, 0:00"_s);
        // Another letter case finds the file as the card does; a missing file and a text file
        // have no length.
        addEntries(*m_d->w, {u"Tone.mp3"_s, u"SHORT.mp3"_s, u"Tone.mp3"_s, u"Gone.mp3"_s, u"Text.mp3"_s},
                   {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s});
        // Tone's 3 s twice plus SHORT.mp3 matched to Short.mp3 at 1 s gives 0:07; Gone.mp3 and
        // Text.mp3 are the two unknowns.
        QTRY_COMPARE(label("lblTotalTime"), u"5 tracks, 0:07 (2 of unknown length)"_s);
        m_d->select("lstList", 1);
        m_d->click("cmdRemove");
        // Removing row 1, the 1 s entry, leaves 6 s over four tracks.
        QTRY_COMPARE(label("lblTotalTime"), u"4 tracks, 0:06 (2 of unknown length)"_s);
    }

    void libraryToolTips() {
        QListView* library = m_d->list("lstCard");
        const auto tip = [&](const QString& name) {
            return indexAt(library, m_d->w->session()->library()->rowOf(name))
                .data(Qt::ToolTipRole)
                .toString();
        };
        QTRY_COMPARE(tip(u"Tone.mp3"_s), u"Tone.mp3 — Length 0:03 (3 s)"_s);
        // Only the start is fixed; the rest of the tip is not checked.
        QTRY_VERIFY(tip(u"Text.mp3"_s).startsWith(u"Text.mp3 — length unknown"_s));
        QVERIFY(!library->toolTip().isEmpty()); // the list's own tip stays for the space around
        // Once a scan measured the loudness (the advanced window's, the check's), the tip tells it,
        // and a later length-only answer keeps it.
        const QString loudTip = u"Tone.mp3 — Length 0:03 (3 s) · −7.1 LUFS · peak −6.4 dB"_s;
        media::TrackScanner* scanner = m_d->w->session()->scanner();
        scanner->request(m_card.path(u"Tone.mp3"_s), media::ScanMode::WithLoudness);
        QTRY_COMPARE(tip(u"Tone.mp3"_s), loudTip);
        // Made after the loudness answer arrived, so it counts only the length-only answer.
        QSignalSpy answered(scanner, &media::TrackScanner::scanned);
        scanner->request(m_card.path(u"Tone.mp3"_s), media::ScanMode::LengthOnly);
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(tip(u"Tone.mp3"_s), loudTip);
    }

    void nowPlaying() {
        QCOMPARE(label("lblNowPlaying"), QString());
        addEntry(*m_d->w, u"Tone.mp3"_s, u"Tone.mp3"_s);
        m_d->select("lstList", 0);
        m_d->click("cmdPreview");
        m_log->playedUs = 1'200'000;
        // 1.2 s played shows as 0:01, cut down like the totals, against the tone's 0:03.
        QTRY_COMPARE(label("lblNowPlaying"), u"Playing Tone.mp3 — 0:01 / 0:03"_s);
        m_d->click("cmdStop");
        QTRY_COMPARE(label("lblNowPlaying"), QString());
        // Nothing plays: nothing is looked at until something does.
        QVERIFY(!m_d->media.player().isFollowingPosition());
    }

    void auditionLibraryFile() {
        QListView* library = m_d->list("lstCard");
        ui::selectRow(library, m_d->w->session()->library()->rowOf(u"Short.mp3"_s));
        m_d->w->activateWindow();
        // Space has to reach the focused list, so the window must be active first.
        QVERIFY(QTest::qWaitForWindowActive(m_d->w.get()));
        library->setFocus();
        QTest::keyClick(library, Qt::Key_Space);
        QVERIFY(m_d->media.isPlaying());
        QVERIFY(m_d->media.openPath().endsWith("/Short.mp3"));
        // Auditioning plays the file without adding it to the playlist.
        QCOMPARE(rows(m_d->list("lstList")), 0);
        QTRY_COMPARE(label("lblNowPlaying"), u"Playing Short.mp3 — 0:00 / 0:01"_s);

        // The context menu's Preview plays the selected file too.
        m_d->click("cmdStop");
        ui::selectRow(library, m_d->w->session()->library()->rowOf(u"Tone.mp3"_s));
        auto* preview = library->findChild<QAction*>(u"mnuCardPreview"_s);
        QVERIFY(preview && library->actions().contains(preview));
        QCOMPARE(preview->text(), u"Preview"_s);
        preview->trigger();
        QVERIFY(m_d->media.openPath().endsWith("/Tone.mp3"));
    }

    // Type-to-find takes Space as part of the name; Space alone still previews.
    void spaceWhileTypingToFind() {
        QVERIFY(m_card.write(u"Tone Two.mp3"_s, fixtureBytes("tone.mp3")));
        // Removes the extra file on any exit, so the card again holds just its three fixtures.
        const auto removed = qScopeGuard([this] { QFile::remove(m_card.path(u"Tone Two.mp3"_s)); });
        // Entered again so the library lists the new file.
        enterRoot(*m_d->w, m_card.root());
        QListView* library = m_d->list("lstCard");
        ui::selectRow(library, m_d->w->session()->library()->rowOf(u"Short.mp3"_s));
        m_d->w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_d->w.get()));
        library->setFocus();
        // The space after "tone" extends the search to "Tone Two.mp3" instead of starting
        // playback.
        QTest::keyClicks(library, u"tone t"_s);
        QCOMPARE(library->currentIndex().data().toString(), u"Tone Two.mp3"_s);
        QVERIFY(!m_d->media.isPlaying());
    }
};

QTEST_MAIN(TestPlaylistTiming)
#include "tst_playlist_timing.moc"
