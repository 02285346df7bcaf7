// PlayMP3 and StopMP3, alone and behind the main window's Preview, Stop Music and unload.
#include "editor/frmMain.h"
#include "editor/preview_sound.h"
#include "preview/MP3Player.h"
#include "preview/media_commands.h"
#include "preview/player.h"
#include "tests/preview/fake_output.h"
#include "ui/program.h"
#include "ui/widget_kit.h"

#include <QComboBox>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "tests/support/main_window_driver.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/no_volumes.h"
#include "tests/support/temp_card.h"

using namespace Qt::StringLiterals;
using ui::programTitle;

namespace {

// The plain box text for a file that cannot be found; the direct PlayMP3 tests and the main window
// preview tests compare against the same text.
const QString kInputError = u"Error with input file"_s;

// The layer the test installed for itself.
media::CommandLayer& layer() {
    // Dereferences without a check, so it may only be called while a layer is installed, either by
    // init or by a window that brings its own; cleanup checks for one before calling this.
    return *media::installedCommandLayer();
}
QString openFile() {
    // The layer keeps the path as bytes; decoding it with QFile::decodeName lets it compare equal
    // to the QString from the card's path().
    return QFile::decodeName(layer().openPath());
}

} // namespace

class TestMP3Player : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missingFileShowsPlainBox_data();
    void missingFileShowsPlainBox();
    void refusedFileShowsItsDescription_data();
    void refusedFileShowsItsDescription();
    void quoteInPathIsRefused();
    void pathTooLongForTheCommand();
    void playsAndStops();
    void stopWithNothingOpenIsSilent();

    void previewWithNothingSelectedKeepsPlaying();
    void previewOfMissingEntryStopsThePrevious();
    void previewSwitchesEntries();
    void doubleClickPlaysThatEntry();
    void stopMusicButton();
    void unloadStops();
    void unreadableCard();
    void windowWithoutSetUpPlaysThroughItsOwnPlayer();

private:
    std::unique_ptr<frmMain> makeWindow(const TempCard& card, const QStringList& entries);

    std::shared_ptr<FakeOutputLog> m_log;
    std::unique_ptr<TempCard> m_card;
    std::unique_ptr<media::CommandLayer> m_layer;
    std::unique_ptr<media::ScopedCommandLayer> m_installed;
};

// Each test gets a fresh log, so every created, started, stopped and destroyed count starts at
// zero.
void TestMP3Player::init() {
    m_log = std::make_shared<FakeOutputLog>();
    // Drops the previous scope before m_layer is replaced, so an installed scope never outlives
    // the layer it points at.
    m_installed.reset();
    // The fake output factory records each output's life in m_log and plays nothing.
    m_layer = std::make_unique<media::CommandLayer>(FakeOutput::factory(m_log));
    m_installed = std::make_unique<media::ScopedCommandLayer>(*m_layer);
    m_card = std::make_unique<TempCard>();
    QVERIFY(m_card->isValid());
    QVERIFY(m_card->write(u"Song.mp3"_s, fixtureBytes("tone.mp3")));
    QVERIFY(m_card->write(u"Other one.mp3"_s, fixtureBytes("short.mp3")));
}

// Stops first so every test ends with nothing open; the open check is skipped when no layer is
// installed, as after the window test, whose window took its layer away with it.
void TestMP3Player::cleanup() {
    MP3Player::StopMP3();
    if (media::installedCommandLayer())
        QVERIFY(!layer().isOpen());
    // The scope goes before its layer, the reverse of init's order.
    m_installed.reset();
    m_layer.reset();
    m_card.reset();
}

// Points the window's root at the card so each entry resolves to a file there; each entry is added
// with " V7" appended to its second argument.
std::unique_ptr<frmMain> TestMP3Player::makeWindow(const TempCard& card, const QStringList& entries) {
    auto w = std::make_unique<frmMain>(nullptr, noVolumes);
    w->show();
    setRootItem(*w, card.root());
    for (const QString& entry : entries) {
        addEntry(*w, entry, entry + u" V7"_s);
    }
    return w;
}

// Each row names something that is not a playable file: a name that does not exist, a directory, a
// dot file and an empty name. All of them expect the plain box with no icon.
void TestMP3Player::missingFileShowsPlainBox_data() {
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing") << u"Gone.mp3"_s;
    QTest::newRow("folder") << u"Folder.mp3"_s;
    QTest::newRow("hidden") << u".Hidden.mp3"_s;
    QTest::newRow("empty name") << QString();
}

void TestMP3Player::missingFileShowsPlainBox() {
    QFETCH(QString, relative);
    // Both are made in every row, so the folder and hidden rows find something on disk and the
    // other rows ignore them.
    QVERIFY(m_card->mkdir(u"Folder.mp3"_s));
    QVERIFY(m_card->write(u".Hidden.mp3"_s, fixtureBytes("tone.mp3")));
    ModalWatcher watcher;
    editor::PlayMP3(m_card->path(relative), nullptr);
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().title, programTitle());
    QCOMPARE(watcher.last().text, kInputError);
    QCOMPARE(watcher.last().icon, QMessageBox::NoIcon);
    QCOMPARE(watcher.last().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!layer().isOpen());
    // No output created shows that the file is turned away before the layer makes one.
    QCOMPARE(m_log->created, 0);
}

void TestMP3Player::refusedFileShowsItsDescription_data() {
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<int>("error");
    // Each fixture maps to the error code whose description must be the box text; the code travels
    // as an int through the test data.
    QTest::newRow("text") << u"text.mp3"_s << int(media::NotMpegAudio);
    QTest::newRow("wave") << u"wave.mp3"_s << int(media::NotMpegAudio);
    QTest::newRow("layer 2") << u"layer2.mp3"_s << int(media::NotLayer3);
    QTest::newRow("truncated") << u"truncated.mp3"_s << int(media::Truncated);
}

void TestMP3Player::refusedFileShowsItsDescription() {
    QFETCH(QString, fixtureName);
    QFETCH(int, error);
    // fixtureBytes takes a char pointer, hence the Latin-1 conversion of the row's name.
    QVERIFY(m_card->write(u"Bad file.mp3"_s, fixtureBytes(fixtureName.toLatin1().constData())));
    ModalWatcher watcher;
    editor::PlayMP3(m_card->path(u"Bad file.mp3"_s), nullptr);
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().title, programTitle());
    QCOMPARE(watcher.last().text, media::errorText(error));
    // Refused files get a Critical icon, unlike the NoIcon box for a missing file.
    QCOMPARE(watcher.last().icon, QMessageBox::Critical);
    QCOMPARE(watcher.last().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!layer().isOpen());
    QCOMPARE(m_log->starts, 0); // play is not sent
}

void TestMP3Player::quoteInPathIsRefused() {
    // Would read as: open "<root>a" type WaveAudio Alias Other ".mp3" ...
    const QString name = u"a\" type WaveAudio Alias Other \".mp3"_s;
    // The name holds double quotes, which PlayMP3 must refuse rather than place inside its open
    // command.
    QVERIFY(m_card->write(name, fixtureBytes("tone.mp3")));
    ModalWatcher watcher;
    editor::PlayMP3(m_card->path(name), nullptr);
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().icon, QMessageBox::Critical);
    QVERIFY(watcher.last().text.contains(u"double quote"_s));
    QVERIFY(!layer().isOpen());
}

void TestMP3Player::pathTooLongForTheCommand() {
    // Deep enough that the open command no longer fits in its 255 characters.
    QString relative;
    // Adds 41 characters per step until the path passes 240. For a 30-character root, six steps
    // (246 characters) end the loop, and with "Song.mp3" the relative part is 254 characters,
    // already past the command's limit.
    while (m_card->root().size() + relative.size() < 240)
        relative += QString(40, u'd') + u'/';
    relative += u"Song.mp3"_s;
    QVERIFY(m_card->write(relative, fixtureBytes("tone.mp3")));
    ModalWatcher watcher;
    editor::PlayMP3(m_card->path(relative), nullptr);
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().text, media::errorText(media::PathTooLong));
    QCOMPARE(watcher.last().icon, QMessageBox::Critical);
    QVERIFY(!layer().isOpen());
}

// A successful play shows no box and one start; StopMP3 then both stops and destroys the output,
// leaving nothing open.
void TestMP3Player::playsAndStops() {
    ModalWatcher watcher;
    editor::PlayMP3(m_card->path(u"Other one.mp3"_s), nullptr);
    QCOMPARE(watcher.count(), 0);
    QCOMPARE(openFile(), m_card->path(u"Other one.mp3"_s));
    QVERIFY(layer().isPlaying());
    QCOMPARE(m_log->starts, 1);
    MP3Player::StopMP3();
    QVERIFY(!layer().isOpen());
    QCOMPARE(m_log->stops, 1);
    QCOMPARE(m_log->destroyed, 1);
}

// Stopping twice with nothing open shows no box and never makes an output.
void TestMP3Player::stopWithNothingOpenIsSilent() {
    ModalWatcher watcher;
    MP3Player::StopMP3();
    MP3Player::StopMP3();
    QCOMPARE(watcher.count(), 0);
    QCOMPARE(m_log->created, 0);
}

// Preview with no selected row leaves the first file playing: no stop and no second start.
void TestMP3Player::previewWithNothingSelectedKeepsPlaying() {
    auto w = makeWindow(*m_card, {u"Song.mp3"_s, u"Other one.mp3"_s});
    ModalWatcher watcher;
    ui::selectRow(w->lstList, 0);
    w->cmdPreview->click();
    QCOMPARE(openFile(), m_card->path(u"Song.mp3"_s));
    w->lstList->clearSelection();
    w->cmdPreview->click();
    QCOMPARE(watcher.count(), 0);
    QCOMPARE(openFile(), m_card->path(u"Song.mp3"_s));
    QVERIFY(layer().isPlaying());
    QCOMPARE(m_log->stops, 0);
    QCOMPARE(m_log->starts, 1);
}

// The playing file is stopped before the missing one is reported, so after the box nothing is open
// and there is exactly one stop.
void TestMP3Player::previewOfMissingEntryStopsThePrevious() {
    auto w = makeWindow(*m_card, {u"Song.mp3"_s, u"Deleted.mp3"_s});
    ModalWatcher watcher;
    ui::selectRow(w->lstList, 0);
    w->cmdPreview->click();
    QVERIFY(layer().isPlaying());
    ui::selectRow(w->lstList, 1);
    w->cmdPreview->click();
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().text, kInputError);
    QCOMPARE(watcher.last().icon, QMessageBox::NoIcon);
    QCOMPARE(watcher.last().title, programTitle());
    QVERIFY(!layer().isOpen());
    QCOMPARE(m_log->stops, 1);
}

// Switching entries plays the second file with its own output, for two starts in all.
void TestMP3Player::previewSwitchesEntries() {
    auto w = makeWindow(*m_card, {u"Song.mp3"_s, u"Other one.mp3"_s});
    ModalWatcher watcher;
    ui::selectRow(w->lstList, 0);
    w->cmdPreview->click();
    ui::selectRow(w->lstList, 1);
    w->cmdPreview->click();
    QCOMPARE(watcher.count(), 0);
    QCOMPARE(openFile(), m_card->path(u"Other one.mp3"_s));
    QVERIFY(layer().isPlaying());
    QCOMPARE(m_log->starts, 2);
    QCOMPARE(m_log->destroyed, 1); // the first file's output went with its close
}

void TestMP3Player::doubleClickPlaysThatEntry() {
    auto w = makeWindow(*m_card, {u"Song.mp3"_s, u"Other one.mp3"_s});
    ModalWatcher watcher;
    QListView* list = w->lstList;
    // Centre of row 1 on screen, where all three mouse events land.
    const QPoint at = list->visualRect(indexAt(list, 1)).center();
    // The press and release before the double click make row 1 current, as a real first click
    // would.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(watcher.count(), 0);
    QCOMPARE(openFile(), m_card->path(u"Other one.mp3"_s));
    QVERIFY(layer().isPlaying());
}

// The first click on Stop Music, with nothing playing, must show no box either.
void TestMP3Player::stopMusicButton() {
    auto w = makeWindow(*m_card, {u"Song.mp3"_s});
    ModalWatcher watcher;
    w->cmdStop->click(); // nothing playing: nothing visible
    ui::selectRow(w->lstList, 0);
    w->cmdPreview->click();
    QVERIFY(layer().isPlaying());
    w->cmdStop->click();
    QVERIFY(!layer().isOpen());
    QCOMPARE(watcher.count(), 0);
}

void TestMP3Player::unloadStops() {
    auto w = makeWindow(*m_card, {u"Song.mp3"_s});
    ModalWatcher watcher;
    ui::selectRow(w->lstList, 0);
    w->cmdPreview->click();
    QVERIFY(layer().isPlaying());
    // Closing the window must stop the preview, which counts as exactly one stop.
    QVERIFY(w->close());
    QVERIFY(!layer().isOpen());
    QCOMPARE(m_log->stops, 1);
}

void TestMP3Player::unreadableCard() {
    auto w = makeWindow(*m_card, {u"Song.mp3"_s});
    // Adds an unreachable card path to the drive list and makes the session use it, so the
    // selected entry resolves to no file and Preview gives the plain input error.
    w->drvCard->addItem(u"/nonexistent-card-reader/"_s);
    w->drvCard->setCurrentIndex(w->drvCard->count() - 1);
    w->session()->choose(u"/nonexistent-card-reader/"_s);
    ModalWatcher watcher;
    ui::selectRow(w->lstList, 0);
    w->cmdPreview->click();
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(watcher.last().text, kInputError);
    QVERIFY(!layer().isOpen());
}

// As the program starts it: nothing installed before the window, which then brings its own.
void TestMP3Player::windowWithoutSetUpPlaysThroughItsOwnPlayer() {
    // Uninstalls the test's layer, so only the window can supply one.
    m_installed.reset();
    QCOMPARE(media::installedCommandLayer(), nullptr);
    {
        auto w = makeWindow(*m_card, {u"Song.mp3"_s});
        QVERIFY(w->player());
        QVERIFY(media::installedCommandLayer());
        QCOMPARE(&layer().player(), w->player());
        // Swapped in after the window is built, so the window's own player plays through the fake
        // log.
        w->player()->setOutputFactory(FakeOutput::factory(m_log));
        ui::selectRow(w->lstList, 0);
        w->cmdPreview->click();
        QCOMPARE(w->player()->openFile(), m_card->path(u"Song.mp3"_s));
        QVERIFY(w->player()->isPlaying());
        QCOMPARE(m_log->starts, 1);
        // Position following is on while playing and must be off once Stop Music closes the file.
        QVERIFY(w->player()->isFollowingPosition());
        w->cmdStop->click();
        QVERIFY(!w->player()->isOpen());
        QVERIFY(!w->player()->isFollowingPosition());
    }
    // Gone with the window, its sound too.
    QCOMPARE(media::installedCommandLayer(), nullptr);
    // Every output that was made was destroyed along with the window.
    QCOMPARE(m_log->destroyed, m_log->created);
}

QTEST_MAIN(TestMP3Player)
#include "tst_mp3player.moc"
