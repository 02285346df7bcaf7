// With no audio server the file still opens and closes; only play fails, and PlayMP3 says nothing.
#include "preview/MP3Player.h"
#include "preview/media_commands.h"
#include "tests/preview/fake_output.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

#include "tests/support/modal_watcher.h"

using namespace media;

class TestPreviewNoAudio : public QObject {
    Q_OBJECT

private slots:
    void commandsWithoutAudio();
    void playMp3StaysQuiet();
};

void TestPreviewNoAudio::commandsWithoutAudio() {
    CommandLayer layer; // the computer's real output, which has no server to talk to
    const QByteArray open =
        "open \"" + QFile::encodeName(fixture("tone.mp3")) + "\" type MPEGVideo Alias MP3Play";
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(layer.send(open), 0);
        QCOMPARE(layer.send("play MP3Play"), int(NoAudioOutput));
        QVERIFY(!layer.isPlaying());
        QCOMPARE(layer.send("stop MP3Play"), 0);
        QCOMPARE(layer.send("close MP3Play"), 0);
        QVERIFY(!layer.isOpen());
    }
}

void TestPreviewNoAudio::playMp3StaysQuiet() {
    CommandLayer layer;
    const ScopedCommandLayer installed(layer);
    ModalWatcher watcher;
    MP3Player::PlayMP3(fixture("tone.mp3"), nullptr);
    QCOMPARE(watcher.count(), 0);
    QVERIFY(layer.isOpen());
    MP3Player::StopMP3();
    QVERIFY(!layer.isOpen());
    QCOMPARE(watcher.count(), 0);
}

QTEST_MAIN(TestPreviewNoAudio)
#include "tst_preview_no_audio.moc"
