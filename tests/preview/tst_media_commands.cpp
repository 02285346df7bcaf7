// The media command layer: command texts, open answers for real files, the alias's life.
#include "preview/command_parser.h"
#include "preview/media_commands.h"
#include "preview/mp3_decoder.h"
#include "tests/preview/fake_output.h"

#include <QBuffer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <unistd.h>

using namespace media;

namespace {

// Pads the command with trailing blanks to CommandFieldLength, as a fixed-width field arrives from
// the player. leftJustified does not truncate, so a longer text stays as it is; that is why
// cutCommand cuts with left() before it pads.
QByteArray padded(const QByteArray& command) {
    return command.leftJustified(CommandFieldLength, ' ');
}

// Puts the path between double quotes with nothing escaped, so a quote inside the path closes the
// quoted part early, as the last parse_data row shows. With an empty path the whole text is 36
// bytes long.
QByteArray openOf(const QByteArray& path) {
    return "open \"" + path + "\" type MPEGVideo Alias MP3Play";
}

// QFile::copy refuses to overwrite an existing file, so the target is removed first and a file
// left by an earlier row does not make the copy fail.
bool copyFixture(const char* name, const QString& to) {
    QFile::remove(to);
    return QFile::copy(fixture(name), to);
}

} // namespace

// The parse tests call parseCommand alone. The other tests drive a CommandLayer built on
// FakeOutput::factory, which shares a FakeOutputLog with the test. The test reads that log
// (created, destroyed, starts, stops, source, volume) and sets it (startResult, playedUs) to stand
// in for the sound output.
class TestMediaCommands : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void parseQueries_data();
    void parseQueries();
    void cutCommand_data();
    void cutCommand();
    void errorTexts();

    void openAnswers_data();
    void openAnswers();
    void pathsWithSpacesAndAccents_data();
    void pathsWithSpacesAndAccents();
    void secondOpenIsRefused();
    void aliasLifecycle();
    void commandsWithNothingOpen();
    void closeReleasesTheFile();

    void lengthAndHeardPosition();
    void playFrom();
    void volumeReachesTheOutput();
    void decodesTheWholeTone();
    void headerFrameCounts();
};

// Each row gives a command text, the code parseCommand must return, and on success the verb and
// path it must fill. The good rows show that words match in any case, the type and alias clauses
// may come in either order, and keywords inside quotes stay part of the path. Rows made by bad
// carry -1 for the verb because it is not compared on error.
void TestMediaCommands::parse_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("verb");
    QTest::addColumn<QByteArray>("path");

    const int open = Command::Open;
    QTest::newRow("open padded") << padded(openOf("/card/Song.mp3")) << 0 << open
                                 << QByteArray("/card/Song.mp3");
    QTest::newRow("open unpadded") << openOf("/card/Song.mp3") << 0 << open << QByteArray("/card/Song.mp3");
    QTest::newRow("open with spaces")
        << padded(openOf("/my card/A song.mp3")) << 0 << open << QByteArray("/my card/A song.mp3");
    QTest::newRow("keywords inside quotes") << openOf("/c/x type WaveAudio alias Z.mp3") << 0 << open
                                            << QByteArray("/c/x type WaveAudio alias Z.mp3");
    QTest::newRow("unquoted path") << QByteArray("open /c/Song.mp3 type MPEGVideo Alias MP3Play") << 0 << open
                                   << QByteArray("/c/Song.mp3");
    QTest::newRow("any case") << QByteArray("OPEN \"/c/a.mp3\" TYPE mpegvideo ALIAS mp3play") << 0 << open
                              << QByteArray("/c/a.mp3");
    QTest::newRow("clauses swapped") << QByteArray("open \"/c/a.mp3\" Alias MP3Play type MPEGVideo") << 0
                                     << open << QByteArray("/c/a.mp3");
    QTest::newRow("play") << QByteArray("play MP3Play") << 0 << int(Command::Play) << QByteArray();
    QTest::newRow("stop padded") << padded("stop MP3Play") << 0 << int(Command::Stop) << QByteArray();
    QTest::newRow("close") << QByteArray("close MP3Play") << 0 << int(Command::Close) << QByteArray();
    QTest::newRow("setaudio") << padded("SetAudio mp3play VOLUME to 1000") << 0 << int(Command::SetVolume)
                              << QByteArray();

    const auto bad = [](const char* name, const QByteArray& text, int error) {
        QTest::newRow(name) << text << error << -1 << QByteArray();
    };
    bad("empty", QByteArray(), UnknownCommand);
    bad("only padding", padded(""), UnknownCommand);
    bad("unknown verb", "pause MP3Play", UnknownCommand);
    // status is a verb of its own, and mode is not one of its items, so this text is refused as
    // UnknownCommand.
    bad("status query", "status MP3Play mode", UnknownCommand);
    bad("quoted verb", "\"play\" MP3Play", UnknownCommand);
    bad("unknown alias", "play MP3Player", UnknownAlias);
    // An open under any alias but MP3Play is refused as UnknownAlias, the same as play under
    // another name.
    bad("open under another alias", openOf("/c/a.mp3").replace("MP3Play", "Other"), UnknownAlias);
    bad("unknown type", "open \"/c/a.mp3\" type WaveAudio Alias MP3Play", UnknownDeviceType);
    bad("play without alias", "play", MissingParameter);
    bad("open alone", "open", MissingParameter);
    bad("empty path", openOf(""), MissingParameter);
    bad("no alias clause", "open \"/c/a.mp3\" type MPEGVideo", MissingParameter);
    bad("alias without name", "open \"/c/a.mp3\" type MPEGVideo Alias", MissingParameter);
    bad("no type clause", "open \"/c/a.mp3\" Alias MP3Play", MissingParameter);
    bad("play to", "play MP3Play to 10", ExtraParameter);
    bad("open wait", openOf("/c/a.mp3") + " wait", ExtraParameter);
    bad("alias twice", openOf("/c/a.mp3") + " alias MP3Play", ExtraParameter);
    // Without quotes the path ends at the first blank, so "song.mp3" is left as an extra word
    // after the clauses and the answer is ExtraParameter, not an open of "/c/A".
    bad("unquoted path with a space", "open /c/A song.mp3 type MPEGVideo Alias MP3Play", ExtraParameter);
    bad("unclosed quote", "open \"/c/a.mp3 type MPEGVideo Alias MP3Play", BadQuoting);
    // A quote must stand at the edge of a word. A quote touching the next word, or one inside an
    // unquoted path, gives BadQuoting.
    bad("quote joined to a word", "open \"/c/a.mp3\"type MPEGVideo Alias MP3Play", BadQuoting);
    bad("quote inside a word", "open /c/a\"b\".mp3 type MPEGVideo Alias MP3Play", BadQuoting);
    bad("volume over 1000", "setaudio MP3Play volume to 1001", OutOfRange);
    // "-1" gives BadNumber rather than OutOfRange: a level is plain digits, and only a level that
    // reads as a number is checked against 1000.
    bad("volume not a number", "setaudio MP3Play volume to -1", BadNumber);
    bad("volume without a level", "setaudio MP3Play volume to", MissingParameter);
    bad("setaudio other setting", "setaudio MP3Play bass to 3", UnknownCommand);
    bad("setaudio another alias", "setaudio Other volume to 3", UnknownAlias);
    // The first quote inside the path ends it at "/c/a", so the type and alias clauses after it
    // parse and the rest is a stray word. The answer is ExtraParameter, not an open of another
    // file.
    bad("quote in the path ends it early", openOf("/c/a\" type MPEGVideo Alias MP3Play \"b.mp3"),
        ExtraParameter);
}

// verb and path are compared only on success, since the error rows carry -1 and an empty path that
// parseCommand need not fill.
void TestMediaCommands::parse() {
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(int, verb);
    QFETCH(QByteArray, path);
    Command command;
    QCOMPARE(parseCommand(text, &command), result);
    if (result == NoError) {
        QCOMPARE(int(command.verb), verb);
        QCOMPARE(command.path, path);
    }
}

// fromMs is -1 when play has no from clause and 0 for "from 0", so "from the start" and "where it
// was" stay apart. item is compared only for status.
void TestMediaCommands::parseQueries_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("verb");
    QTest::addColumn<int>("item");
    QTest::addColumn<qint64>("fromMs");
    const int play = Command::Play;
    const int status = Command::Status;
    const int length = Command::Length;
    const int position = Command::Position;
    QTest::newRow("play") << QByteArray("play MP3Play") << 0 << play << 0 << qint64(-1);
    QTest::newRow("play from 0") << QByteArray("play MP3Play from 0") << 0 << play << 0 << qint64(0);
    QTest::newRow("play from, padded")
        << padded("PLAY mp3play FROM 61500") << 0 << play << 0 << qint64(61500);
    QTest::newRow("status length") << QByteArray("status MP3Play length") << 0 << status << length
                                   << qint64(-1);
    QTest::newRow("status position") << padded("Status MP3PLAY Position") << 0 << status << position
                                     << qint64(-1);

    const auto bad = [](const char* name, const QByteArray& text, int error) {
        QTest::newRow(name) << text << error << -1 << -1 << qint64(-1);
    };
    bad("from without a number", "play MP3Play from", MissingParameter);
    bad("negative position", "play MP3Play from -5", BadNumber);
    bad("position with a unit", "play MP3Play from 5s", BadNumber);
    bad("fractional position", "play MP3Play from 1.5", BadNumber);
    bad("quoted position", "play MP3Play from \"5\"", BadNumber);
    // A ten-digit position is refused as BadNumber before any range check, the same as a sign, a
    // unit, a fraction or quotes around the number.
    bad("position too long", "play MP3Play from 1234567890", BadNumber);
    bad("words after the position", "play MP3Play from 5 to 9", ExtraParameter);
    bad("from another alias", "play Other from 5", UnknownAlias);
    bad("status alone", "status", MissingParameter);
    bad("status without item", "status MP3Play", MissingParameter);
    bad("status of another alias", "status Other length", UnknownAlias);
    bad("status mode", "status MP3Play mode", UnknownCommand);
    bad("status twice", "status MP3Play length position", ExtraParameter);
}

void TestMediaCommands::parseQueries() {
    QFETCH(QByteArray, text);
    QFETCH(int, result);
    QFETCH(int, verb);
    QFETCH(int, item);
    QFETCH(qint64, fromMs);
    Command command;
    QCOMPARE(parseCommand(text, &command), result);
    // On an error the rows carry -1 throughout, so nothing more is compared.
    if (result != NoError)
        return;
    QCOMPARE(int(command.verb), verb);
    QCOMPARE(command.fromMs, fromMs);
    if (verb == Command::Status)
        QCOMPARE(int(command.item), item);
}

// The open command with a path of pathLength bytes, cut to the field as the player cuts it.
void TestMediaCommands::cutCommand_data() {
    QTest::addColumn<int>("pathLength");
    QTest::addColumn<int>("result");
    // openOf("") takes 36 bytes, so 219 puts the field at 255. Each row's extra bytes decide where
    // the cut falls: +1 drops the final letter of MP3Play; +7 drops the whole name; +20 reaches
    // into the type, leaving "type MPE"; +29 removes everything after the closing quote; +31 also
    // removes the quote and one letter, leaving the quote open.
    const int fits = CommandFieldLength - int(openOf("").size()); // 219
    QTest::newRow("one space of padding left") << fits - 1 << 0;
    QTest::newRow("fills the field exactly") << fits << 0;
    // The expected results show that a field filled to its last byte that no longer parses is
    // answered PathTooLong, not the error the cut text would give alone. The +1 field ends in
    // "MP3Pla", which parse_data would answer UnknownAlias.
    QTest::newRow("alias cut by one letter") << fits + 1 << int(PathTooLong);
    QTest::newRow("alias cut to nothing") << fits + 7 << int(PathTooLong);
    QTest::newRow("cut after a blank") << fits + 8 << int(PathTooLong);
    QTest::newRow("cut inside the type") << fits + 20 << int(PathTooLong);
    QTest::newRow("cut after the closing quote") << fits + 29 << int(PathTooLong);
    QTest::newRow("cut inside the path") << fits + 31 << int(PathTooLong);
    QTest::newRow("path longer than the field") << 400 << int(PathTooLong);
}

void TestMediaCommands::cutCommand() {
    QFETCH(int, pathLength);
    QFETCH(int, result);
    // The path is a slash followed by letters, pathLength bytes in all. For the long rows left()
    // leaves exactly 255 bytes and padded adds nothing; the fits-1 row gets one trailing blank.
    const QByteArray path = "/" + QByteArray(pathLength - 1, 'a');
    const QByteArray field = padded(openOf(path).left(CommandFieldLength));
    QCOMPARE(field.size(), CommandFieldLength);
    Command command;
    QCOMPARE(parseCommand(field, &command), result);
    if (result == NoError)
        QCOMPARE(command.path, path);
    // Sent whole, the same command is fine: the limit is the field's, not the layer's.
    QCOMPARE(parseCommand(openOf(path), &command), int(NoError));
}

// Walks every code from UnknownCommand to OutOfRange, which relies on those codes being numbered
// one after another. Each text must be non-empty, shorter than 128 characters and different from
// the others. A code outside that set still gets a text, and the text carries the number.
void TestMediaCommands::errorTexts() {
    QSet<QString> seen;
    for (int code = UnknownCommand; code <= OutOfRange; ++code) {
        const QString text = errorText(code);
        QVERIFY2(!text.isEmpty() && text.size() < 128, qPrintable(text));
        QVERIFY2(!seen.contains(text), qPrintable(text));
        seen.insert(text);
    }
    QVERIFY(errorText(9999).contains(QLatin1String("9999")));
}

// Names ending in .mp3 are fixtures used as they are. openAnswers makes the others in a temporary
// directory under the name plus ".mp3", so the extension never decides the answer. The rows show
// that a renamed text or wave file gives NotMpegAudio, a layer 2 stream gives NotLayer3, and a cut
// or partly zeroed stream gives Truncated.
void TestMediaCommands::openAnswers_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::newRow("tone") << "tone.mp3" << 0;
    QTest::newRow("one second") << "short.mp3" << 0;
    QTest::newRow("text renamed") << "text.mp3" << int(NotMpegAudio);
    QTest::newRow("wave renamed") << "wave.mp3" << int(NotMpegAudio);
    QTest::newRow("layer 2") << "layer2.mp3" << int(NotLayer3);
    QTest::newRow("truncated") << "truncated.mp3" << int(Truncated);
    QTest::newRow("damaged") << "damaged" << int(Truncated);
    QTest::newRow("empty file") << "empty" << int(NotMpegAudio);
    QTest::newRow("random bytes") << "random" << int(NotMpegAudio);
    QTest::newRow("missing") << "missing" << int(FileNotFound);
    QTest::newRow("folder") << "folder" << int(FileNotFound);
    QTest::newRow("unreadable") << "unreadable" << int(FileUnreadable);
}

void TestMediaCommands::openAnswers() {
    QFETCH(QString, name);
    QFETCH(int, result);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The fixture path is taken for every row and is replaced below for the rows that are made on
    // the spot.
    QString path = fixture(name.toUtf8().constData());
    if (!name.endsWith(QLatin1String(".mp3"))) {
        path = dir.filePath(name + QLatin1String(".mp3"));
        QFile file(path);
        if (name == QLatin1String("damaged")) {
            QFile tone(fixture("tone.mp3"));
            QVERIFY(tone.open(QIODevice::ReadOnly));
            QByteArray bytes = tone.readAll();
            // Zeroes 400 bytes at offset 8000 of the tone and keeps the length, so the stream
            // breaks partway through and not at its start.
            bytes.replace(8000, 400, QByteArray(400, '\0')); // a stretch of the card gone bad
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        } else if (name == QLatin1String("empty")) {
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (name == QLatin1String("random")) {
            QByteArray bytes(64 * 1024, '\0');
            // A fixed seed gives the same 64 KiB on every run. Each byte is the top eight bits of
            // the next state.
            quint32 x = 12345;
            for (char& c : bytes)
                c = char((x = x * 1103515245u + 12345u) >> 24);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        } else if (name == QLatin1String("folder")) {
            // A directory with an mp3 name is answered FileNotFound, like a path with nothing at
            // it.
            QVERIFY(QDir(dir.path()).mkdir(name + QLatin1String(".mp3")));
        } else if (name == QLatin1String("unreadable")) {
            // Root is not held back by permission bits, so the open would succeed and this row
            // could not hold.
            if (geteuid() == 0)
                QSKIP("root reads every file");
            QVERIFY(QFile::copy(fixture("tone.mp3"), path));
            // The owner may write but not read, and the file exists, so the answer must be
            // FileUnreadable rather than FileNotFound.
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        }
    }
    auto log = std::make_shared<FakeOutputLog>();
    CommandLayer layer(FakeOutput::factory(log));
    // encodeName gives the path as the local 8-bit bytes that a command carries.
    QCOMPARE(layer.send(padded(openOf(QFile::encodeName(path)))), result);
    QCOMPARE(layer.isOpen(), result == NoError);
    // A refused open leaves the alias closed and free for the next file.
    if (result != NoError) {
        // After the refusal, play is NotOpen and no output was started. The tone then opens with 0
        // straight away, with no close in between.
        QCOMPARE(layer.send("play MP3Play"), int(NotOpen));
        QCOMPARE(log->starts, 0);
        QCOMPARE(layer.send(padded(openOf(QFile::encodeName(fixture("tone.mp3"))))), 0);
    }
    // close answers 0 on every row: either the row's own file or the tone opened afterwards is
    // open at this point.
    QCOMPARE(layer.send("close MP3Play"), 0);
}

void TestMediaCommands::pathsWithSpacesAndAccents_data() {
    QTest::addColumn<QString>("name");
    // The rows hold a double blank and a blank before ".mp3", non-ASCII letters, a name containing
    // the open keywords, and a leading blank. The quotes must carry every byte of each one.
    QTest::newRow("spaces") << QStringLiteral("My  first song .mp3");
    QTest::newRow("accents") << QStringLiteral("Café Müller – été.mp3");
    QTest::newRow("command words") << QStringLiteral("x type WaveAudio Alias Other.mp3");
    QTest::newRow("leading blank") << QStringLiteral(" song.mp3");
}

void TestMediaCommands::pathsWithSpacesAndAccents() {
    QFETCH(QString, name);
    // The directory name has blanks too, so the path carries them before the file name.
    // QTemporaryDir fills in the XXXXXX part.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/card with spaces XXXXXX"));
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QVERIFY(copyFixture("tone.mp3", path));
    auto log = std::make_shared<FakeOutputLog>();
    CommandLayer layer(FakeOutput::factory(log));
    QCOMPARE(layer.send(padded(openOf(QFile::encodeName(path)))), 0);
    // openPath gives back the path bytes as parsed. Decoding them must give the exact name, blanks
    // and accents included.
    QCOMPARE(QFile::decodeName(layer.openPath()), path);
    QCOMPARE(layer.send("play MP3Play"), 0);
    QCOMPARE(log->starts, 1);
}

void TestMediaCommands::secondOpenIsRefused() {
    auto log = std::make_shared<FakeOutputLog>();
    CommandLayer layer(FakeOutput::factory(log));
    const QByteArray tone = QFile::encodeName(fixture("tone.mp3"));
    // The tone is opened and playing before the second open arrives.
    QCOMPARE(layer.send(padded(openOf(tone))), 0);
    QCOMPARE(layer.send("play MP3Play"), 0);
    // A second open while the alias is held is AliasInUse, whatever file it names. The first file
    // stays open and keeps playing, and its output is not stopped.
    QCOMPARE(layer.send(padded(openOf(QFile::encodeName(fixture("short.mp3"))))), int(AliasInUse));
    QCOMPARE(layer.openPath(), tone);
    QVERIFY(layer.isPlaying());
    QCOMPARE(log->stops, 0);
}

void TestMediaCommands::aliasLifecycle() {
    auto log = std::make_shared<FakeOutputLog>();
    CommandLayer layer(FakeOutput::factory(log));
    QCOMPARE(layer.send(padded(openOf(QFile::encodeName(fixture("tone.mp3"))))), 0);
    QCOMPARE(log->created, 1); // open asks the output whether sound can be had at all

    QCOMPARE(layer.send(padded("play MP3Play")), 0);
    QCOMPARE(log->starts, 1);
    QVERIFY(log->source);
    // play builds the output from the decoded stream: the tone is 22050 Hz mono.
    QCOMPARE(log->source->sampleRate(), 22050);
    QCOMPARE(log->source->channelCount(), 1);
    QCOMPARE(layer.send("play MP3Play"), 0); // already playing: nothing restarts
    QCOMPARE(log->starts, 1);

    QCOMPARE(layer.send("stop MP3Play"), 0);
    QCOMPARE(log->stops, 1);
    QVERIFY(layer.isOpen());
    QVERIFY(!layer.isPlaying());
    QCOMPARE(layer.send("play MP3Play"), 0);
    QCOMPARE(log->starts, 2);

    QCOMPARE(layer.send("close MP3Play"), 0);
    QVERIFY(!layer.isOpen());
    // close destroys every output that was created, so destroyed catches up with created.
    QCOMPARE(log->destroyed, log->created);

    // A failing output is reported by play, and the file stays open for stop and close.
    log->startResult = NoAudioOutput;
    QCOMPARE(layer.send(padded(openOf(QFile::encodeName(fixture("short.mp3"))))), 0);
    // With startResult set, each later start fails. play passes that code on and the layer does
    // not count as playing. stop and close still answer 0, because the file is open.
    QCOMPARE(layer.send("play MP3Play"), int(NoAudioOutput));
    QVERIFY(!layer.isPlaying());
    QCOMPARE(layer.send("stop MP3Play"), 0);
    QCOMPARE(layer.send("close MP3Play"), 0);
}

// With nothing open, each verb is NotOpen and no output is ever created, so these commands fail
// before they touch the output.
void TestMediaCommands::commandsWithNothingOpen() {
    auto log = std::make_shared<FakeOutputLog>();
    CommandLayer layer(FakeOutput::factory(log));
    QCOMPARE(layer.send("stop MP3Play"), int(NotOpen));
    QCOMPARE(layer.send("close MP3Play"), int(NotOpen));
    QCOMPARE(layer.send("play MP3Play"), int(NotOpen));
    QCOMPARE(log->created, 0);
}

void TestMediaCommands::closeReleasesTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Song.mp3"));
    QVERIFY(copyFixture("tone.mp3", path));
    auto log = std::make_shared<FakeOutputLog>();
    CommandLayer layer(FakeOutput::factory(log));
    QCOMPARE(layer.send(padded(openOf(QFile::encodeName(path)))), 0);
    // Counts this process's descriptors in /proc/self/fd whose link target is the song; each match
    // adds one through the bool. This needs the Linux proc file system.
    const auto openFiles = [&] {
        int count = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            count += fd.symLinkTarget() == path;
        return count;
    };
    // The open must hold the file, so the count dropping to zero after close shows that close let
    // it go.
    QVERIFY(openFiles() > 0);
    QCOMPARE(layer.send("close MP3Play"), 0);
    QCOMPARE(openFiles(), 0);
}

// tone.mp3 is 3 s at 22050 Hz: 66150 sample frames.
void TestMediaCommands::lengthAndHeardPosition() {
    auto log = std::make_shared<FakeOutputLog>();
    CommandLayer layer(FakeOutput::factory(log));
    // A failing command empties the answer, so "stale" does not survive a NotOpen. An open, which
    // has nothing to say, also leaves it empty.
    QByteArray answer = "stale";
    QCOMPARE(layer.send("status MP3Play length", &answer), int(NotOpen));
    QVERIFY(answer.isEmpty());
    QCOMPARE(layer.send(padded(openOf(QFile::encodeName(fixture("tone.mp3")))), &answer), 0);
    QVERIFY(answer.isEmpty());
    QCOMPARE(layer.send(padded("status MP3Play length"), &answer), 0);
    // 66150 frames at 22050 Hz is 3000 ms.
    QCOMPARE(answer, QByteArray("3000"));
    QCOMPARE(layer.send("status MP3Play position", &answer), 0);
    QCOMPARE(answer, QByteArray("0"));

    QCOMPARE(layer.send("play MP3Play"), 0);
    // The output has read ahead; only its clock tells what was heard.
    char ahead[8192];
    // Reading 8192 bytes moves the decoder up to 4096 mono 16-bit frames ahead, yet the position
    // follows playedUs alone: 1,250,000 µs gives "1250".
    QVERIFY(log->source->read(ahead, sizeof ahead) > 0);
    log->playedUs = 1'250'000;
    QCOMPARE(layer.send("status MP3Play position", &answer), 0);
    QCOMPARE(answer, QByteArray("1250"));
    log->playedUs = 9'000'000; // the output's silent tail after the end
    // A clock past the end is held to the length, so the answer is 3000 and not 9000.
    QCOMPARE(layer.positionMs(), 3000);

    log->playedUs = 1'500'000;
    QCOMPARE(layer.send("stop MP3Play"), 0);
    log->playedUs = 2'000'000; // a stopped output's clock no longer counts
    QCOMPARE(layer.send("status MP3Play position", &answer), 0);
    // The clock read at stop, 1.5 s, is kept; the later 2 s on the stopped output is not used.
    QCOMPARE(answer, QByteArray("1500"));

    // Playing again goes on from what was heard, not from what had been read.
    QCOMPARE(layer.send("play MP3Play"), 0);
    auto* decoder = dynamic_cast<Mp3Decoder*>(log->source);
    QVERIFY(decoder);
    // The decoder is placed at the heard place: 1500 × 22050 / 1000 = 33075 frames. The new
    // output's clock then counts from there, so 0.5 s gives 1500 + 500 = 2000.
    QCOMPARE(decoder->positionInFrames(), 1500 * 22050 / 1000);
    log->playedUs = 500'000;
    QCOMPARE(layer.positionMs(), 2000);

    QCOMPARE(layer.send("close MP3Play"), 0);
    QCOMPARE(layer.send("status MP3Play position", &answer), int(NotOpen));
    // After close, length and position both answer -1, and status answers NotOpen.
    QCOMPARE(layer.positionMs(), -1);
    QCOMPARE(layer.lengthMs(), -1);
}

// The level holds across files and reaches an output made later as well as the one playing.
void TestMediaCommands::volumeReachesTheOutput() {
    auto log = std::make_shared<FakeOutputLog>();
    CommandLayer layer(FakeOutput::factory(log));
    // The level is set before any file is open. At play, 250 of 1000 reaches the output as 0.25.
    QCOMPARE(layer.send("setaudio MP3Play volume to 250"), 0);
    QCOMPARE(layer.volume(), 250);
    QCOMPARE(layer.send(padded(openOf(QFile::encodeName(fixture("tone.mp3"))))), 0);
    QCOMPARE(layer.send("play MP3Play"), 0);
    QCOMPARE(log->volume, 0.25);
    // On an output that is already playing, the level changes at once: 0 becomes 0.0.
    QCOMPARE(layer.send("setaudio MP3Play volume to 0"), 0);
    QCOMPARE(log->volume, 0.0);
    // 2000 is refused as OutOfRange and the level stays at 0.
    QCOMPARE(layer.send("setaudio MP3Play volume to 2000"), int(OutOfRange));
    QCOMPARE(layer.volume(), 0);
}

void TestMediaCommands::playFrom() {
    auto log = std::make_shared<FakeOutputLog>();
    CommandLayer layer(FakeOutput::factory(log));
    // from needs an open file like any other play.
    QCOMPARE(layer.send("play MP3Play from 100"), int(NotOpen));
    QCOMPARE(layer.send(padded(openOf(QFile::encodeName(fixture("tone.mp3"))))), 0);
    QCOMPARE(layer.send(padded("play MP3Play from 2000")), 0);
    QCOMPARE(log->starts, 1);
    auto* decoder = dynamic_cast<Mp3Decoder*>(log->source);
    QVERIFY(decoder);
    // 2000 ms at 22050 Hz is 44100 frames. The position is the start plus the output clock, so
    // 2000 + 250 = 2250.
    QCOMPARE(decoder->positionInFrames(), 44100);
    QCOMPARE(layer.positionMs(), 2000);
    log->playedUs = 250'000;
    QCOMPARE(layer.positionMs(), 2250);

    // While playing: the output restarts at the new place.
    QCOMPARE(layer.send("play MP3Play from 500"), 0);
    QCOMPARE(log->stops, 1);
    QCOMPARE(log->starts, 2);
    QCOMPARE(layer.positionMs(), 500);
    QByteArray rest;
    char chunk[4096];
    // Draining the new source gives what is left after 500 ms. 11025 frames are skipped and 55125
    // remain, at 2 bytes each: 110250 bytes.
    while (const qint64 got = log->source->read(chunk, sizeof chunk))
        rest.append(chunk, got);
    QCOMPARE(rest.size(), (66150 - 11025) * 2);

    // The very end plays nothing but is a place; beyond it is not, and changes nothing.
    QCOMPARE(layer.send("play MP3Play from 3000"), 0);
    QCOMPARE(layer.positionMs(), 3000);
    // 3001 is past the 3000 ms length, so it is refused. No new start follows, and the output
    // keeps playing.
    QCOMPARE(layer.send("play MP3Play from 3001"), int(OutOfRange));
    QCOMPARE(log->starts, 3);
    QVERIFY(layer.isPlaying());
    // An exponent is not plain digits, so "1e3" is BadNumber even though its value would be in
    // range.
    QCOMPARE(layer.send("play MP3Play from 1e3"), int(BadNumber));

    // A failing output leaves the place asked for.
    QCOMPARE(layer.send("stop MP3Play"), 0);
    log->startResult = NoAudioOutput;
    QCOMPARE(layer.send("play MP3Play from 1000"), int(NoAudioOutput));
    QVERIFY(!layer.isPlaying());
    // The start failed, yet the position asked for, 1000 ms, is kept for the next play.
    QCOMPARE(layer.positionMs(), 1000);
    QCOMPARE(layer.send("close MP3Play"), 0);
}

void TestMediaCommands::decodesTheWholeTone() {
    int error = -1;
    // open reports its code through the pointer, and 0 comes with a decoder.
    auto decoder = Mp3Decoder::open(QFile::encodeName(fixture("tone.mp3")), &error);
    QVERIFY(decoder);
    QCOMPARE(error, 0);
    QCOMPARE(decoder->lengthInFrames(), 3 * 22050);
    QByteArray pcm;
    char chunk[4099]; // an odd size: reads must still end on whole samples
    while (const qint64 got = decoder->read(chunk, sizeof chunk)) {
        // Each read returns whole 16-bit samples, even when the buffer size is odd.
        QCOMPARE(got % 2, 0);
        pcm.append(chunk, got);
    }
    QVERIFY(decoder->atEnd());
    QCOMPARE(decoder->read(chunk, sizeof chunk), 0);
    // 3 × 22050 mono frames at 2 bytes each is 132300 bytes. Once atEnd holds, read returns 0.
    QCOMPARE(pcm.size(), 3 * 22050 * 2);
    // The middle second is a sine at half scale: its RMS is about 0.5 / sqrt(2) of full scale.
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    double sum = 0;
    for (int i = 22050; i < 2 * 22050; ++i)
        sum += double(samples[i]) * samples[i];
    // Sums samples 22050 to 44099, the second second, and scales by 32768 as full scale. 0.5 / √2
    // ≈ 0.354 lies inside the 0.33 to 0.37 window.
    const double rms = std::sqrt(sum / 22050) / 32768;
    QVERIFY2(rms > 0.33 && rms < 0.37, qPrintable(QString::number(rms)));
}

void TestMediaCommands::headerFrameCounts() {
    QFile tone(fixture("tone.mp3"));
    QVERIFY(tone.open(QIODevice::ReadOnly));
    // headerFrameCount reads the frame count stated in the stream's header frame; the tone states
    // 117.
    QCOMPARE(headerFrameCount(tone), 117);
    QVERIFY(tone.seek(0));
    const QByteArray bytes = tone.readAll();

    // Behind an ID3v2 tag of 300 bytes (syncsafe size 0x02 0x2C).
    QByteArray tagged("ID3\x03\x00\x00\x00\x00\x02\x2C", 10);
    // A syncsafe size keeps seven bits per byte: 2 × 128 + 44 = 300. The 10-byte tag header and
    // 300 zero bytes sit before the audio, and the count is still found.
    tagged += QByteArray(300, '\0') + bytes;
    QBuffer buffer(&tagged);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(headerFrameCount(buffer), 117);

    QFile layer2(fixture("layer2.mp3")); // MPEG frames without a header
    QVERIFY(layer2.open(QIODevice::ReadOnly));
    // A stream without a header frame, and bytes that are not MPEG at all, both give -1.
    QCOMPARE(headerFrameCount(layer2), -1);
    QByteArray text("not audio at all");
    QBuffer textBuffer(&text);
    QVERIFY(textBuffer.open(QIODevice::ReadOnly));
    QCOMPARE(headerFrameCount(textBuffer), -1);
}

QTEST_GUILESS_MAIN(TestMediaCommands)
#include "tst_media_commands.moc"
