// What the computer really plays: the audio server's test sink is recorded while the main
// window previews a file, and the recording must hold the tone, then silence.
#include "card/card_files.h"
#include "editor/frmMain.h"
#include "preview/MP3Player.h"
#include "preview/media_commands.h"
#include "tests/preview/fake_output.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "tests/support/main_window_driver.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/no_volumes.h"
#include "tests/support/service.h"
#include "tests/support/temp_card.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRate = 44100;
constexpr qint64 ms(int milliseconds) {
    return qint64(milliseconds) * kRate / 1000;
}

// The sink's monitor, recorded as 16-bit stereo at 44.1 kHz; positions count sample frames.
class Recording {
public:
    bool start(const QString& sink) {
        QObject::connect(&m_parec, &QProcess::readyReadStandardOutput,
                         [this] { m_pcm += m_parec.readAllStandardOutput(); });
        m_parec.start(u"parec"_s, {u"-d"_s, sink + u".monitor"_s, u"--raw"_s, u"--format=s16le"_s,
                                   u"--rate=44100"_s, u"--channels=2"_s, u"--latency-msec=10"_s});
        if (!m_parec.waitForStarted(5000) || !QTest::qWaitFor([this] { return frames() > 0; }, 5000))
            return false;
        // An idle null sink renders far ahead; a suspend and resume brings it back to real time.
        QProcess::execute(u"pactl"_s, {u"suspend-sink"_s, sink, u"1"_s});
        QProcess::execute(u"pactl"_s, {u"suspend-sink"_s, sink, u"0"_s});
        return waitUntil(frames() + ms(100));
    }
    ~Recording() {
        m_parec.kill();
        m_parec.waitForFinished(2000);
    }

    qint64 frames() const { return m_pcm.size() / 4; }
    bool waitUntil(qint64 frame, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return frames() >= frame; }, timeoutMs);
    }
    // Root mean square of [from, to), as a fraction of full scale.
    double rms(qint64 from, qint64 to) const {
        const auto* s = reinterpret_cast<const qint16*>(m_pcm.constData());
        to = qMin(to, frames());
        double sum = 0;
        for (qint64 i = 2 * from; i < 2 * to; ++i)
            sum += double(s[i]) * s[i];
        return to > from ? std::sqrt(sum / double(2 * (to - from))) / 32768 : 0;
    }
    bool loud(qint64 at) const { return rms(at, at + ms(10)) > kLoud; }
    // Share of the 10 ms windows in [from, to) that are loud.
    double loudShare(qint64 from, qint64 to) const {
        int windows = 0;
        int loudOnes = 0;
        for (qint64 at = from; at + ms(10) <= to; at += ms(10), ++windows)
            loudOnes += loud(at);
        return windows ? double(loudOnes) / windows : 0;
    }
    // The start of the first loud 10 ms window at or after from, or of the first quiet one that
    // stays quiet for quietMs (a busy machine may leave short gaps in the sound); -1 if none yet.
    qint64 find(qint64 from, bool wantLoud, int quietMs = 300) const {
        for (qint64 at = from; at + ms(10) <= frames(); at += ms(10)) {
            if (wantLoud && loud(at))
                return at;
            if (!wantLoud && !loud(at)) {
                if (at + ms(quietMs) > frames())
                    return -1;
                if (loudShare(at, at + ms(quietMs)) == 0)
                    return at;
            }
        }
        return -1;
    }
    bool waitFor(qint64 from, bool wantLoud, qint64* at, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return (*at = find(from, wantLoud)) >= 0; }, timeoutMs);
    }

    static constexpr double kLoud = 0.05;
    static constexpr double kSilent = 0.002;

private:
    QProcess m_parec;
    QByteArray m_pcm;
};

} // namespace

class TestPreviewAudio : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void previewThenStopMusic();
    void unloadSilences();
    void lastNotesAreHeard();
    void previewIsHeardAfterASilentRehearsal();

private:
    std::unique_ptr<frmMain> window(const QString& entry);
    // Previews the selected entry and waits for its sound; returns where it began.
    qint64 previewAndHear(frmMain& w);

    QString m_sink;
    std::unique_ptr<TempCard> m_card;
    std::unique_ptr<media::CommandLayer> m_layer;
    std::unique_ptr<media::ScopedCommandLayer> m_installed;
    std::unique_ptr<Recording> m_rec;
};

void TestPreviewAudio::initTestCase() {
    m_sink = qEnvironmentVariable("VELTRIO_PULSE_SINK");
    if (!requireService(u"audio server"_s, !m_sink.isEmpty(), u"VELTRIO_PULSE_SINK is unset"_s))
        return;
    // Recording the sink is part of the service this test needs.
    if (!requireService(u"audio server"_s,
                        !QStandardPaths::findExecutable(u"parec"_s).isEmpty() &&
                            !QStandardPaths::findExecutable(u"pactl"_s).isEmpty(),
                        u"parec and pactl are not installed"_s))
        return;
}

void TestPreviewAudio::init() {
    m_installed.reset();
    m_layer = std::make_unique<media::CommandLayer>(); // the computer's audio output
    m_installed = std::make_unique<media::ScopedCommandLayer>(*m_layer);
    m_card = std::make_unique<TempCard>();
    QVERIFY(m_card->write(u"Tone song.mp3"_s, fixtureBytes("tone.mp3")));
    QVERIFY(m_card->write(u"Short.mp3"_s, fixtureBytes("short.mp3")));
    m_rec = std::make_unique<Recording>();
    QVERIFY(m_rec->start(m_sink));
}

void TestPreviewAudio::cleanup() {
    MP3Player::StopMP3();
    m_rec.reset();
    m_card.reset();
}

std::unique_ptr<frmMain> TestPreviewAudio::window(const QString& entry) {
    auto w = std::make_unique<frmMain>(nullptr, noVolumes);
    w->show();
    setRootItem(*w, m_card->root());
    addEntry(*w, entry, entry + u" V7"_s);
    ui::selectRow(w->lstList, 0);
    return w;
}

qint64 TestPreviewAudio::previewAndHear(frmMain& w) {
    const qint64 before = m_rec->frames();
    w.cmdPreview->click();
    qint64 onset = -1;
    if (!m_rec->waitFor(before, true, &onset))
        return -1;
    return onset;
}

void TestPreviewAudio::previewThenStopMusic() {
    auto w = window(u"Tone song.mp3"_s);
    ModalWatcher watcher;
    const qint64 before = m_rec->frames();
    QVERIFY(m_rec->rms(before - ms(50), before) < Recording::kSilent);
    const qint64 onset = previewAndHear(*w);
    QVERIFY2(onset >= 0, "the preview was not heard");
    QVERIFY(m_rec->waitUntil(onset + ms(1000)));
    const double playing = m_rec->loudShare(onset, onset + ms(1000));
#ifdef __SANITIZE_ADDRESS__
    // A sanitized build decodes several times slower; on a busy machine the sink may miss a buffer.
    constexpr double kTonePresent = 0.75;
#else
    constexpr double kTonePresent = 0.9;
#endif
    QVERIFY2(playing > kTonePresent, qPrintable(QString::number(playing)));

    w->cmdStop->click();
    const qint64 stopped = m_rec->frames();
    QVERIFY(m_rec->waitUntil(stopped + ms(700)));
    const double after = m_rec->rms(stopped + ms(150), stopped + ms(700));
    QVERIFY2(after < Recording::kSilent, qPrintable(QString::number(after)));
    QCOMPARE(watcher.count(), 0);
    QVERIFY(!m_layer->isOpen());
}

void TestPreviewAudio::unloadSilences() {
    auto w = window(u"Tone song.mp3"_s);
    ModalWatcher watcher;
    const qint64 onset = previewAndHear(*w);
    QVERIFY2(onset >= 0, "the preview was not heard");
    QVERIFY(m_rec->waitUntil(onset + ms(300)));
    QVERIFY(w->close());
    const qint64 closed = m_rec->frames();
    QVERIFY(m_rec->waitUntil(closed + ms(700)));
    const double after = m_rec->rms(closed + ms(150), closed + ms(700));
    QVERIFY2(after < Recording::kSilent, qPrintable(QString::number(after)));
    QVERIFY(!m_layer->isOpen());
}

void TestPreviewAudio::lastNotesAreHeard() {
    auto w = window(u"Short.mp3"_s);
    ModalWatcher watcher;
    const qint64 onset = previewAndHear(*w);
    QVERIFY2(onset >= 0, "the preview was not heard");
    qint64 end = -1;
    QVERIFY(m_rec->waitFor(onset + ms(500), false, &end));
    // The file holds one second of tone; the output's last buffer must not be cut off.
    const double heardMs = m_rec->loudShare(onset, end) * double(end - onset) * 1000 / kRate;
    QVERIFY2(heardMs >= 970 && heardMs <= 1020, qPrintable(u"heard %1 ms"_s.arg(heardMs)));
    QVERIFY(m_rec->waitUntil(end + ms(500)));
    QVERIFY(m_rec->rms(end + ms(20), end + ms(500)) < Recording::kSilent);
    QVERIFY(m_layer->isOpen()); // open and silent until the next stop
}

// The rehearsal's volume digit 0 is its own: the preview that takes the audio from it is heard.
void TestPreviewAudio::previewIsHeardAfterASilentRehearsal() {
    QVERIFY(m_card->write(u"Programs/Program5.txt"_s, card::listFileBytes({u"Tone song.mp3 V0"_s})));
    auto w = window(u"Short.mp3"_s);
    w->txtList->setText(u"5"_s);
    w->showRehearse();
    QVERIFY(m_layer->isPlaying());
    const qint64 rehearsing = m_rec->frames();
    QVERIFY(m_rec->waitUntil(rehearsing + ms(400)));
    const double silent = m_rec->rms(rehearsing + ms(100), rehearsing + ms(400));
    QVERIFY2(silent < Recording::kSilent, qPrintable(QString::number(silent)));

    // The preview's own steps, as its button runs them.
    const qint64 before = m_rec->frames();
    MP3Player::StopMP3();
    QVERIFY(!MP3Player::PlayMP3(m_card->path(u"Short.mp3"_s)));
    QVERIFY(m_layer->openPath().endsWith("/Short.mp3"));
    qint64 onset = -1;
    QVERIFY2(m_rec->waitFor(before, true, &onset), "the preview was not heard");
    QVERIFY(m_rec->waitUntil(onset + ms(500)));
    const double heard = m_rec->loudShare(onset, onset + ms(500));
    QVERIFY2(heard > 0.75, qPrintable(QString::number(heard)));
}

QTEST_MAIN(TestPreviewAudio)
#include "tst_preview_audio.moc"
