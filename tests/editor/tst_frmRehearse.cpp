// The rehearsal window against a fake audio output whose played-audio clock the test moves:
// lamps, the log, the remote's buttons and keys, Reset, Jump to Next Event, Save Log, and the
// audio shared with the main window's preview.

#include "card/card_files.h"
#include "editor/frmRehearse.h"
#include "editor/rehearsal_run.h"
#include "editor/rehearsal_timeline.h"
#include "preview/MP3Player.h"
#include "tests/preview/fake_output.h"
#include "tests/support/main_window_driver.h"
#include "tests/support/temp_card.h"
#include "ui/widget_kit.h"

#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {} // namespace

class TestFrmRehearse : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lampFollowsThePlayedAudio();
    void remoteButtonsAndKeys_data();
    void remoteButtonsAndKeys();
    void resetStartsAgain();
    void jumpSeeksAudioAndModel();
    void missingFileLightsTheStatusLamp();
    void assumptionsStandByTheLamps();
    void unreadablePlaylistIsSaid();
    void previewAndRehearsalStopEachOther();
    void previewPlaysAtFullVolumeAfterAQuietRehearsal_data();
    void previewPlaysAtFullVolumeAfterAQuietRehearsal();
    void closingStopsTheAudio();
    void escapeCloses();
    void markLabels_data();
    void markLabels();
    void savesTheLog();

private:
    frmRehearse* open(const QString& number);
    QLabel* lamp(int output) const;
    QString lastLog() const;
    // Moves the output's clock, then lets exactly one poll of the position go by.
    bool playTo(qint64 ms);

    std::unique_ptr<TempCard> m_card;
    std::unique_ptr<MainWindowDriver> m_driver;
    std::shared_ptr<FakeOutputLog> m_log;
    frmRehearse* m_window = nullptr;
};

void TestFrmRehearse::init() {
    m_card = std::make_unique<TempCard>();
    QVERIFY(m_card->write(u"Tone.mp3"_s, fixtureBytes("tone.mp3")));   // 3 s
    QVERIFY(m_card->write(u"Short.mp3"_s, fixtureBytes("short.mp3"))); // 1 s
    QVERIFY(m_card->write(u"Programs/Program1.txt"_s,
                          card::listFileBytes({u"Tone.mp3 V5 1+1"_s, u"Short.mp3 V9"_s})));
    // The output's command at the track's very end, which never acts: the next event is the end, far
    // enough on for a jump to show.
    QVERIFY(m_card->write(u"Programs/Program2.txt"_s, card::listFileBytes({u"Tone.mp3 V7 2+3"_s})));
    QVERIFY(m_card->write(u"Programs/Program3.txt"_s,
                          card::listFileBytes({u"Gone.mp3 V7"_s, u"Short.mp3 V7"_s})));
    QVERIFY(m_card->write(u"Programs/Program4.txt"_s, card::listFileBytes({u"Tone.mp3 V0"_s})));
    m_driver = std::make_unique<MainWindowDriver>(MainWindowDriver::Boxes::Recorded);
    m_log = std::make_shared<FakeOutputLog>();
    m_driver->media.setOutputFactory(FakeOutput::factory(m_log));
    m_driver->chooseRoot(m_card->root());
}

void TestFrmRehearse::cleanup() {
    m_window = nullptr;
    m_driver.reset();
    m_card.reset();
}

frmRehearse* TestFrmRehearse::open(const QString& number) {
    m_driver->edit("txtList")->setText(number);
    m_driver->w->mnuRehearse->trigger();
    m_window = m_driver->w->rehearseWindow();
    return m_window;
}

QLabel* TestFrmRehearse::lamp(int output) const {
    return m_window->findChild<QLabel*>(u"lblLamp_%1"_s.arg(output));
}

QString TestFrmRehearse::lastLog() const {
    auto* list = m_window->findChild<QListWidget*>(u"lstEvents"_s);
    return list->count() ? list->item(list->count() - 1)->text() : QString();
}

bool TestFrmRehearse::playTo(qint64 ms) {
    m_log->playedUs = ms * 1000;
    QSignalSpy poll(m_window->run()->pollTimer(), &QTimer::timeout);
    return poll.wait(1000);
}

void TestFrmRehearse::lampFollowsThePlayedAudio() {
    QVERIFY(open(u"1"_s));
    QCOMPARE(m_window->findChild<QComboBox*>(u"cboSelector"_s)->currentText(), u"1"_s);
    QCOMPARE(m_log->starts, 1);
    QCOMPARE(m_log->volume, 556 / 1000.0); // volume 5 of 9
    QCOMPARE(lastLog(), u"0.00    1    play Tone.mp3"_s);
    // Polled above 60 Hz while the track sounds.
    QVERIFY(m_window->run()->pollTimer()->isActive());
    QVERIFY(m_window->run()->pollTimer()->interval() <= 16);

    QVERIFY(playTo(999));
    QCOMPARE(lamp(1)->property("lit").toBool(), false);
    QCOMPARE(lamp(1)->text(), u"1 Off"_s);
    QVERIFY(playTo(1000));
    QCOMPARE(lamp(1)->property("lit").toBool(), true);
    QCOMPARE(lamp(1)->text(), u"1 On"_s);
    QCOMPARE(lastLog(), u"1.00    1    output 1 on"_s);
    QCOMPARE(m_window->findChild<QLabel*>(u"lblEntry"_s)->text(), u"1. Tone.mp3"_s);

    // The end of the sound ends the track; the next entry waits for pause/resume.
    QVERIFY(playTo(3000));
    QTRY_COMPARE(lastLog(), u"3.00    2    cue Short.mp3"_s);
    QVERIFY(!m_window->run()->pollTimer()->isActive());
    QCOMPARE(lamp(1)->property("lit").toBool(), true);
}

void TestFrmRehearse::remoteButtonsAndKeys_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("state");
    QTest::addColumn<double>("gain");
    const double five = 556 / 1000.0;
    QTest::newRow("pause") << u"cmdRemotePause"_s << int(Qt::Key_Space) << u"pause"_s << u"Paused"_s << five;
    QTest::newRow("foot pause") << u"cmdFootPause"_s << int(Qt::Key_F) << u"pause"_s << u"Paused"_s << five;
    QTest::newRow("up") << u"cmdRemoteUp"_s << int(Qt::Key_Up) << u"up"_s << u"Playing"_s << 667 / 1000.0;
    QTest::newRow("down") << u"cmdRemoteDown"_s << int(Qt::Key_Down) << u"down"_s << u"Playing"_s
                          << 444 / 1000.0;
    QTest::newRow("next") << u"cmdRemoteNext"_s << int(Qt::Key_Right) << u"next"_s << u"Fading out"_s << five;
    QTest::newRow("previous") << u"cmdRemotePrevious"_s << int(Qt::Key_Left) << u"previous"_s << QString()
                              << five;
}

void TestFrmRehearse::remoteButtonsAndKeys() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(QString, logged);
    QFETCH(QString, state);
    QFETCH(double, gain);
    for (const bool byKey : {false, true}) {
        if (m_window)
            m_window->close();
        QVERIFY(open(u"1"_s));
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QVERIFY(playTo(500));
        auto* b = m_window->findChild<QPushButton*>(button);
        QVERIFY(b);
        if (byKey)
            QTest::keyClick(m_window, Qt::Key(key));
        else
            QTest::mouseClick(b, Qt::LeftButton);
        auto* list = m_window->findChild<QListWidget*>(u"lstEvents"_s);
        // A button's shortcut clicks it with a short animation, after the key.
        QTRY_VERIFY2(ui::itemTexts(list).contains(u"0.50    1    remote "_s + logged),
                     qPrintable(ui::itemTexts(list).join(u'|')));
        if (!state.isEmpty())
            QTRY_COMPARE(m_window->findChild<QLabel*>(u"lblState"_s)->text(), state);
        // The fade lowers the level from here; the others set it at once.
        QTRY_VERIFY(qAbs(m_log->volume - gain) < 0.01);
    }
    if (logged == "pause"_L1) {
        QCOMPARE(m_window->run()->pollTimer()->isActive(), false);
        QCOMPARE(m_driver->media.isPlaying(), false);
        QTest::keyClick(m_window, Qt::Key_Space); // resumes where the sound stopped
        QTRY_COMPARE(m_driver->media.isPlaying(), true);
        QCOMPARE(m_driver->media.positionMs(), 500);
        QCOMPARE(m_window->findChild<QLabel*>(u"lblState"_s)->text(), u"Playing"_s);
    }
}

void TestFrmRehearse::resetStartsAgain() {
    QVERIFY(open(u"1"_s));
    QVERIFY(playTo(1500));
    QCOMPARE(lamp(1)->property("lit").toBool(), true);
    const int starts = m_log->starts;
    QTest::mouseClick(m_window->findChild<QPushButton*>(u"cmdReset"_s), Qt::LeftButton);
    QCOMPARE(lamp(1)->property("lit").toBool(), false);
    QCOMPARE(ui::itemTexts(m_window->findChild<QListWidget*>(u"lstEvents"_s)),
             QStringList{u"0.00    1    play Tone.mp3"_s});
    QCOMPARE(m_log->starts, starts + 1);
    QCOMPARE(m_driver->media.positionMs(), 0);
}

void TestFrmRehearse::jumpSeeksAudioAndModel() {
    QVERIFY(open(u"2"_s));
    QTest::mouseClick(m_window->findChild<QPushButton*>(u"cmdJumpNext"_s), Qt::LeftButton);
    // Two seconds before the track's end at 3 s: the sound and the model both at 1 s.
    QCOMPARE(m_driver->media.positionMs(), 1000);
    QCOMPARE(m_window->run()->engine()->positionMs(), 1000);
    QCOMPARE(m_log->starts, 2);
    QCOMPARE(lamp(2)->property("lit").toBool(), false);
    QVERIFY(playTo(1999)); // 1 s of sound after the new start: the output's clock starts at 0 again
    QCOMPARE(lamp(2)->property("lit").toBool(), false);
    QVERIFY(playTo(2000));
    QTRY_VERIFY(ui::itemTexts(m_window->findChild<QListWidget*>(u"lstEvents"_s))
                    .contains(u"3.00    1    end Tone.mp3"_s));
    QCOMPARE(lamp(2)->property("lit").toBool(), false); // its command at the very end never acts
    // Waiting for a press, nothing is due: the jump does nothing.
    QTRY_COMPARE(m_window->findChild<QLabel*>(u"lblState"_s)->text(), u"Done"_s);
    QTest::mouseClick(m_window->findChild<QPushButton*>(u"cmdJumpNext"_s), Qt::LeftButton);
    QCOMPARE(m_log->starts, 2);

    // Within two seconds of the next event already: it happens, and the jump goes on from there.
    m_window->close();
    QVERIFY(open(u"1"_s));
    QTest::mouseClick(m_window->findChild<QPushButton*>(u"cmdJumpNext"_s), Qt::LeftButton);
    QCOMPARE(lamp(1)->property("lit").toBool(), true);
    QCOMPARE(m_driver->media.positionMs(), 1000);
}

void TestFrmRehearse::missingFileLightsTheStatusLamp() {
    QVERIFY(open(u"3"_s));
    auto* status = m_window->findChild<QLabel*>(u"lblStatusLamp"_s);
    QCOMPARE(status->text(), u"Lamp: Error"_s);
    QCOMPARE(status->property("lit").toBool(), true);
    QCOMPARE(m_window->findChild<QLabel*>(u"lblEntry"_s)->text(), u"2. Short.mp3"_s);
    QCOMPARE(QFileInfo(QFile::decodeName(m_driver->media.openPath())).fileName(), u"Short.mp3"_s);
}

// What the lamps and the sound assume is read where the lamps are, without opening the notes.
void TestFrmRehearse::assumptionsStandByTheLamps() {
    QVERIFY(open(u"1"_s));
    auto* said = m_window->findChild<QLabel*>(u"lblAssumptions"_s);
    QVERIFY(said);
    QVERIFY(said->isVisible());
    QCOMPARE(said->parentWidget(), lamp(1)->parentWidget());
    for (const QString& part :
         {u"outputs keep their state from track to track"_s, u"d/9"_s, u"a fade lasts 2 s"_s})
        QVERIFY2(said->text().contains(part), qPrintable(said->text()));
}

void TestFrmRehearse::unreadablePlaylistIsSaid() {
    QVERIFY(open(u"1"_s));
    QFile big(m_card->path(u"Programs/Program7.txt"_s));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(card::kMaxPlaylistFileBytes + 1));
    big.close();
    const QList<SeenBox> boxes = m_driver->run(u"rehearse 7"_s, QMessageBox::Ok, [&] { open(u"7"_s); });
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(u"Program7.txt: too large for a playlist file"_s),
             qPrintable(boxes[0].text));
    // The run before it is gone, and its sound with it.
    QCOMPARE(m_window->findChild<QLabel*>(u"lblState"_s)->text(), u"Not running"_s);
    QVERIFY(!m_driver->media.isOpen());
    QVERIFY(!m_window->findChild<QPushButton*>(u"cmdRemotePause"_s)->isEnabled());
}

void TestFrmRehearse::previewAndRehearsalStopEachOther() {
    QVERIFY(open(u"1"_s));
    QVERIFY(playTo(200));
    // The main window's preview, as its Preview button plays.
    MP3Player::StopMP3();
    QVERIFY(!MP3Player::PlayMP3(m_card->path(u"Short.mp3"_s)));
    auto* state = m_window->findChild<QLabel*>(u"lblState"_s);
    QTRY_COMPARE(state->text(), u"Stopped: another player took the audio"_s);
    QVERIFY(!m_window->run()->pollTimer()->isActive());
    QVERIFY(m_driver->media.openPath().endsWith("Short.mp3"));
    // A press takes it back: the preview stops, the track goes on from where the model stood.
    QTest::keyClick(m_window, Qt::Key_Up);
    QTRY_COMPARE(state->text(), u"Playing"_s);
    QVERIFY(m_driver->media.openPath().endsWith("Tone.mp3"));
    QCOMPARE(m_driver->media.positionMs(), 200);
}

// The rehearsal's level is its own: the main window's preview is not left silent by it.
void TestFrmRehearse::previewPlaysAtFullVolumeAfterAQuietRehearsal_data() {
    QTest::addColumn<bool>("closeRehearsalFirst");
    QTest::newRow("preview while rehearsing") << false;
    QTest::newRow("preview after closing the rehearsal") << true;
}

void TestFrmRehearse::previewPlaysAtFullVolumeAfterAQuietRehearsal() {
    QFETCH(bool, closeRehearsalFirst);
    QVERIFY(open(u"4"_s));
    QVERIFY(m_driver->media.isPlaying());
    QCOMPARE(m_log->volume, 0.0); // volume 0 of 9
    if (closeRehearsalFirst)
        m_window->close();
    addEntry(*m_driver->w, u"Short.mp3"_s, u"Short.mp3"_s);
    m_driver->select("lstList", 0);
    m_driver->click("cmdPreview");
    QVERIFY(m_driver->media.openPath().endsWith("Short.mp3"));
    QVERIFY(m_driver->media.isPlaying());
    QCOMPARE(m_log->volume, 1.0);
}

void TestFrmRehearse::closingStopsTheAudio() {
    QVERIFY(open(u"1"_s));
    QVERIFY(m_driver->media.isOpen());
    m_window->close();
    QVERIFY(!m_driver->media.isOpen());
    QVERIFY(!m_window->run()->pollTimer()->isActive());
}

void TestFrmRehearse::escapeCloses() {
    QVERIFY(open(u"1"_s));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // From the playlist selector, where the window opens, and from a button.
    for (const char* name : {"cboSelector", "cmdReset"}) {
        if (!m_window->isVisible())
            QVERIFY(open(u"1"_s));
        auto* control = m_window->findChild<QWidget*>(QLatin1String(name));
        control->setFocus();
        QTRY_VERIFY(control->hasFocus());
        QTest::keyClick(control, Qt::Key_Escape);
        QTRY_VERIFY2(!m_window->isVisible(), name);
    }
    QVERIFY(!m_driver->media.isOpen());
}

void TestFrmRehearse::markLabels_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("output");
    QTest::addColumn<QString>("label");
    QTest::newRow("pause") << int(rehearsal::Command::Pause) << 0 << u"P"_s;
    QTest::newRow("on") << int(rehearsal::Command::OutputOn) << 3 << u"3 on"_s;
    QTest::newRow("off") << int(rehearsal::Command::OutputOff) << 8 << u"8 off"_s;
    QTest::newRow("all on") << int(rehearsal::Command::AllOn) << 0 << u"all on"_s;
    QTest::newRow("all off") << int(rehearsal::Command::AllOff) << 0 << u"all off"_s;
}

void TestFrmRehearse::markLabels() {
    QFETCH(int, kind);
    QFETCH(int, output);
    QFETCH(QString, label);
    QCOMPARE(RehearsalTimeline::markLabel({rehearsal::Command::Kind(kind), output, 1000}), label);
}

void TestFrmRehearse::savesTheLog() {
    QVERIFY(open(u"1"_s));
    QVERIFY(playTo(1000));
    const QString path = m_card->path(u"log.txt"_s);
    ModalWatcher dialogs;
    dialogs.setOtherHandler([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    QTest::mouseClick(m_window->findChild<QPushButton*>(u"cmdSaveLog"_s), Qt::LeftButton);
    QCOMPARE(m_card->read(u"log.txt"_s), QByteArray("0.00\t1\tplay Tone.mp3\n1.00\t1\toutput 1 on\n"));
}

QTEST_MAIN(TestFrmRehearse)
#include "tst_frmRehearse.moc"
