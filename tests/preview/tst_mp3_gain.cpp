// The gain rewrite against mp3gain's on files made by sox and lame: the same bytes, the level moved
// by the steps and nothing else, valid CRCs, the Info frame as it was; files whose frames cannot be
// found for certain are refused. The loudness predicted for the steps against a measurement.
#include "preview/loudness.h"
#include "preview/mp3_frames.h"
#include "preview/mp3_gain.h"
#include "preview/track_scan.h"
#include "tests/preview/scan_fixtures.h"

#include <QTemporaryDir>
#include <QTest>

using namespace media;
using namespace scanfixtures;

// initTestCase makes every file once in m_dir, and each test reads them by name through path.
// bytesOf gives an empty array if the file cannot be read, and write is true only when all bytes
// were written.
class TestMp3Gain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsMp3gain_data();
    void sameAsMp3gain();
    void refused_data();
    void refused();
    void toneLoudness_data();
    void toneLoudness();
    void predictedLoudness_data();
    void predictedLoudness();
    void levelRule_data();
    void levelRule();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QByteArray bytesOf(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    // options is taken by value so the input and output names can be appended before lame runs in
    // the directory.
    bool mp3(const QString& wav, const QString& name, QStringList options) const {
        return lame(m_dir.path(), options << wav << name);
    }

    QTemporaryDir m_dir;
};

void TestMp3Gain::initTestCase() {
    // A QSKIP in initTestCase skips every test in the class when any tool is missing.
    if (!haveTools({u"sox"_qs, u"soxi"_qs, u"lame"_qs, u"mp3gain"_qs, u"mpg123"_qs, u"ffmpeg"_qs}))
        QSKIP("sox, lame, mp3gain, mpg123 and ffmpeg are needed");
    QVERIFY(m_dir.isValid());
    const QString dir = m_dir.path();
    // Noise that swells and fades, so the gates have blocks to leave out.
    const auto noise = [&](const QString& name, int rate, int channels) {
        // Makes 5 s of pink noise with tremolo at volume 0.3, then adds half a second of silence
        // at the end.
        return run(dir, u"sox"_qs,
                   {u"-n"_qs, u"-r"_qs, QString::number(rate), u"-c"_qs, QString::number(channels), u"-b"_qs,
                    u"16"_qs, name, u"synth"_qs, u"5"_qs, u"pinknoise"_qs, u"tremolo"_qs, u"0.5"_qs, u"90"_qs,
                    u"vol"_qs, u"0.3"_qs, u"pad"_qs, u"0"_qs, u"0.5"_qs});
    };
    QVERIFY(noise(u"stereo.wav"_qs, 44100, 2));
    QVERIFY(noise(u"mono.wav"_qs, 44100, 1));
    QVERIFY(noise(u"half.wav"_qs, 22050, 2));
    QVERIFY(noise(u"quarter.wav"_qs, 11025, 1));
    QVERIFY(mp3(u"stereo.wav"_qs, u"cbr.mp3"_qs, {u"-b"_qs, u"128"_qs}));
    QVERIFY(mp3(u"stereo.wav"_qs, u"vbr.mp3"_qs, {u"-V2"_qs}));
    QVERIFY(mp3(u"mono.wav"_qs, u"mono.mp3"_qs, {u"-V4"_qs, u"-m"_qs, u"m"_qs}));
    QVERIFY(mp3(u"half.wav"_qs, u"mpeg2.mp3"_qs, {u"-b"_qs, u"64"_qs}));
    QVERIFY(mp3(u"quarter.wav"_qs, u"mpeg25.mp3"_qs, {u"-b"_qs, u"24"_qs}));
    QVERIFY(mp3(u"stereo.wav"_qs, u"crc.mp3"_qs, {u"-b"_qs, u"128"_qs, u"-p"_qs}));
    QVERIFY(mp3(u"stereo.wav"_qs, u"vbr-crc.mp3"_qs, {u"-V2"_qs, u"-p"_qs}));
    QVERIFY(mp3(u"half.wav"_qs, u"mpeg2-crc.mp3"_qs, {u"-V5"_qs, u"-p"_qs}));
    QVERIFY(mp3(u"stereo.wav"_qs, u"tagged.mp3"_qs,
                {u"-V2"_qs, u"--add-id3v2"_qs, u"--tt"_qs, u"Storm"_qs, u"--ta"_qs, u"Stage"_qs}));
    QVERIFY(mp3(u"stereo.wav"_qs, u"free.mp3"_qs, {u"--freeformat"_qs, u"-b"_qs, u"400"_qs}));
    QVERIFY(mp3(u"stereo.wav"_qs, u"bare.mp3"_qs, {u"-b"_qs, u"128"_qs, u"-t"_qs}));
    QVERIFY(mp3(u"half.wav"_qs, u"bare-half.mp3"_qs, {u"-b"_qs, u"64"_qs, u"-t"_qs}));

    const QByteArray cbr = bytesOf(u"cbr.mp3"_qs);
    // Four files are made by hand. cut.mp3 drops the last 150 bytes, so its final frame is
    // partial. junk-first.mp3 puts 777 bytes before the audio. junk-between.mp3 inserts them at
    // byte 20000. mixed-rate.mp3 joins a 44100 Hz stream and a 22050 Hz one.
    QVERIFY(write(u"cut.mp3"_qs, cbr.left(cbr.size() - 150)));
    QByteArray junk(777, 'j');
    QVERIFY(write(u"junk-first.mp3"_qs, junk + cbr));
    QVERIFY(write(u"junk-between.mp3"_qs, cbr.left(20000) + junk + cbr.mid(20000)));
    QVERIFY(write(u"mixed-rate.mp3"_qs, bytesOf(u"bare.mp3"_qs) + bytesOf(u"bare-half.mp3"_qs)));
}

// Each of the eleven files gets +2 and -3, so there are 22 rows. cut.mp3 and junk-first.mp3 are
// accepted, while the files in refused_data are not.
void TestMp3Gain::sameAsMp3gain_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("steps");
    const QStringList files = {u"cbr.mp3"_qs,    u"vbr.mp3"_qs, u"mono.mp3"_qs,      u"mpeg2.mp3"_qs,
                               u"mpeg25.mp3"_qs, u"crc.mp3"_qs, u"vbr-crc.mp3"_qs,   u"mpeg2-crc.mp3"_qs,
                               u"tagged.mp3"_qs, u"cut.mp3"_qs, u"junk-first.mp3"_qs};
    for (const QString& file : files) {
        QTest::addRow("%s +2", qPrintable(file)) << file << 2;
        QTest::addRow("%s -3", qPrintable(file)) << file << -3;
    }
}

void TestMp3Gain::sameAsMp3gain() {
    QFETCH(QString, file);
    QFETCH(int, steps);
    const QByteArray original = bytesOf(file);
    QByteArray ours = original;
    // changeGain edits the bytes in place and reports how many frames it changed and how many it
    // clamped.
    const GainChange change = changeGain(ours, steps);
    QVERIFY2(change.ok, qPrintable(change.reason));
    QVERIFY(change.frames > 0);
    QCOMPARE(change.clamped, 0);
    QVERIFY(ours != original);

    const QString theirs = u"theirs-"_qs + file;
    QVERIFY(write(theirs, original));
    // mp3gain applies the same steps to a separate copy, and its output must match ours byte for
    // byte.
    QVERIFY(run(m_dir.path(), u"mp3gain"_qs,
                {u"-q"_qs, u"-s"_qs, u"s"_qs, u"-g"_qs, QString::number(steps), theirs}));
    QVERIFY(bytesOf(theirs) == ours);

    const QString levelled = u"ours-"_qs + file;
    QVERIFY(write(levelled, ours));
    // The frame that describes the stream is as it was.
    const StreamLayout layout = walkStream(original);
    FrameHeader first;
    QVERIFY(readFrameHeader(QByteArrayView(original).sliced(layout.audioStart), &first));
    // statedFrames of 0 or more means the first frame states the stream's frame count, and that
    // frame's bytes must stay unchanged.
    if (layout.statedFrames >= 0)
        QCOMPARE(ours.mid(layout.audioStart, first.bytes), original.mid(layout.audioStart, first.bytes));

    // The level moves by the steps (float decode: no clipping), the length stays.
    const TrackScan before = scanTrack(path(file), ScanMode::WithLoudness);
    const TrackScan after = scanTrack(path(levelled), ScanMode::WithLoudness);
    QVERIFY(before.ok() && after.ok());
    QVERIFY(qAbs(after.loudness.samplePeakDb - before.loudness.samplePeakDb - steps * GainStepDb) < 0.01);
    // The gain must not add or drop samples: mpg123 must count as many before as after.
    QCOMPARE(mpg123Samples(m_dir.path(), levelled), mpg123Samples(m_dir.path(), file));

    // ffmpeg's decoder checks every frame's CRC when told to.
    QProcess check;
    check.start(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-err_detect"_qs, u"crccheck"_qs, u"-i"_qs,
                               path(levelled), u"-f"_qs, u"null"_qs, u"-"_qs});
    QVERIFY(check.waitForFinished(60'000));
    // Any mention of CRC in ffmpeg's error output fails the row. The check waits at most 60 s.
    QCOMPARE(QString::fromUtf8(check.readAllStandardError()).count(u"CRC"_qs, Qt::CaseInsensitive), 0);
}

void TestMp3Gain::refused_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("free format") << u"free.mp3"_qs << u"free-format"_qs;
    QTest::newRow("mixed rates") << u"mixed-rate.mp3"_qs << u"format changes"_qs;
    QTest::newRow("junk between frames") << u"junk-between.mp3"_qs << u"between its frames"_qs;
    QTest::newRow("no audio") << u"stereo.wav"_qs << u"No MPEG audio"_qs;
}

void TestMp3Gain::refused() {
    QFETCH(QString, file);
    QFETCH(QString, reason);
    const QByteArray original = bytesOf(file);
    QVERIFY(!original.isEmpty());
    QByteArray bytes = original;
    const GainChange change = changeGain(bytes, 2);
    QVERIFY(!change.ok);
    // The reason is matched as a substring, so the rest of its wording may change.
    QVERIFY2(change.reason.contains(reason), qPrintable(change.reason));
    // A refused file is left byte for byte as it was.
    QVERIFY(bytes == original);
}

void TestMp3Gain::toneLoudness_data() {
    QTest::addColumn<int>("channels");
    QTest::newRow("stereo") << 2;
    QTest::newRow("mono, as played on both sides") << 1;
}

// A 997 Hz tone at -20 dBFS on both sides reads -20 LUFS; a mono file is played on both sides.
void TestMp3Gain::toneLoudness() {
    QFETCH(int, channels);
    const QString wav = u"tone%1.wav"_qs.arg(channels);
    const QString name = u"tone%1.mp3"_qs.arg(channels);
    // A volume of 0.1 is 20·log10(0.1) = -20 dB, over a 4 s, 997 Hz sine.
    QVERIFY(run(m_dir.path(), u"sox"_qs,
                {u"-n"_qs, u"-r"_qs, u"44100"_qs, u"-c"_qs, QString::number(channels), u"-b"_qs, u"16"_qs,
                 wav, u"synth"_qs, u"4"_qs, u"sine"_qs, u"997"_qs, u"vol"_qs, u"0.1"_qs}));
    QVERIFY(mp3(wav, name, {u"-b"_qs, u"192"_qs}));
    const TrackScan scan = scanTrack(path(name), ScanMode::WithLoudness);
    QVERIFY(scan.ok());
    // A little under: the blocks at the ends hold some of the encoder's silence.
    QVERIFY2(qAbs(scan.loudness.integrated + 20.0) < 0.35,
             qPrintable(QString::number(scan.loudness.integrated)));
    // The sample peak must also sit within 0.3 dB of -20, and the scan must return an envelope.
    QVERIFY(qAbs(scan.loudness.samplePeakDb + 20.0) < 0.3);
    QVERIFY(!scan.envelope.isEmpty());
}

void TestMp3Gain::predictedLoudness_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("steps");
    QTest::newRow("stereo down") << u"vbr.mp3"_qs << -4;
    QTest::newRow("stereo up") << u"cbr.mp3"_qs << 3;
    QTest::newRow("mono up") << u"mono.mp3"_qs << 5;
    QTest::newRow("mpeg-2.5 down") << u"mpeg25.mp3"_qs << -6;
}

void TestMp3Gain::predictedLoudness() {
    QFETCH(QString, file);
    QFETCH(int, steps);
    const TrackScan before = scanTrack(path(file), ScanMode::WithLoudness);
    QVERIFY(before.ok());
    QVERIFY(before.loudness.measured);
    QVERIFY(std::isfinite(before.loudness.integrated));
    QVERIFY(before.loudness.blockEnergies.size() > 40);
    QByteArray bytes = bytesOf(file);
    QVERIFY(changeGain(bytes, steps).ok);
    const QString levelled = u"predicted-"_qs + file;
    QVERIFY(write(levelled, bytes));
    const TrackScan after = scanTrack(path(levelled), ScanMode::WithLoudness);
    QVERIFY(after.ok());
    // gatedLoudness applies the gating again to the stored block energies shifted by the gain, and
    // the result must match a fresh measurement of the changed file within 0.05. The before scan
    // needs more than 40 blocks for this.
    const double predicted = gatedLoudness(before.loudness.blockEnergies, steps * GainStepDb);
    QVERIFY2(qAbs(predicted - after.loudness.integrated) < 0.05,
             qPrintable(u"%1 predicted, %2 measured"_qs.arg(predicted).arg(after.loudness.integrated)));
}

void TestMp3Gain::levelRule_data() {
    QTest::addColumn<double>("integrated");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("truePeak");
    QTest::addColumn<int>("steps");
    QTest::newRow("cut to target") << -8.0 << -18.0 << 0.5 << -7;           // round(-6.64)
    QTest::newRow("cut ignores the peak") << -17.0 << -18.0 << 2.0 << -1;   // round(-0.66)
    QTest::newRow("boost with room") << -26.0 << -18.0 << -12.0 << 5;       // round(5.3), room 7
    QTest::newRow("boost held by the peak") << -26.0 << -18.0 << -4.0 << 1; // floor(1.99)
    // A boost needs room below the true peak; with the peak at -0.2 there is none, so the answer
    // is 0 steps.
    QTest::newRow("no room, no cut") << -26.0 << -18.0 << -0.2 << 0;
    // -18.3 is 0.3 dB under the target, which is less than half a step, so no change is made.
    QTest::newRow("on target") << -18.3 << -18.0 << -3.0 << 0;
    // With no loudness and no peak to work from, the rule gives 0 steps.
    QTest::newRow("silence") << -HUGE_VAL << -18.0 << -HUGE_VAL << 0;
}

void TestMp3Gain::levelRule() {
    QFETCH(double, integrated);
    QFETCH(double, target);
    QFETCH(double, truePeak);
    QFETCH(int, steps);
    // levelSteps takes the measured loudness, the target and the true peak. The rows show that
    // cuts follow the target alone, while boosts are held by the room left under the peak.
    QCOMPARE(levelSteps(integrated, target, truePeak), steps);
}

QTEST_GUILESS_MAIN(TestMp3Gain)
#include "tst_mp3_gain.moc"
