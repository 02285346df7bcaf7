// Desktop integration: the menu entry, the icon, and what `cmake --install` places.
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Root of the source tree, taken from the VELTRIO_SOURCE_DIR compile definition; the entry and
// icon tests read the checked-in files from here, not from the build tree.
const QString kSource = QStringLiteral(VELTRIO_SOURCE_DIR);

// The [Desktop Entry] group as key/value pairs, read as desktop files are: UTF-8, no quoting.
QHash<QString, QString> desktopEntry(const QString& path) {
    QHash<QString, QString> keys;
    // A file that cannot be opened yields an empty hash, so every lookup returns an empty string
    // and the comparison against the expected value fails.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inGroup = false;
    while (!f.atEnd()) {
        // The trim drops the newline readLine keeps and any outer spaces; the key is then the text
        // before the first '=' and the value everything after it, so a value may hold '=' while
        // spaces beside the '=' stay in key and value.
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        // Every group header resets inGroup, and only the exact "[Desktop Entry]" header sets it,
        // so keys from any other group are never collected.
        if (line.startsWith(u'['))
            inGroup = line == u"[Desktop Entry]";
        else if (inGroup && line.contains(u'=') && !line.startsWith(u'#'))
            keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return keys;
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    // One row per key with its exact expected value; a key absent from the file reads as an empty
    // string and fails its row.
    void desktopEntryKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("Type") << u"Type"_s << u"Application"_s;
        QTest::newRow("Name") << u"Name"_s << u"Veltrio Playlist Setup"_s;
        QTest::newRow("Exec") << u"Exec"_s << u"veltrio-setup"_s;
        QTest::newRow("Icon") << u"Icon"_s << u"veltrio-setup"_s;
        QTest::newRow("Categories") << u"Categories"_s << u"AudioVideo;Audio;Utility;"_s;
        QTest::newRow("Terminal") << u"Terminal"_s << u"false"_s;
    }
    void desktopEntryKeys() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // The file is parsed again for each row, so each row stands alone.
        const auto keys = desktopEntry(kSource + u"/desktop/veltrio-setup.desktop"_s);
        QCOMPARE(keys.value(key), value);
    }

    void iconRendersAtMenuSizes() {
        QSvgRenderer svg(kSource + u"/desktop/veltrio-setup.svg"_s);
        QVERIFY(svg.isValid());
        // 128x128 is the size the SVG declares; the loop below renders it smaller and larger than
        // that.
        QCOMPARE(svg.defaultSize(), QSize(128, 128));
        // render() with no target rectangle fills the whole image, so the icon is scaled to 16, 48
        // and 256 pixels in turn.
        for (int size : {16, 48, 256}) {
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            svg.render(&p);
            // Painting must end before pixels are read, or the image may not yet hold the drawing.
            p.end();
            // Opaque in the middle, transparent in the rounded-off corner.
            QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        }
    }

    // Runs cmake --install on the build tree into a temporary prefix, so nothing outside that
    // folder is written and it is removed afterwards.
    void installPlacesProgramEntryAndIcon() {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        QProcess install;
        // Merged channels let the failure message below show cmake's normal and error output
        // together.
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(VELTRIO_CMAKE),
                      {u"--install"_s, QStringLiteral(VELTRIO_BINARY_DIR), u"--prefix"_s, prefix.path()});
        // Allows the install up to two minutes before the test fails.
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());

        const QFileInfo program(prefix.filePath(u"bin/veltrio-setup"_s));
        QVERIFY(program.isFile());
        QVERIFY(program.isExecutable());
        // The installed entry is read with the same parser as the source one, and its Exec must
        // still name the bare program, which is installed under bin of the prefix.
        QCOMPARE(
            desktopEntry(prefix.filePath(u"share/applications/veltrio-setup.desktop"_s)).value(u"Exec"_s),
            u"veltrio-setup"_s);
        // Parsing the installed file shows it is a working SVG and not just a file at that path
        // under hicolor/scalable/apps.
        QVERIFY(QSvgRenderer(prefix.filePath(u"share/icons/hicolor/scalable/apps/veltrio-setup.svg"_s))
                    .isValid());
    }
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
