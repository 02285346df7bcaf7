// The picture generator, run as a program into a temporary folder.
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Runs the generator program found at VELTRIO_HELPGEN as a separate process and inspects what it
// writes.
class TestHelpGen : public QObject {
    Q_OBJECT
private slots:
    void writesTheThreePictures() {
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const QString dir = out.filePath(u"pictures"_s); // created by the generator
        QProcess gen;
        gen.start(QStringLiteral(VELTRIO_HELPGEN), {dir});
        // Allows up to two minutes; a non-zero exit or a crash fails with the generator's error
        // output.
        QVERIFY2(gen.waitForFinished(120000), "generator did not finish");
        QVERIFY2(gen.exitStatus() == QProcess::NormalExit && gen.exitCode() == 0,
                 gen.readAllStandardError().constData());

        // Each file name with the size it must have; the help windows expect the same sizes of
        // their pictures.
        const QList<std::pair<QString, QSize>> expected = {{u"playlist-setup.jpg"_s, {864, 615}},
                                                           {u"player-operation.jpg"_s, {1008, 720}},
                                                           {u"advanced-options.jpg"_s, {864, 615}},
                                                           {u"rehearsal.jpg"_s, {720, 560}}};
        for (const auto& [name, size] : expected) {
            QImageReader reader(dir + u'/' + name);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(name + u": "_s + reader.errorString()));
            QCOMPARE(image.size(), size);
            // Not a blank page: the picture carries drawings and text.
            QVERIFY(image.pixel(image.width() / 2, 25) != qRgb(255, 255, 255));
        }
    }

    // With --windows the generator writes PNG shots of three program windows; they are only
    // checked to exist and exceed 200x150, not for an exact size.
    void windowShotsMode() {
        QTemporaryDir out;
        QVERIFY(out.isValid());
        QProcess gen;
        gen.start(QStringLiteral(VELTRIO_HELPGEN), {u"--windows"_s, out.path()});
        QVERIFY(gen.waitForFinished(120000));
        QCOMPARE(gen.exitCode(), 0);
        for (const QString& name :
             {u"main-window.png"_s, u"advanced-window.png"_s, u"rehearse-window.png"_s}) {
            const QImage image(out.filePath(name));
            QVERIFY2(!image.isNull(), qPrintable(name));
            QVERIFY(image.width() > 200 && image.height() > 150);
        }
    }

    void refusesAnUnwritableFolder() {
        QTemporaryDir out;
        QVERIFY(out.isValid());
        // A plain file here means blocker/sub can never be made as a folder, so the generator has
        // to fail.
        const QString blocker = out.filePath(u"file"_s);
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QProcess gen;
        gen.start(QStringLiteral(VELTRIO_HELPGEN), {blocker + u"/sub"_s});
        QVERIFY(gen.waitForFinished(120000));
        QVERIFY(gen.exitCode() != 0);
        // The failure must be explained on standard error, not only in the exit code.
        QVERIFY(!gen.readAllStandardError().isEmpty());
    }

    void usageWithoutArguments() {
        QProcess gen;
        gen.start(QStringLiteral(VELTRIO_HELPGEN), {});
        QVERIFY(gen.waitForFinished(120000));
        // Started with no arguments, the generator exits with code 2.
        QCOMPARE(gen.exitCode(), 2);
    }
};

// The test itself needs no GUI; the generator does its drawing in its own process.
QTEST_GUILESS_MAIN(TestHelpGen)
#include "tst_helpgen.moc"
