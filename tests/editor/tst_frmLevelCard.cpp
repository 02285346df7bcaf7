// File → "Level Card Files…": the card's own files rewritten with a gain change, safely.

#include "editor/frmLevelCard.h"
#include "preview/mp3_gain.h"
#include "session/playlist_model.h"

#include "tests/support/fixtures.h"
#include "tests/support/main_window_driver.h"
#include "tests/support/temp_card.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The tone and copies of it that many steps quieter.
QByteArray quieter(int steps) {
    // Starts from the tone fixture's bytes. For a nonzero count it lowers the gain by that many
    // steps with changeGain. It returns an empty array when the change fails, so later writes and
    // comparisons show the failure; steps of 0 give the fixture unchanged.
    QByteArray bytes = fixtureBytes("tone.mp3");
    if (steps != 0 && !media::changeGain(bytes, -steps).ok)
        return {};
    return bytes;
}

int stepsShown(const frmLevelCard* w, int row) {
    QString text = w->tblTracks->item(row, frmLevelCard::ColChange)->text();
    const double db = text.remove(u" dB"_s).replace(u'\u2212', u'-').toDouble();
    return int(std::lround(db / media::GainStepDb));
}
} // namespace

class TestLevelCard : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowDriver> d;
    std::unique_ptr<TempCard> card;

    // Opens the window from its menu action and waits up to 20 s for measuring to end, so the
    // table columns are filled. It returns null when the action or window is missing or measuring
    // does not finish in time.
    frmLevelCard* open() {
        auto* action = d->w->findChild<QAction*>(u"mnuLevelCard"_s);
        if (!action)
            return nullptr;
        action->trigger();
        auto* w = d->w->findChild<frmLevelCard*>(u"frmLevelCard"_s);
        if (w && !QTest::qWaitFor([w] { return !w->measuring(); }, 20000))
            return nullptr;
        return w;
    }

private slots:
    // Each test gets a fresh card and driver. The previous card is destroyed when this assignment
    // replaces it.
    void init() {
        card = std::make_unique<TempCard>();
        d = std::make_unique<MainWindowDriver>(MainWindowDriver::Boxes::Recorded);
    }
    void cleanup() { d.reset(); }

    void levelsTheTickedFiles() {
        // Loud stays at the fixture level, while Quiet and Left are four steps lower.
        card->write(u"Loud.mp3"_s, quieter(0));
        card->write(u"Quiet.mp3"_s, quieter(4));
        card->write(u"Left.mp3"_s, quieter(4));
        QVERIFY(d->chooseRoot(card->root()).isEmpty());
        addEntries(*d->w, {u"Loud.mp3"_s, u"Quiet.mp3"_s}, {u"Loud.mp3 V7"_s, u"Quiet.mp3 V7"_s});
        const session::PlaylistModel* playlist = d->w->playlist();
        // Waits until the playlist marks a loudness jump at row 1, between the two tracks'
        // different levels.
        QTRY_VERIFY(playlist->loudnessJump(1));
        frmLevelCard* w = open();
        QVERIFY(w);
        // Lists every mp3 on the card in sorted order, not just the playlist's, so rows 0, 1 and 2
        // are Left, Loud and Quiet.
        QCOMPARE(w->files(), (QStringList{u"Left.mp3"_s, u"Loud.mp3"_s, u"Quiet.mp3"_s}));
        w->spnTarget->setValue(-20.0);
        for (int row = 0; row < 3; ++row) {
            QVERIFY(w->tblTracks->item(row, frmLevelCard::ColLoudness)->text().endsWith(u" LUFS"_s));
            QVERIFY(w->tblTracks->item(row, frmLevelCard::ColPeak)->text().endsWith(u" dB"_s));
        }
        const int loudSteps = stepsShown(w, 1);
        const int quietSteps = stepsShown(w, 2);
        QVERIFY(loudSteps != quietSteps);
        // Unticking row 0 leaves Left.mp3 out of the levelling.
        w->tblTracks->item(0, frmLevelCard::ColFile)->setCheckState(Qt::Unchecked);

        QSignalSpy done(w, &frmLevelCard::levelled);
        QTest::mouseClick(w->cmdLevel, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
        // The expected bytes are the originals with the shown steps applied once, so the window's
        // output must match a single changeGain exactly.
        QByteArray loud = quieter(0);
        QByteArray quiet = quieter(4);
        QVERIFY(media::changeGain(loud, loudSteps).ok);
        QVERIFY(media::changeGain(quiet, quietSteps).ok);
        QCOMPARE(card->read(u"Loud.mp3"_s), loud);
        QCOMPARE(card->read(u"Quiet.mp3"_s), quiet);
        QCOMPARE(card->read(u"Left.mp3"_s), quieter(4)); // not ticked
        // No temporary copy may remain on the card after the files are rewritten.
        QCOMPARE(QDir(card->root()).entryList(QDir::Files | QDir::Hidden).filter(u".veltrio-copy-"_s),
                 QStringList());
        // Measured again: now at the target, nothing more to change.
        QTRY_VERIFY(!w->measuring());
        QVERIFY2(w->lblStatus->text().startsWith(u"2 of 2 files levelled."_s),
                 qPrintable(w->lblStatus->text()));
        // After remeasuring, Quiet is at the target and needs 0 steps.
        QCOMPARE(stepsShown(w, 2), 0);
        // The playlist's loudness marks follow the new levels.
        QTRY_VERIFY(!playlist->loudnessJump(1));
    }

    // Cancelled at once: each file is either as it was or wholly levelled, and no temporary stays.
    void cancelLeavesEveryFileWhole() {
        // Eight identical files give the cancel a chance to land partway through the run.
        const int kFiles = 8;
        for (int i = 0; i < kFiles; ++i)
            card->write(u"Track %1.mp3"_s.arg(i), quieter(0));
        QVERIFY(d->chooseRoot(card->root()).isEmpty());
        frmLevelCard* w = open();
        QVERIFY(w);
        w->spnTarget->setValue(-23.0);
        const int steps = stepsShown(w, 0);
        QVERIFY(steps != 0);
        QByteArray levelled = quieter(0);
        QVERIFY(media::changeGain(levelled, steps).ok);

        QSignalSpy done(w, &frmLevelCard::levelled);
        QTest::mouseClick(w->cmdLevel, Qt::LeftButton);
        QCOMPARE(w->cmdCancel->text(), u"Cancel"_s);
        QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 20000);
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray bytes = card->read(u"Track %1.mp3"_s.arg(i));
            // Each file must be either untouched or fully levelled; a partly rewritten file would
            // match neither.
            QVERIFY2(bytes == quieter(0) || bytes == levelled, qPrintable(QString::number(i)));
        }
        QCOMPARE(QDir(card->root()).entryList(QDir::Files | QDir::Hidden).filter(u".veltrio-copy-"_s),
                 QStringList());
        QVERIFY(w->isVisible());
    }

    void needsAChosenCard() {
        auto* action = d->w->findChild<QAction*>(u"mnuLevelCard"_s);
        QVERIFY(action);
        // Collects the message boxes shown while the action fires, answering them with Ok. Without
        // a chosen card no window appears, only the one message.
        const QList<SeenBox> boxes = d->run(u"level"_s, QMessageBox::Ok, [action] { action->trigger(); });
        QVERIFY(!d->w->findChild<frmLevelCard*>(u"frmLevelCard"_s));
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0].text.contains(u"No SD card is chosen"_s));
    }
};

QTEST_MAIN(TestLevelCard)
#include "tst_frmLevelCard.moc"
