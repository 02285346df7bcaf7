// The main window's playlist marks an entry that plays much louder or quieter than the one before.

#include "editor/frmMain.h"
#include "preview/mp3_gain.h"

#include "tests/support/list_views.h"
#include "tests/support/main_window_driver.h"
#include "tests/support/temp_card.h"

#include <QAction>
#include <QHelpEvent>
#include <QIcon>
#include <QListView>
#include <QStandardPaths>
#include <QTest>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

// Writes a tone fixture to a temporary card at two loudness levels, loads a three-entry playlist
// through the main window and checks the marks it puts on rows that jump in loudness from the row
// before. tone() reads the fixture and lowers its gain by the given steps with media::changeGain,
// returning empty bytes if that fails. Marks are read as each row's tool tip and icon, through a
// hover event on the list, and again after a move and its undo.
QByteArray tone(int stepsQuieter) {
    QFile f(QStringLiteral(VELTRIO_SOURCE_DIR "/tests/preview/fixtures/tone.mp3"));
    QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    if (stepsQuieter != 0 && !media::changeGain(bytes, -stepsQuieter).ok)
        return {};
    return bytes;
}

QByteArray playlistFile(const QStringList& advStrings) {
    QByteArray bytes;
    for (const QString& adv : advStrings)
        bytes += adv.leftJustified(79, u' ').toLatin1() + "\r\n";
    return bytes + "end\r\n";
}

} // namespace

class TestPlaylistMarks : public QObject {
    Q_OBJECT

private slots:
    // Test mode keeps the standard paths away from the user's own locations.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void marksInTheWindow() {
        TempCard card;
        QVERIFY(card.write(u"Tone.mp3"_s, tone(0)));  // −7.1 LUFS
        QVERIFY(card.write(u"Quiet.mp3"_s, tone(4))); // −13.1 LUFS
        QVERIFY(card.write(u"Programs/Program1.txt"_s,
                           playlistFile({u"Tone.mp3 V7"_s, u"Quiet.mp3 V5"_s, u"Tone.mp3 V5"_s})));
        MainWindowDriver d(MainWindowDriver::Boxes::Recorded);
        enterRoot(*d.w, card.root());
        QCOMPARE(d.click(u"Open"_s, "cmdLoad").size(), 0);

        QListView* list = d.list("lstList");
        const auto tip = [&](int row) { return indexAt(list, row).data(Qt::ToolTipRole).toString(); };
        const QString quieter = u"Plays 6.0 LU quieter than the entry before it (\u22127.1 LUFS, then "
                                "\u221213.1 LUFS).\nThe volume digits differ too: 7, then 5."_s;
        const QString louder =
            u"Plays 6.0 LU louder than the entry before it (\u221213.1 LUFS, then \u22127.1 LUFS)."_s;
        // Polled, as the tips need not be there as soon as the playlist opens.
        QTRY_COMPARE(tip(1), quieter);
        QTRY_COMPARE(tip(2), louder);
        QCOMPARE(tip(0), QString());
        // The rows' texts stay the entries; the mark is an icon beside them.
        QCOMPARE(texts(list), (QStringList{u"Tone.mp3"_s, u"Quiet.mp3"_s, u"Tone.mp3"_s}));
        QVERIFY(!indexAt(list, 1).data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(indexAt(list, 0).data(Qt::DecorationRole).isNull());
        // The icon is on the playlist rows only, not on the list of advanced strings.
        QVERIFY(indexAt(d.list("lstListAdv"), 1).data(Qt::DecorationRole).isNull());

        // Hovering the row shows its tip.
        const QPoint at = list->visualRect(indexAt(list, 1)).center();
        QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &hover);
        QTRY_COMPARE(QToolTip::text(), quieter);
        QToolTip::hideText();

        // Moved, the marks follow the entries; undone, they are back.
        d.select("lstList", 1);
        d.click("cmdMoveDown");
        QCOMPARE(texts(list), (QStringList{u"Tone.mp3"_s, u"Tone.mp3"_s, u"Quiet.mp3"_s}));
        QCOMPARE(tip(1), QString());
        // Quiet.mp3 now follows Tone.mp3 V5: still 6.0 LU quieter, but with the same digit 5 the
        // second line goes.
        QCOMPARE(tip(2), quieter.left(quieter.indexOf(u'\n')));
        d.w->findChild<QAction*>(u"mnuUndo"_s)->trigger();
        QCOMPARE(tip(1), quieter);
        QCOMPARE(tip(2), louder);
        QCOMPARE(d.seen.size(), 0);
    }
};

QTEST_MAIN(TestPlaylistMarks)
#include "tst_playlist_marks.moc"
