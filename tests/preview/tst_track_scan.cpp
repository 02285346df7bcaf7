// Track lengths and envelopes: files made by sox, lame, twolame and ffmpeg against a full decode
// (lame's or ffmpeg's), files that are no MP3 or lost their end, the preview's answer on each, the
// cache in memory and the scanner that runs off the window's thread.
#include "preview/media_error.h"
#include "preview/mp3_decoder.h"
#include "preview/track_scan.h"
#include "preview/track_scan_cache.h"
#include "preview/track_scanner.h"
#include "tests/preview/fake_output.h"
#include "tests/preview/scan_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace media;
using namespace scanfixtures;
using namespace Qt::StringLiterals;

class TestTrackScan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lengths_data();
    void lengths();
    void previewAgrees_data() { lengths_data(); }
    void previewAgrees();
    void envelopeFollowsTheSound();
    void cancelFlag();

    void cacheAnswersUntilTheFileChanges();
    void cacheKeys_data();
    void cacheKeys();
    void stampsOfWhatIsNoFile();
    void scannerAvoidsDuplicateScans();
    void scannerCoversALibrary();
    void scannerCancel();

private:
    // Every made file lives in the temporary directory, which is removed along with the test
    // object.
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // A copy of a made file under a new name.
    QString copyOf(const QString& name, const QString& copy) const {
        // QFile::copy does not overwrite, so an older copy is removed first; an empty string comes
        // back when the copy fails.
        QFile::remove(path(copy));
        return QFile::copy(path(name), path(copy)) ? path(copy) : QString();
    }

    // Gives empty bytes when the file cannot be read, so a file built from a missing source holds
    // only what is joined to it.
    QByteArray bytesOf(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // False on a short write as well as on a failed open.
    bool write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    void makeOtherFiles();

    QTemporaryDir m_dir;
    // Set when sox, soxi and lame are found; tests that need the made files skip without them.
    bool m_tools = false;
    // Set when ffmpeg and twolame are also found; the files those two tools make exist only then.
    bool m_otherTools = false;
};

void TestTrackScan::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_tools = haveTools({QStringLiteral("sox"), QStringLiteral("soxi"), QStringLiteral("lame")});
    if (!m_tools)
        return;
    const QString dir = m_dir.path();
    // Two seconds of tone, two of silence.
    QVERIFY(makeToneWav(dir, QStringLiteral("half.wav"), 2, 2));
    QVERIFY(makeToneWav(dir, QStringLiteral("low.wav"), 2, 1, 22050, 1));
    QVERIFY(lame(dir, {QStringLiteral("-b"), QStringLiteral("192"), QStringLiteral("half.wav"),
                       QStringLiteral("cbr.mp3")}));
    QVERIFY(lame(dir, {QStringLiteral("-V2"), QStringLiteral("half.wav"), QStringLiteral("vbr.mp3")}));
    QVERIFY(lame(dir, {QStringLiteral("-V2"), QStringLiteral("-t"), QStringLiteral("half.wav"),
                       QStringLiteral("vbr-bare.mp3")}));
    QVERIFY(lame(dir, {QStringLiteral("-b"), QStringLiteral("64"), QStringLiteral("low.wav"),
                       QStringLiteral("low.mp3")}));
    // picture.mp3 is made only when convert can draw a noisy image for lame to embed; without
    // convert, that row skips.
    if (haveTools({QStringLiteral("convert")}) &&
        run(dir, QStringLiteral("convert"),
            {QStringLiteral("-size"), QStringLiteral("96x96"), QStringLiteral("xc:"),
             QStringLiteral("+noise"), QStringLiteral("Random"), QStringLiteral("pic.jpg")}))
        QVERIFY(lame(dir, {QStringLiteral("--ti"), QStringLiteral("pic.jpg"), QStringLiteral("half.wav"),
                           QStringLiteral("picture.mp3")}));

    // truncated.mp3 is the first half of the VBR file's bytes, so its Xing header promises more
    // frames than remain.
    QFile vbr(path(QStringLiteral("vbr.mp3")));
    QVERIFY(vbr.open(QIODevice::ReadOnly));
    QFile truncated(path(QStringLiteral("truncated.mp3")));
    QVERIFY(truncated.open(QIODevice::WriteOnly));
    truncated.write(vbr.read(vbr.size() / 2)); // as head -c would
    // Plain text and a WAV copied to a .mp3 name must both be refused with NotMpegAudio.
    QFile text(path(QStringLiteral("text.mp3")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("Setlist for Friday\nAct one: thunder\n");
    QVERIFY(QFile::copy(path(QStringLiteral("half.wav")), path(QStringLiteral("wave.mp3"))));
    // The damaged and foreign files need only lame and sox; the ffmpeg and twolame files are made
    // inside it, after a further check.
    makeOtherFiles();
}

// A stretch of bytes of no known kind: no 0xFF, so no frame header starts in it.
QByteArray junk(int size, quint8 fill = 0) {
    QByteArray bytes(size, '\0');
    // An xorshift generator with shifts 13, 17 and 5, always from the same seed, so the bytes are
    // the same on every run. x % 255 lies in 0..254, so no byte is 0xFF. A nonzero fill puts that
    // byte everywhere instead.
    quint32 x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(fill ? fill : quint8(x % 255));
    }
    return bytes;
}

// A tag of its own before the audio (syncsafe size 0x01 0x48: 200 bytes).
const QByteArray kId3Tag = QByteArray("ID3\x03\x00\x00\x00\x00\x01\x48", 10) + QByteArray(200, '\0');

// Damaged and joined MP3 files, and files of other kinds named .mp3.
void TestTrackScan::makeOtherFiles() {
    const QString dir = m_dir.path();
    // -p makes lame add a CRC to each frame; the CRC rows compare this file against mpg123's
    // decode.
    QVERIFY(lame(dir, {QStringLiteral("-p"), QStringLiteral("-b"), QStringLiteral("128"),
                       QStringLiteral("half.wav"), QStringLiteral("crc.mp3")}));
    QVERIFY(
        lame(dir, {QStringLiteral("-V2"), QStringLiteral("--id3v2-only"), QStringLiteral("--tt"),
                   QStringLiteral("Overture"), QStringLiteral("half.wav"), QStringLiteral("tagged.mp3")}));
    // kId3Tag goes in front of lame's own ID3v2 tag, so the audio starts only after two tags in a
    // row.
    QVERIFY(write(QStringLiteral("two-tags.mp3"), kId3Tag + bytesOf(QStringLiteral("tagged.mp3"))));
    // 1500 junk bytes come before the VBR file, and the scan must search past them for the first
    // frame.
    QVERIFY(write(QStringLiteral("junk.mp3"), junk(1500) + bytesOf(QStringLiteral("vbr.mp3"))));
    // Each of these files is also cut to its first half.
    for (const QString& name : {QStringLiteral("crc"), QStringLiteral("two-tags"), QStringLiteral("junk")}) {
        const QByteArray whole = bytesOf(name + QStringLiteral(".mp3"));
        QVERIFY(write(name + QStringLiteral("-truncated.mp3"), whole.first(whole.size() / 2)));
    }
    // CBR 192 kbit/s at 44.1 kHz: frames of 626 bytes, 627 with padding; the last one cut off.
    QByteArray cbr = bytesOf(QStringLiteral("cbr.mp3"));
    // Searches backward from one padded frame before the end for a 0xFF whose frame ends exactly
    // at the file's end. That frame is 626 bytes plus the padding bit, which is bit 1 of the
    // header's third byte. When a file of N bytes ends in a padded frame, the search stops at once
    // at N - 627, and cutting there drops just that frame.
    qsizetype last = cbr.size() - 627;
    while (last > 0 &&
           !(quint8(cbr[last]) == 0xFF && last + 626 + ((quint8(cbr[last + 2]) >> 1) & 1) == cbr.size()))
        --last;
    // last reaching 0 means no start of a final frame was found.
    QVERIFY(last > 0);
    QVERIFY(write(QStringLiteral("last-frame-missing.mp3"), cbr.first(last)));
    // Parts at 44.1 kHz stereo and 22.05 kHz mono, joined both ways.
    QVERIFY(write(QStringLiteral("joined.mp3"), cbr + bytesOf(QStringLiteral("low.mp3"))));
    QVERIFY(write(QStringLiteral("joined-back.mp3"), bytesOf(QStringLiteral("low.mp3")) + cbr));
    // A free-format Layer III header after unknown bytes, as one turns up by chance in AAC data.
    QVERIFY(write(QStringLiteral("free-format-in-junk.mp3"),
                  junk(4000) + QByteArray("\xFF\xFB\x00\x44", 4) + junk(3000) +
                      QByteArray("\xFF\xFB\x00\x44", 4) + junk(3000)));
    // Quiet raw PCM: full of 0xFFFF words, which read as Layer I headers.
    QVERIFY(run(dir, QStringLiteral("sox"),
                {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"), QStringLiteral("-c"),
                 QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                 QStringLiteral("signed"), QStringLiteral("-t"), QStringLiteral("raw"),
                 QStringLiteral("pcm.mp3"), QStringLiteral("synth"), QStringLiteral("1"),
                 QStringLiteral("whitenoise"), QStringLiteral("vol"), QStringLiteral("0.001")}));

    m_otherTools = haveTools({QStringLiteral("ffmpeg"), QStringLiteral("twolame")});
    if (!m_otherTools)
        return;
    QVERIFY(run(dir, QStringLiteral("twolame"),
                {QStringLiteral("--quiet"), QStringLiteral("half.wav"), QStringLiteral("twolame.mp3")}));
    // One second of a 440 Hz sine from ffmpeg's lavfi source feeds every AAC, FLAC and Vorbis
    // file.
    const QStringList tone = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=f=440:d=1")};
    QVERIFY(
        ffmpeg(dir, tone + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"),
                                       QStringLiteral("adts"), QStringLiteral("adts.mp3")}));
    // ADTS behind an ID3v2 tag: skipping the tag must not let the AAC frames pass as MPEG.
    QVERIFY(write(QStringLiteral("adts-tagged.mp3"), kId3Tag + bytesOf(QStringLiteral("adts.mp3"))));
    QVERIFY(
        ffmpeg(dir, tone + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"),
                                       QStringLiteral("mp4"), QStringLiteral("m4a.mp3")}));
    // The lame-made CBR stream is copied unchanged into an MP4 container, and the row still
    // expects NotMpegAudio.
    QVERIFY(ffmpeg(dir, {QStringLiteral("-i"), QStringLiteral("cbr.mp3"), QStringLiteral("-c:a"),
                         QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("mp4"),
                         QStringLiteral("mp4-with-mp3.mp3")}));
    QVERIFY(
        ffmpeg(dir, tone + QStringList{QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-f"),
                                       QStringLiteral("flac"), QStringLiteral("flac.mp3")}));
    QVERIFY(ffmpeg(dir, tone + QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis"),
                                           QStringLiteral("-f"), QStringLiteral("ogg"),
                                           QStringLiteral("ogg.mp3")}));
    // The MP3 at the end of an M4A file's data, where a search for frames would find it.
    QVERIFY(write(QStringLiteral("m4a-then-mp3.mp3"), bytesOf(QStringLiteral("m4a.mp3")) + cbr));
}

// reference: 0 for lame's decode, -1 for mpg123's, else ffmpeg's at that rate (ffmpeg does not
// take the encoder's delay off after junk).
void TestTrackScan::lengths_data() {
    // error is a media error code, with 0 for none. truncated is what the scan must report.
    // frameSamples is the allowed gap from the full decode, one frame's samples: 1152 for MPEG-1
    // and 576 for MPEG-2 Layer III.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<int>("frameSamples");
    QTest::addColumn<int>("reference");
    QTest::newRow("CBR 192 kbit/s") << "cbr.mp3" << 0 << false << 1152 << 0;
    QTest::newRow("VBR with Xing header") << "vbr.mp3" << 0 << false << 1152 << 0;
    QTest::newRow("VBR without header") << "vbr-bare.mp3" << 0 << false << 1152 << 0;
    QTest::newRow("ID3v2 picture") << "picture.mp3" << 0 << false << 1152 << 0;
    QTest::newRow("MPEG-2 mono 22 kHz") << "low.mp3" << 0 << false << 576 << 0;
    QTest::newRow("truncated") << "truncated.mp3" << 0 << true << 1152 << 0;
    QTest::newRow("CRC") << "crc.mp3" << 0 << false << 1152 << -1;
    QTest::newRow("CRC, truncated") << "crc-truncated.mp3" << 0 << true << 1152 << -1;
    QTest::newRow("two ID3v2 tags") << "two-tags.mp3" << 0 << false << 1152 << -1;
    QTest::newRow("two ID3v2 tags, truncated") << "two-tags-truncated.mp3" << 0 << true << 1152 << -1;
    QTest::newRow("junk first") << "junk.mp3" << 0 << false << 1152 << -1;
    QTest::newRow("junk first, truncated") << "junk-truncated.mp3" << 0 << true << 1152 << -1;
    QTest::newRow("last frame missing") << "last-frame-missing.mp3" << 0 << true << 1152 << -1;
    // Both joined rows allow 1152 samples, the frame size of the 44.1 kHz part.
    QTest::newRow("joined 44.1 + 22.05 kHz") << "joined.mp3" << 0 << false << 1152 << 44100;
    QTest::newRow("joined 22.05 + 44.1 kHz") << "joined-back.mp3" << 0 << false << 1152 << 22050;
    QTest::newRow("text renamed") << "text.mp3" << int(NotMpegAudio) << false << 0 << 0;
    QTest::newRow("WAV renamed") << "wave.mp3" << int(NotMpegAudio) << false << 0 << 0;
    QTest::newRow("raw PCM") << "pcm.mp3" << int(NotMpegAudio) << false << 0 << 0;
    QTest::newRow("free format after junk")
        << "free-format-in-junk.mp3" << int(NotMpegAudio) << false << 0 << 0;
    QTest::newRow("ADTS AAC") << "adts.mp3" << int(NotMpegAudio) << false << 0 << 0;
    QTest::newRow("ADTS AAC after a tag") << "adts-tagged.mp3" << int(NotMpegAudio) << false << 0 << 0;
    QTest::newRow("M4A") << "m4a.mp3" << int(NotMpegAudio) << false << 0 << 0;
    QTest::newRow("M4A, then MP3") << "m4a-then-mp3.mp3" << int(NotMpegAudio) << false << 0 << 0;
    QTest::newRow("MP4 holding MP3") << "mp4-with-mp3.mp3" << int(NotMpegAudio) << false << 0 << 0;
    QTest::newRow("FLAC") << "flac.mp3" << int(NotMpegAudio) << false << 0 << 0;
    QTest::newRow("Ogg Vorbis") << "ogg.mp3" << int(NotMpegAudio) << false << 0 << 0;
    // layer2 is not a made file; lengths() takes it from the shipped fixtures.
    QTest::newRow("layer II") << "layer2" << int(NotLayer3) << false << 0 << 0;
    QTest::newRow("layer II, twolame") << "twolame.mp3" << int(NotLayer3) << false << 0 << 0;
    // missing.mp3 is never made, so it is not skipped and must give FileNotFound.
    QTest::newRow("missing") << "missing.mp3" << int(FileNotFound) << false << 0 << 0;
}

void TestTrackScan::lengths() {
    QFETCH(QString, name);
    QFETCH(int, error);
    QFETCH(bool, truncated);
    QFETCH(int, frameSamples);
    QFETCH(int, reference);
    QString file = path(name);
    if (name == QLatin1String("layer2"))
        file = fixture("layer2.mp3");
    else if (name != QLatin1String("missing.mp3") && !QFile::exists(file))
        QSKIP("sox, lame, twolame, ffmpeg or convert is missing: the file could not be made");

    // The full decode to compare against: none for rows that must fail, ffmpeg at the reference
    // rate when reference is positive, mpg123 when it is negative, and lame when it is 0. A
    // negative count means that decoder failed.
    const qint64 decoded = error != NoError ? 0
                           : reference > 0  ? ffmpegSamples(m_dir.path(), name, reference)
                           : reference < 0  ? mpg123Samples(m_dir.path(), name)
                                            : decodedSamples(m_dir.path(), name);
    QVERIFY(decoded >= 0);
    // Both modes must agree on the error and the length; only WithEnvelope fills the envelope.
    for (const ScanMode mode : {ScanMode::LengthOnly, ScanMode::WithEnvelope}) {
        const TrackScan scan = scanTrack(file, mode);
        QCOMPARE(scan.error, error);
        QVERIFY(!scan.cancelled);
        if (error != NoError) {
            QCOMPARE(scan.reason, errorText(error));
            QCOMPARE(scan.samples, 0);
            continue;
        }
        QVERIFY(scan.ok());
        QVERIFY(scan.reason.isEmpty());
        QCOMPARE(scan.truncated, truncated);
        // The scan must land within one frame of the full decode: for cbr.mp3, 4 s at 44100 Hz is
        // 176400 samples, which passes against any decode from 175248 to 177552.
        QVERIFY2(qAbs(scan.samples - decoded) <= frameSamples,
                 qPrintable(QStringLiteral("%1 samples, full decode %2").arg(scan.samples).arg(decoded)));
        QCOMPARE(scan.envelope.isEmpty(), mode == ScanMode::LengthOnly);
    }
    if (error == NoError) // both ways count the same frames
        QCOMPARE(scanTrack(file, ScanMode::LengthOnly).samples,
                 scanTrack(file, ScanMode::WithEnvelope).samples);
}

// The preview refuses what the scan refuses, and a file whose end is missing.
void TestTrackScan::previewAgrees() {
    QFETCH(QString, name);
    QFETCH(int, error);
    QFETCH(bool, truncated);
    const QString file = name == QLatin1String("layer2") ? fixture("layer2.mp3") : path(name);
    if (name != QLatin1String("missing.mp3") && !QFile::exists(file))
        QSKIP("sox, lame, twolame, ffmpeg or convert is missing: the file could not be made");
    int opened = -1;
    const auto decoder = Mp3Decoder::open(QFile::encodeName(file), &opened);
    // A file cut short opens as Truncated with no decoder; every other row must match the scan's
    // error, and only 0 yields a decoder.
    QCOMPARE(opened, error == NoError && truncated ? int(Truncated) : error);
    QCOMPARE(bool(decoder), opened == NoError);
    if (!decoder)
        return;
    const TrackScan scan = scanTrack(file, ScanMode::LengthOnly);
    QCOMPARE(decoder->sampleRate(), scan.sampleRate);
    // The preview plays every part at the first part's rate, as long as the scan says.
    qint64 played = 0;
    QByteArray buffer(64 * 1024, '\0');
    while (!decoder->atEnd())
        played += decoder->read(buffer.data(), buffer.size()) / (2 * decoder->channelCount());
    // The division by 2 × channelCount turns each read's count into sample frames, taking it as
    // bytes of two-byte samples. Both the frames played and the decoder's own length must be
    // within one MPEG-1 frame of the scan.
    for (const qint64 length : {played, decoder->lengthInFrames()})
        QVERIFY2(qAbs(length - scan.samples) <= 1152,
                 qPrintable(QStringLiteral("%1 against %2").arg(length).arg(scan.samples)));
}

void TestTrackScan::envelopeFollowsTheSound() {
    if (!m_tools)
        QSKIP("sox or lame is missing");
    const TrackScan scan = scanTrack(path(QStringLiteral("cbr.mp3")), ScanMode::WithEnvelope);
    QVERIFY(scan.ok());
    // half.wav gives four seconds of audio, so durationMs is exactly 4000 and there are about 4 ×
    // EnvelopeRate bins.
    QCOMPARE(scan.durationMs(), 4000);
    QVERIFY2(qAbs(scan.envelope.size() - 4 * EnvelopeRate) <= 1,
             qPrintable(QString::number(scan.envelope.size())));
    // Tone at half scale for two seconds, then silence (a bin's width of slack at the edges).
    for (int i = 2; i < 2 * EnvelopeRate - 2; ++i)
        QVERIFY2(scan.envelope[i] > 110 && scan.envelope[i] < 145, qPrintable(QString::number(i)));
    // The five bins after the two-second mark are left unchecked; from there on the envelope must
    // stay near zero.
    for (int i = 2 * EnvelopeRate + 5; i < scan.envelope.size(); ++i)
        QVERIFY2(scan.envelope[i] <= 2, qPrintable(QString::number(i)));
}

void TestTrackScan::cancelFlag() {
    if (!m_tools)
        QSKIP("sox or lame is missing");
    // A flag that is already set stops the scan at once: it reports cancelled, with a reason, and
    // is not ok.
    std::atomic<bool> cancel(true);
    const TrackScan before = scanTrack(path(QStringLiteral("cbr.mp3")), ScanMode::WithEnvelope, &cancel);
    QVERIFY(before.cancelled);
    QVERIFY(!before.ok());
    QVERIFY(!before.reason.isEmpty());

    // A long file, cancelled while it is being decoded.
    QFile one(path(QStringLiteral("cbr.mp3")));
    QVERIFY(one.open(QIODevice::ReadOnly));
    QFile long_(path(QStringLiteral("long.mp3")));
    QVERIFY(long_.open(QIODevice::WriteOnly));
    QVERIFY(long_.write(one.readAll().repeated(100)) > 0); // 400 s
    long_.close();
    // The flag is cleared so the worker starts a real decode, then set right after the thread
    // starts. The 400 s file gives the scan time to see the flag midway, and a cancelled scan
    // leaves no envelope.
    cancel = false;
    TrackScan during;
    std::thread worker([&] { during = scanTrack(long_.fileName(), ScanMode::WithEnvelope, &cancel); });
    cancel = true;
    worker.join();
    QVERIFY(during.cancelled);
    QVERIFY(during.envelope.isEmpty());
}

void TestTrackScan::cacheAnswersUntilTheFileChanges() {
    if (!m_tools)
        QSKIP("sox or lame is missing");
    const QString file = copyOf(QStringLiteral("cbr.mp3"), QStringLiteral("cached.mp3"));
    TrackScanner scanner;
    QSignalSpy spy(&scanner, &TrackScanner::scanned);
    QVERIFY(!scanner.lookup(file));
    // A request with no mode asks for the envelope, so the first answer carries one.
    scanner.request(file);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toString(), file);
    const TrackScan first = spy[0][1].value<TrackScan>();
    QVERIFY(first.ok());
    QVERIFY(!first.envelope.isEmpty());
    QCOMPARE(scanner.lookup(file)->samples, first.samples);
    QVERIFY(scanner.lookup(file, ScanMode::WithEnvelope));

    scanner.request(file); // answered from the cache, still through the signal
    // The cached answer is not emitted inside request: the count is still 1 right after the call
    // and reaches 2 later, with no second scan started.
    QCOMPARE(spy.count(), 1);
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy[1][1].value<TrackScan>().envelope, first.envelope);
    QCOMPARE(scanner.scansStarted(), 1);

    // Same size, another modification time.
    QFile touched(file);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    // Setting the time an hour back changes the file's stamp, so the entry stops answering and the
    // next request scans again.
    QVERIFY(
        touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    touched.close();
    QVERIFY(!scanner.lookup(file));
    scanner.request(file);
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(scanner.scansStarted(), 2);

    // Another size: now a shorter file.
    QVERIFY(QFile::remove(file));
    // low.mp3 has a different size, so the stamp changes again; the new scan reports its 22050 Hz
    // rate.
    QVERIFY(QFile::copy(path(QStringLiteral("low.mp3")), file));
    QVERIFY(!scanner.lookup(file));
    scanner.request(file, ScanMode::LengthOnly);
    QTRY_COMPARE(spy.count(), 4);
    QCOMPARE(scanner.scansStarted(), 3);
    QCOMPARE(spy[3][1].value<TrackScan>().sampleRate, 22050);
    // A length-only scan does not answer for an envelope.
    QVERIFY(scanner.lookup(file, ScanMode::LengthOnly));
    QVERIFY(!scanner.lookup(file, ScanMode::WithEnvelope));
}

// One file is one cache entry however its path is spelled.
void TestTrackScan::cacheKeys_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    const QString here = QDir::currentPath();
    QTest::newRow("clean") << u"/media/SHOW/Rain.mp3"_s << u"/media/SHOW/Rain.mp3"_s;
    QTest::newRow("doubled slash") << u"/media//SHOW/Rain.mp3"_s << u"/media/SHOW/Rain.mp3"_s;
    QTest::newRow("dot") << u"/media/./SHOW/Rain.mp3"_s << u"/media/SHOW/Rain.mp3"_s;
    QTest::newRow("dot dot") << u"/media/OLD/../SHOW/Rain.mp3"_s << u"/media/SHOW/Rain.mp3"_s;
    QTest::newRow("trailing slash") << u"/media/SHOW/"_s << u"/media/SHOW/"_s; // as Qt keeps it
    QTest::newRow("dots in a name") << u"/media/SHOW/..Rain..mp3"_s << u"/media/SHOW/..Rain..mp3"_s;
    QTest::newRow("relative") << u"Rain.mp3"_s << here + u"/Rain.mp3"_s;
    QTest::newRow("relative dot dot") << u"../Rain.mp3"_s << QDir::cleanPath(here + u"/../Rain.mp3"_s);
}

void TestTrackScan::cacheKeys() {
    QFETCH(QString, path);
    QFETCH(QString, key);
    // keyOf cleans the path and makes it absolute against the current directory, so
    // /media/OLD/../SHOW/Rain.mp3 becomes /media/SHOW/Rain.mp3.
    QCOMPARE(TrackScanCache::keyOf(path), key);
}

void TestTrackScan::stampsOfWhatIsNoFile() {
    QTemporaryDir dir;
    // A directory, a missing file and an empty path all give an invalid stamp.
    QVERIFY(!TrackScanCache::stampOf(dir.path()).isValid());
    QVERIFY(!TrackScanCache::stampOf(dir.filePath(u"missing.mp3"_s)).isValid());
    QVERIFY(!TrackScanCache::stampOf(QString()).isValid());
    QFile file(dir.filePath(u"Rain.mp3"_s));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("abc") == 3);
    file.close();
    const FileStamp stamp = TrackScanCache::stampOf(file.fileName());
    // The stamp holds the byte size and the modification time.
    QCOMPARE(stamp.size, 3);
    QCOMPARE(stamp.modified, QFileInfo(file).lastModified()); // the same moment as Qt reads it
}

void TestTrackScan::scannerAvoidsDuplicateScans() {
    if (!m_tools)
        QSKIP("sox or lame is missing");
    const QString file = copyOf(QStringLiteral("vbr.mp3"), QStringLiteral("twice.mp3"));
    TrackScanner scanner;
    QSignalSpy spy(&scanner, &TrackScanner::scanned);
    // Two length-only requests and one envelope request for the same file fold into one answer
    // that carries the envelope. At most two scans start: the length-only scan may already be
    // running when the envelope request comes in.
    scanner.request(file, ScanMode::LengthOnly);
    scanner.request(file, ScanMode::LengthOnly);
    scanner.request(file); // the envelope too: the file is scanned once more, once
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(scanner.pendingCount(), 0);
    QVERIFY(!spy[0][1].value<TrackScan>().envelope.isEmpty());
    QVERIFY(scanner.scansStarted() <= 2);
    QTest::qWait(50); // nothing further arrives
    QCOMPARE(spy.count(), 1);

    // Unreadable files are answered once too, with their reason.
    const QString text = path(QStringLiteral("text.mp3"));
    // Two requests for a refused file still give one signal, carrying NotMpegAudio and its text.
    scanner.request(text);
    scanner.request(text);
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy[1][1].value<TrackScan>().error, int(NotMpegAudio));
    QCOMPARE(spy[1][1].value<TrackScan>().reason, errorText(NotMpegAudio));
}

void TestTrackScan::scannerCoversALibrary() {
    if (!m_tools)
        QSKIP("sox or lame is missing");
    QStringList files;
    // Forty copies, vbr.mp3 at odd indexes and low.mp3 at even ones, plus one missing file: 41
    // requests, each answered and scanned exactly once.
    for (int i = 0; i < 40; ++i)
        files << copyOf(i % 2 ? QStringLiteral("vbr.mp3") : QStringLiteral("low.mp3"),
                        QStringLiteral("library %1.mp3").arg(i));
    files << path(QStringLiteral("missing.mp3"));
    TrackScanner scanner;
    QSignalSpy spy(&scanner, &TrackScanner::scanned);
    for (const QString& file : std::as_const(files))
        scanner.request(file);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), files.size(), 60'000);
    QCOMPARE(scanner.scansStarted(), files.size());
    QSet<QString> answered;
    for (const QList<QVariant>& signal : std::as_const(spy)) {
        const QString file = signal[0].toString();
        const TrackScan scan = signal[1].value<TrackScan>();
        answered.insert(file);
        QCOMPARE(scan.ok(), !file.endsWith(QLatin1String("missing.mp3")));
    }
    QCOMPARE(answered.size(), files.size());
    // A failed scan is answered but not cached, so the cache holds only the 40 readable copies.
    QCOMPARE(scanner.lookup(path(QStringLiteral("missing.mp3"))), std::nullopt);
    QCOMPARE(scanner.cache().size(), files.size() - 1);
}

void TestTrackScan::scannerCancel() {
    if (!m_tools)
        QSKIP("sox or lame is missing");
    QFile one(path(QStringLiteral("cbr.mp3")));
    QVERIFY(one.open(QIODevice::ReadOnly));
    // Each file is cbr.mp3 repeated 100 times, about 400 s, long enough to be caught mid-scan.
    const QByteArray bytes = one.readAll().repeated(100);
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        QFile f(path(QStringLiteral("long %1.mp3").arg(i)));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        files << f.fileName();
    }
    TrackScanner scanner;
    QSignalSpy spy(&scanner, &TrackScanner::scanned);
    for (const QString& file : std::as_const(files))
        scanner.request(file);
    // cancelAll comes right after the requests, yet each of the four files still gets one signal,
    // and every one is marked cancelled.
    scanner.cancelAll();
    QTRY_COMPARE(spy.count(), files.size());
    for (const QList<QVariant>& signal : std::as_const(spy))
        QVERIFY(signal[1].value<TrackScan>().cancelled);
    QVERIFY(!scanner.lookup(files[0])); // nothing cancelled is cached

    // Asked for again, the file is scanned anew.
    scanner.request(files[0], ScanMode::LengthOnly);
    QTRY_COMPARE(spy.count(), files.size() + 1);
    QVERIFY(spy.last()[1].value<TrackScan>().ok());
    // A scanner going away stops its scans rather than waiting for them to finish.
    auto doomed = std::make_unique<TrackScanner>();
    for (const QString& file : std::as_const(files))
        doomed->request(file);
    // Destroying the scanner with four long scans queued must return without running them to their
    // end.
    doomed.reset();

    // Before an eject: once cancelAllAndWait returns, no scan holds any of the files open.
    TrackScanner ejecting;
    for (const QString& file : std::as_const(files))
        ejecting.request(file);
    ejecting.cancelAllAndWait();
    // Each entry under /proc/self/fd on Linux is a link to something this process holds open; none
    // may point at a scanned file.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
        QVERIFY2(!files.contains(QFileInfo(fds.filePath(fd)).symLinkTarget()), qPrintable(fd));
}

QTEST_GUILESS_MAIN(TestTrackScan)
#include "tst_track_scan.moc"
