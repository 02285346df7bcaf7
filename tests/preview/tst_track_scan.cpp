// Track lengths and envelopes: files made by sox and lame against lame's own full decode, files
// that are no MP3, the cache in memory and the scanner that runs off the window's thread.
#include "preview/media_error.h"
#include "preview/track_scan.h"
#include "preview/track_scanner.h"
#include "tests/preview/fake_output.h"
#include "tests/preview/scan_fixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace media;
using namespace scanfixtures;

class TestTrackScan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lengths_data();
    void lengths();
    void envelopeFollowsTheSound();
    void cancelFlag();

    void cacheAnswersUntilTheFileChanges();
    void scannerAvoidsDuplicateScans();
    void scannerCoversALibrary();
    void scannerCancel();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // A copy of a made file under a new name.
    QString copyOf(const QString& name, const QString& copy) const {
        QFile::remove(path(copy));
        return QFile::copy(path(name), path(copy)) ? path(copy) : QString();
    }

    QTemporaryDir m_dir;
    bool m_tools = false;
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
    if (haveTools({QStringLiteral("convert")}) &&
        run(dir, QStringLiteral("convert"),
            {QStringLiteral("-size"), QStringLiteral("96x96"), QStringLiteral("xc:"),
             QStringLiteral("+noise"), QStringLiteral("Random"), QStringLiteral("pic.jpg")}))
        QVERIFY(lame(dir, {QStringLiteral("--ti"), QStringLiteral("pic.jpg"), QStringLiteral("half.wav"),
                           QStringLiteral("picture.mp3")}));

    QFile vbr(path(QStringLiteral("vbr.mp3")));
    QVERIFY(vbr.open(QIODevice::ReadOnly));
    QFile truncated(path(QStringLiteral("truncated.mp3")));
    QVERIFY(truncated.open(QIODevice::WriteOnly));
    truncated.write(vbr.read(vbr.size() / 2)); // as head -c would
    QFile text(path(QStringLiteral("text.mp3")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("Setlist for Friday\nAct one: thunder\n");
    QVERIFY(QFile::copy(path(QStringLiteral("half.wav")), path(QStringLiteral("wave.mp3"))));
}

void TestTrackScan::lengths_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<int>("frameSamples");
    QTest::newRow("CBR 192 kbit/s") << "cbr.mp3" << 0 << false << 1152;
    QTest::newRow("VBR with Xing header") << "vbr.mp3" << 0 << false << 1152;
    QTest::newRow("VBR without header") << "vbr-bare.mp3" << 0 << false << 1152;
    QTest::newRow("ID3v2 picture") << "picture.mp3" << 0 << false << 1152;
    QTest::newRow("MPEG-2 mono 22 kHz") << "low.mp3" << 0 << false << 576;
    QTest::newRow("truncated") << "truncated.mp3" << 0 << true << 1152;
    QTest::newRow("text renamed") << "text.mp3" << int(NotMpegAudio) << false << 0;
    QTest::newRow("WAV renamed") << "wave.mp3" << int(NotMpegAudio) << false << 0;
    QTest::newRow("layer II") << "layer2" << int(NotLayer3) << false << 0;
    QTest::newRow("missing") << "missing.mp3" << int(FileNotFound) << false << 0;
}

void TestTrackScan::lengths() {
    QFETCH(QString, name);
    QFETCH(int, error);
    QFETCH(bool, truncated);
    QFETCH(int, frameSamples);
    QString file = path(name);
    if (name == QLatin1String("layer2"))
        file = fixture("layer2.mp3");
    else if (name != QLatin1String("missing.mp3") && !QFile::exists(file))
        QSKIP("sox, lame or convert is missing: the file could not be made");

    const qint64 reference = error == NoError ? decodedSamples(m_dir.path(), name) : 0;
    QVERIFY(reference >= 0);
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
        QVERIFY2(qAbs(scan.samples - reference) <= frameSamples,
                 qPrintable(QStringLiteral("%1 samples, full decode %2").arg(scan.samples).arg(reference)));
        QCOMPARE(scan.envelope.isEmpty(), mode == ScanMode::LengthOnly);
    }
    if (error == NoError) // both ways count the same frames
        QCOMPARE(scanTrack(file, ScanMode::LengthOnly).samples,
                 scanTrack(file, ScanMode::WithEnvelope).samples);
}

void TestTrackScan::envelopeFollowsTheSound() {
    if (!m_tools)
        QSKIP("sox or lame is missing");
    const TrackScan scan = scanTrack(path(QStringLiteral("cbr.mp3")), ScanMode::WithEnvelope);
    QVERIFY(scan.ok());
    QCOMPARE(scan.durationMs(), 4000);
    QVERIFY2(qAbs(scan.envelope.size() - 4 * EnvelopeRate) <= 1,
             qPrintable(QString::number(scan.envelope.size())));
    // Tone at half scale for two seconds, then silence (a bin's width of slack at the edges).
    for (int i = 2; i < 2 * EnvelopeRate - 2; ++i)
        QVERIFY2(scan.envelope[i] > 110 && scan.envelope[i] < 145, qPrintable(QString::number(i)));
    for (int i = 2 * EnvelopeRate + 5; i < scan.envelope.size(); ++i)
        QVERIFY2(scan.envelope[i] <= 2, qPrintable(QString::number(i)));
}

void TestTrackScan::cancelFlag() {
    if (!m_tools)
        QSKIP("sox or lame is missing");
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
    scanner.request(file);
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toString(), file);
    const TrackScan first = spy[0][1].value<TrackScan>();
    QVERIFY(first.ok());
    QVERIFY(!first.envelope.isEmpty());
    QCOMPARE(scanner.lookup(file)->samples, first.samples);
    QVERIFY(scanner.lookup(file, ScanMode::WithEnvelope));

    scanner.request(file); // answered from the cache, still through the signal
    QCOMPARE(spy.count(), 1);
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy[1][1].value<TrackScan>().envelope, first.envelope);
    QCOMPARE(scanner.scansStarted(), 1);

    // Same size, another modification time.
    QFile touched(file);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    QVERIFY(
        touched.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    touched.close();
    QVERIFY(!scanner.lookup(file));
    scanner.request(file);
    QTRY_COMPARE(spy.count(), 3);
    QCOMPARE(scanner.scansStarted(), 2);

    // Another size: now a shorter file.
    QVERIFY(QFile::remove(file));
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

void TestTrackScan::scannerAvoidsDuplicateScans() {
    if (!m_tools)
        QSKIP("sox or lame is missing");
    const QString file = copyOf(QStringLiteral("vbr.mp3"), QStringLiteral("twice.mp3"));
    TrackScanner scanner;
    QSignalSpy spy(&scanner, &TrackScanner::scanned);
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
    QCOMPARE(scanner.lookup(path(QStringLiteral("missing.mp3"))), std::nullopt);
    QCOMPARE(scanner.cache().size(), files.size() - 1);
}

void TestTrackScan::scannerCancel() {
    if (!m_tools)
        QSKIP("sox or lame is missing");
    QFile one(path(QStringLiteral("cbr.mp3")));
    QVERIFY(one.open(QIODevice::ReadOnly));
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
    doomed.reset();
}

QTEST_GUILESS_MAIN(TestTrackScan)
#include "tst_track_scan.moc"
