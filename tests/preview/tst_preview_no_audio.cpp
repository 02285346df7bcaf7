// With no audio server a file is not opened: the preview says why instead of staying silent.
#include "preview/MP3Player.h"
#include "preview/media_commands.h"
#include "preview/media_error.h"
#include "tests/preview/fake_output.h"

#include <QFile>
#include <QTest>

using namespace media;

class TestPreviewNoAudio : public QObject {
    Q_OBJECT

private slots:
    void openRefusedWithoutAudio();
    void playMp3SaysWhy();
    void fakeOutputStillOpens();
};

namespace {
QByteArray openTone() {
    return "open \"" + QFile::encodeName(fixture("tone.mp3")) + "\" type MPEGVideo Alias MP3Play";
}
} // namespace

void TestPreviewNoAudio::openRefusedWithoutAudio() {
    // Two rounds show that a refused open leaves nothing behind that would change the answer to
    // the next open.
    CommandLayer layer; // the computer's real output, which has no server to talk to
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(layer.send(openTone()), int(NoAudioOutput));
        QVERIFY(!layer.isOpen());
        // The open was refused, so the alias was never made and play is answered with NotOpen.
        QCOMPARE(layer.send("play MP3Play"), int(NotOpen));
        QVERIFY(!layer.isPlaying());
    }
    QCOMPARE(errorText(NoAudioOutput), QStringLiteral("No audio output device is available."));
}

void TestPreviewNoAudio::playMp3SaysWhy() {
    CommandLayer layer;
    // The layer is installed for the rest of the test, so what PlayMP3 sends can be checked
    // through layer afterwards.
    const ScopedCommandLayer installed(layer);
    // A refusal comes back instead of nothing; it carries the dialog kind and the same text
    // errorText gives for NoAudioOutput.
    const auto refusal = MP3Player::PlayMP3(fixture("tone.mp3"));
    QVERIFY(refusal);
    QCOMPARE(refusal->box, media::PlayRefusal::Critical);
    QCOMPARE(refusal->text, QStringLiteral("No audio output device is available."));
    QVERIFY(!layer.isOpen());
    QVERIFY(!layer.isPlaying());
    MP3Player::StopMP3(); // silent: nothing to refuse
}

void TestPreviewNoAudio::fakeOutputStillOpens() {
    auto log = std::make_shared<FakeOutputLog>();
    // With the fake output recording into log, the same file and commands succeed with 0, so the
    // refusals above come from the output and not from the file.
    CommandLayer layer(FakeOutput::factory(log));
    QCOMPARE(layer.send(openTone()), 0);
    QCOMPARE(layer.send("play MP3Play"), 0);
    QVERIFY(layer.isPlaying());
    QCOMPARE(layer.send("close MP3Play"), 0);
}

QTEST_MAIN(TestPreviewNoAudio)
#include "tst_preview_no_audio.moc"
