// The advanced window's track timing: the timeline model, the length line, times past the end,
// m:ss entry, and listening with stamping and seeking against a fake output.

#include "advanced/frmAdv.h"
#include "advanced/timeline_panel.h"
#include "advanced/timeline_widget.h"
#include "card/card_files.h"
#include "preview/MP3Player.h"
#include "preview/media_commands.h"
#include "timeline/timeline_model.h"
#include "timeline/timeline_painter.h"

#include <QPushButton>

#include "tests/preview/fake_output.h"
#include "tests/support/adv_opener.h"
#include "tests/support/temp_card.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPicture>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using timeline::Bar;

namespace {

template <typename W = QWidget> W* child(const QWidget* w, const char* name) {
    W* c = w ? w->findChild<W*>(QLatin1String(name)) : nullptr;
    if (!c)
        qFatal("no control %s", name);
    return c;
}

void type(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
}

} // namespace

class TestTimeline : public QObject {
    Q_OBJECT

    TempCard m_card;
    // The preview's audio, as the program installs it; outlives the window.
    std::unique_ptr<media::CommandLayer> m_media;
    std::unique_ptr<media::ScopedCommandLayer> m_installed;
    std::unique_ptr<AdvOpener> m_o;
    std::shared_ptr<FakeOutputLog> m_log;

    // The card file's window, once its length (or the reason it has none) is shown.
    frmAdv* open(const QString& name) {
        frmAdv* w = m_o->show(name + u" V7"_s, true);
        if (w && !QTest::qWaitFor(
                     [&] { return !child<QLabel>(w, "lblTrackLength")->text().contains(u"measuring"_s); }))
            return nullptr;
        return w;
    }

private slots:
    void init() {
        QVERIFY(m_card.write(u"Tone.mp3"_s, fixtureBytes("tone.mp3")));
        QVERIFY(m_card.write(u"Text.mp3"_s, fixtureBytes("text.mp3")));
        m_media = std::make_unique<media::CommandLayer>();
        m_installed = std::make_unique<media::ScopedCommandLayer>(*m_media);
        m_o = std::make_unique<AdvOpener>(&m_media->player());
        m_log = std::make_shared<FakeOutputLog>();
        m_media->setOutputFactory(FakeOutput::factory(m_log));
        QVERIFY(!m_o->session.choose(m_card.root()));
    }
    void cleanup() {
        m_o.reset();
        m_installed.reset();
        m_media.reset();
    }

    // The printed cue sheet draws its strips with the painter the window's strip uses.
    void windowStripIsThePaintersStrip() {
        timeline::Model model;
        model.lengthMs = 30'000;
        model.envelope = QList<quint8>(3000, quint8(200));
        card::TrackSettings settings;
        settings.pauses[0] = u"12"_s;
        settings.outputs[2][0] = u"3"_s;
        settings.outputs[2][1] = u"9"_s;
        settings.allOutputs[0] = u"20"_s;
        model.setTimes(settings);
        TimelineWidget widget;
        widget.resize(500, widget.sizeHint().height());
        widget.setModel(model);
        // The window adds its seconds scale under the strip.
        const QImage shown = widget.grab()
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32)
                                 .copy(0, 0, widget.width(), timeline::stripSize().height());
        QImage painted(shown.size(), QImage::Format_RGB32);
        QPainter p(&painted);
        timeline::paintStrip(p, painted.rect(), model, widget.palette(), widget.font());
        p.end();
        QCOMPARE(shown, painted);
    }

    // On paper (any engine but the raster) the waveform goes out as rectangles instead of the
    // window's column lines: at one column a unit, they cover the same pixels.
    void paperWaveformCoversTheWindowsColumns_data() {
        QTest::addColumn<QList<quint8>>("envelope");
        const auto shaped = [](int size, auto level) {
            QList<quint8> env(size);
            for (int k = 0; k < size; ++k)
                env[k] = quint8(std::clamp(level(k), 0, 255));
            return env;
        };
        QTest::newRow("steady") << QList<quint8>(3000, quint8(200));
        QTest::newRow("swelling, with grain") << shaped(3000, [](int k) {
            return int(120 + 110 * std::sin(k / 150.0)) + int((quint32(k) * 2654435761u) >> 27) - 16;
        });
        QTest::newRow("bursts and silences") << shaped(3000, [](int k) { return (k / 40) % 3 ? 0 : 255; });
        QTest::newRow("one spike in the middle") << shaped(3000, [](int k) { return k == 1500 ? 255 : 10; });
        QTest::newRow("rising steps") << shaped(3000, [](int k) { return k / 100 * 9; });
    }
    void paperWaveformCoversTheWindowsColumns() {
        QFETCH(QList<quint8>, envelope);
        timeline::Model model;
        model.lengthMs = 30'000;
        model.envelope = envelope;
        QPalette palette;
        const QRect area(QPoint(0, 0), timeline::stripSize());
        QImage window(area.size(), QImage::Format_RGB32);
        QPainter onWindow(&window);
        timeline::paintStrip(onWindow, area, model, palette, QFont());
        onWindow.end();
        QPicture recorded; // recorded by its own engine, then played on the raster
        QPainter onPicture(&recorded);
        timeline::paintStrip(onPicture, area, model, palette, QFont());
        onPicture.end();
        QImage paper(area.size(), QImage::Format_RGB32);
        paper.fill(Qt::black);
        QPainter player(&paper);
        recorded.play(&player);
        player.end();
        const QRect plot = timeline::plotRect(area);
        const QRect wave(plot.left(), plot.top(), plot.width(), 40);
        QCOMPARE(paper.copy(wave), window.copy(wave));
    }

    void minutesToSeconds_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("seconds"); // empty: left as typed
        QTest::newRow("minutes") << u"1:30"_s << u"90"_s;
        QTest::newRow("zero minutes") << u"0:05"_s << u"5"_s;
        QTest::newRow("long") << u"12:00"_s << u"720"_s;
        QTest::newRow("one-digit seconds") << u"1:3"_s << QString();
        QTest::newRow("sixty seconds") << u"1:60"_s << QString();
        QTest::newRow("seconds only") << u"90"_s << QString();
        QTest::newRow("negative") << u"-1:30"_s << QString();
        QTest::newRow("fraction") << u"1:30.5"_s << QString();
    }
    void minutesToSeconds() {
        QFETCH(QString, typed);
        QFETCH(QString, seconds);
        QCOMPARE(timeline::minutesToSeconds(typed).value_or(QString()), seconds);

        // In the window: converted as the box loses focus, and only then.
        frmAdv* w = open(u"Tone.mp3"_s);
        QVERIFY(w);
        QLineEdit* box = w->pauseBox(2);
        type(box, typed);
        QCOMPARE(box->text(), typed);
        w->outputBox(1, 0)->setFocus();
        QCOMPARE(box->text(), seconds.isEmpty() ? typed : seconds);
    }

    void bars() {
        card::TrackSettings s;
        s.pauses = {u"3"_s, u"x"_s, u"7"_s};
        s.outputs[0] = {u"5"_s, u"10"_s, u"20"_s};
        s.outputs[1] = {QString(), u"3"_s};      // off while never on: no bar
        s.allOutputs = {u"8"_s, u"4"_s, u"2"_s}; // out of order: swept in time order
        timeline::Model m;
        m.setTimes(s);
        QCOMPARE(m.pauses, (QList<double>{3, 7}));
        QCOMPARE(m.lanes[0], (QList<Bar>{{5, 10, false}, {20, 20, true}}));
        QVERIFY(m.lanes[1].isEmpty());
        QCOMPARE(m.lanes[timeline::kLanes - 1], (QList<Bar>{{2, 4, false}, {8, 8, true}}));
        QCOMPARE(m.spanSeconds(), 22.0); // unknown length: just past the last time
        m.lengthMs = 204'000;
        QCOMPARE(m.spanSeconds(), 204.0);
        QCOMPARE(timeline::lengthText(204'000), u"Length 3:24 (204 s)"_s);
        QCOMPARE(timeline::clockText(4'530'999), u"75:30"_s);
    }

    // The scale's ticks stay readable: the finest step that leaves 48 pixels between labels.
    void scaleStep_data() {
        QTest::addColumn<double>("span");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("step");
        QTest::newRow("3 s track") << 3.0 << 500 << 1;
        QTest::newRow("3:24 track") << 204.0 << 500 << 30;
        QTest::newRow("narrow") << 204.0 << 200 << 60;
        QTest::newRow("an hour") << 3600.0 << 500 << 600;
        QTest::newRow("nine hours") << 32767.0 << 500 << 3600;
    }
    void scaleStep() {
        QFETCH(double, span);
        QFETCH(int, width);
        QFETCH(int, step);
        QCOMPARE(timeline::scaleStep(span, width, 48), step);
    }

    void trackLength_data() {
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("text");
        // The length, then the loudness and peak the same decode measured.
        const QString tone = u"Length 0:03 (3 s) · −7.1 LUFS · peak −6.4 dB"_s;
        QTest::newRow("known") << u"Tone.mp3"_s << tone;
        QTest::newRow("other case") << u"tONE.mp3"_s << tone;
        QTest::newRow("missing") << u"Gone.mp3"_s << u"Length unknown: the card has no file \"Gone.mp3\""_s;
        QTest::newRow("not MPEG")
            << u"Text.mp3"_s << u"Length unknown: the file holds no MPEG audio: it is not an MP3 file."_s;
    }
    void trackLength() {
        QFETCH(QString, track);
        QFETCH(QString, text);
        frmAdv* w = open(track);
        QVERIFY(w);
        QTRY_COMPARE(child<QLabel>(w, "lblTrackLength")->text(), text);
        QCOMPARE(child<QPushButton>(w, "cmdAdvPlay")->isEnabled(), track != u"Gone.mp3"_s);
    }

    void pastEnd() {
        frmAdv* w = open(u"Tone.mp3"_s);
        QVERIFY(w);
        QLineEdit* box = w->outputBox(2, 1);
        const QString plainTip = box->toolTip();
        QCOMPARE(box->property("pastEnd"), QVariant(false));
        type(box, u"3"_s); // the track lasts 3 s: its end
        QCOMPARE(box->property("pastEnd"), QVariant(true));
        QVERIFY(box->toolTip().contains(u"end of the track (Length 0:03 (3 s))"_s));
        QVERIFY(!box->styleSheet().isEmpty());
        type(box, u"2"_s);
        QCOMPARE(box->property("pastEnd"), QVariant(false));
        QCOMPARE(box->toolTip(), plainTip);
        QVERIFY(box->styleSheet().isEmpty());

        // Past the end still saves; the strip shows it nowhere, since it never acts.
        type(w->pauseBox(0), u"40"_s);
        QCOMPARE(w->pauseBox(0)->property("pastEnd"), QVariant(true));
        QCOMPARE(child<TimelineWidget>(w, "picTimeline")->model().pauses, QList<double>{});
        child<QPushButton>(w, "cmdSave")->click();
        QVERIFY(!m_o->adv());
        QVERIFY(m_card.read(u"Tone.adv"_s).contains(" P40"));
    }

    void stampAndSeek() {
        frmAdv* w = open(u"Tone.mp3"_s);
        QVERIFY(w);
        auto* strip = child<TimelineWidget>(w, "picTimeline");
        QVERIFY(child<QPushButton>(w, "cmdStamp")->toolTip().contains(u"Ctrl+T"_s));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->outputBox(1, 0)->setFocus();

        child<QPushButton>(w, "cmdAdvPlay")->click();
        QCOMPARE(m_log->starts, 1);
        m_log->playedUs = 1'600'000;
        QTRY_COMPARE(strip->playhead(), 1600);
        QTest::keySequence(w->outputBox(1, 0), QKeySequence(Qt::CTRL | Qt::Key_T));
        QTRY_COMPARE(w->outputBox(1, 0)->text(), u"1"_s); // the shortcut presses the button a moment later

        // A click on the strip plays from there; the button stamps the box focused last.
        w->pauseBox(0)->setFocus();
        QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->xOf(2.0), strip->height() / 2));
        QCOMPARE(m_log->starts, 2);
        QTRY_VERIFY(std::abs(strip->playhead() - 2000) < 20);
        m_log->playedUs = 500'000;
        QTRY_VERIFY(strip->playhead() > 2400);
        QTest::mouseClick(child<QPushButton>(w, "cmdStamp"), Qt::LeftButton);
        QCOMPARE(w->pauseBox(0)->text(), u"2"_s);
        QCOMPARE(strip->model().pauses, QList<double>{2});

        // Closing the window stops what it played.
        QVERIFY(m_media->isPlaying());
        w->close();
        QVERIFY(!m_media->isOpen());
    }

    void oneFileAtATime() {
        QVERIFY(m_card.write(u"Other.mp3"_s, fixtureBytes("short.mp3")));
        const QString other = m_card.path(u"Other.mp3"_s);
        QVERIFY(!MP3Player::PlayMP3(other));
        QVERIFY(m_media->isPlaying());
        frmAdv* w = open(u"Tone.mp3"_s);
        QVERIFY(w);
        // The window's track replaces the preview.
        child<QPushButton>(w, "cmdAdvPlay")->click();
        QVERIFY(m_media->openPath().endsWith("/Tone.mp3"));
        QVERIFY(m_media->isPlaying());
        child<QPushButton>(w, "cmdAdvStop")->click();
        QVERIFY(!m_media->isOpen());
        // Stop and closing leave a preview of another file alone.
        QVERIFY(!MP3Player::PlayMP3(other));
        child<QPushButton>(w, "cmdAdvStop")->click();
        w->close();
        QVERIFY(m_media->isPlaying());
        QCOMPARE(m_media->openPath(), QFile::encodeName(other));
    }
};

QTEST_MAIN(TestTimeline)
#include "tst_timeline.moc"
