// The rehearsal on the computer's real audio output: a short track plays and its output lamp
// lights once the sound itself has reached the command's second.

#include "card/card_files.h"
#include "editor/frmMain.h"
#include "editor/frmRehearse.h"
#include "preview/media_commands.h"
#include "session/card_session.h"
#include "tests/support/no_volumes.h"
#include "tests/support/service.h"
#include "tests/support/temp_card.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

class TestRehearseAudio : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void lampLightsWithTheSound();
};

void TestRehearseAudio::initTestCase() {
    if (!requireService(u"audio server"_s, !qEnvironmentVariable("VELTRIO_PULSE_SINK").isEmpty(),
                        u"VELTRIO_PULSE_SINK is unset"_s))
        return;
}

void TestRehearseAudio::lampLightsWithTheSound() {
    TempCard card;
    QFile tone(QStringLiteral(VELTRIO_SOURCE_DIR "/tests/preview/fixtures/tone.mp3"));
    QVERIFY(tone.open(QIODevice::ReadOnly));
    QVERIFY(card.write(u"Tone.mp3"_s, tone.readAll()));
    QVERIFY(card.write(u"Programs/Program4.txt"_s, card::listFileBytes({u"Tone.mp3 V9 1+1"_s})));

    media::CommandLayer layer; // the computer's audio output
    media::ScopedCommandLayer installed(layer);
    frmMain w(nullptr, noVolumes);
    w.show();
    w.drvCard->setEditText(card.root());
    w.session()->choose(card.root());
    w.txtList->setText(u"4"_s);
    w.showRehearse();
    frmRehearse* rehearse = w.rehearseWindow();
    QVERIFY(rehearse);
    auto* lamp = rehearse->findChild<QLabel*>(u"lblLamp_1"_s);
    auto* state = rehearse->findChild<QLabel*>(u"lblState"_s);
    QCOMPARE(state->text(), u"Playing"_s);
    QVERIFY(layer.isPlaying());
    QCOMPARE(lamp->property("lit").toBool(), false);
    QTRY_VERIFY_WITH_TIMEOUT(lamp->property("lit").toBool(), 10000);
    // Lit by what was heard: the sound is past the command's second.
    QVERIFY2(layer.positionMs() >= 1000, qPrintable(QString::number(layer.positionMs())));
    QCOMPARE(lamp->text(), u"1 On"_s);
    rehearse->close();
    QVERIFY(!layer.isOpen());
}

QTEST_MAIN(TestRehearseAudio)
#include "tst_rehearse_audio.moc"
