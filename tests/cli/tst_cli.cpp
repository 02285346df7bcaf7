// The command line: terminal actions answer without a window, everything else starts the window.

#include "card/card_files.h"
#include "cli/cli.h"
#include "preview/mp3_gain.h"

#include "tests/support/temp_card.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

// Registers std::optional<int> with Qt's meta-type system so it can be held in a QVariant.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// code stays empty when cli::run leaves the arguments to the window instead of answering on the
// terminal.
struct Outcome {
    std::optional<int> code;
    QString out;
    QString err;
};

// Prepends a program name as the first argument, as a real command line has, and flushes both
// streams before copying the strings, since QTextStream buffers what it writes.
Outcome runWith(const QStringList& arguments, const QList<cli::Command>& table = cli::commands()) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    Outcome outcome;
    outcome.code = cli::run(QStringList{u"veltrio-setup"_s} + arguments, table, outStream, errStream);
    outStream.flush();
    errStream.flush();
    outcome.out = out;
    outcome.err = err;
    return outcome;
}

// What a handler received, for the dispatch tests.
QStringList g_received;

// Stands in for a real command: records the operands it received, writes one line and returns 7,
// so a test can tell the handler's own code came back through cli::run.
int recordingHandler(const QStringList& operands, QTextStream& out, QTextStream&) {
    g_received = operands;
    out << u"ran\n"_s;
    return 7;
}

// Three rows: check takes one operand and a json flag, replay takes two operands and a press
// option that carries a value, and later has no handler, which the tests expect to be missing from
// help and rejected as an unknown option.
QList<cli::Command> fakeTable() {
    return {
        {u"check"_s,
         {u"FOLDER"_s},
         {QCommandLineOption(u"json"_s, u"As JSON."_s)},
         u"Checks FOLDER."_s,
         &recordingHandler},
        {u"replay"_s,
         {u"FOLDER"_s, u"NUMBER"_s},
         {QCommandLineOption(u"press"_s, u"Presses a button."_s, u"SECONDS:BUTTON"_s)},
         u"Replays NUMBER."_s,
         &recordingHandler},
        {u"later"_s, {}, {}, u"Not offered yet."_s, nullptr},
    };
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void windowStarts_data();
    void windowStarts();
    void terminalActions_data();
    void terminalActions();
    void usageErrors_data();
    void usageErrors();
    void dispatch_data();
    void dispatch();
    void helpListsCommandsAndTheirOptions();
    void programCommandsOnceOffered();
    void handlerOptionsReadBack();
    void programAnswersWithoutDisplay();
    void checkCardExitCodes_data();
    void checkCardExitCodes();
    void loudness_data();
    void loudness();
};

// Qt's own options, in single- or double-dash form and with or without "=", are left for the
// window: none of them makes cli::run answer.
void TestCli::windowStarts_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no arguments") << QStringList{};
    QTest::newRow("-platform") << QStringList{u"-platform"_s, u"offscreen"_s};
    QTest::newRow("--platform") << QStringList{u"--platform"_s, u"offscreen"_s};
    QTest::newRow("-style=") << QStringList{u"-style=fusion"_s, u"-reverse"_s};
    QTest::newRow("several") << QStringList{u"-platform"_s, u"xcb"_s,      u"-display"_s,
                                            u":1"_s,        u"-session"_s, u"abc"_s};
}

// No code means the window would start; nothing may be written to either stream in that case.
void TestCli::windowStarts() {
    QFETCH(QStringList, arguments);
    const Outcome outcome = runWith(arguments);
    QVERIFY(!outcome.code.has_value());
    QVERIFY(outcome.out.isEmpty());
    QVERIFY(outcome.err.isEmpty());
}

void TestCli::terminalActions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    // EXPECTED_VERSION is a macro expanding to a string literal, pasted between the program name
    // and the newline so the whole line is one literal.
    const QString version = u"veltrio-setup " EXPECTED_VERSION "\n"_s;
    QTest::newRow("--version") << QStringList{u"--version"_s} << version;
    QTest::newRow("-v") << QStringList{u"-v"_s} << version;
    QTest::newRow("-version") << QStringList{u"-version"_s} << version;
    // A terminal action still answers when Qt's own options precede it.
    QTest::newRow("Qt's own and --version")
        << QStringList{u"-platform"_s, u"offscreen"_s, u"--version"_s} << version;
    QTest::newRow("--help") << QStringList{u"--help"_s} << u"Usage: veltrio-setup"_s;
    QTest::newRow("-h") << QStringList{u"-h"_s} << u"Usage: veltrio-setup"_s;
}

void TestCli::terminalActions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const Outcome outcome = runWith(arguments);
    QCOMPARE(outcome.code, std::optional<int>(0));
    QVERIFY2(outcome.out.startsWith(expected), qPrintable(outcome.out));
    QVERIFY(outcome.err.isEmpty());
    // versionLine is the same text without the newline.
    QCOMPARE(cli::versionLine(), u"veltrio-setup " EXPECTED_VERSION ""_s);
}

// A handler-less row is as unknown as a made-up option; options that belong to one command are
// refused alone or beside another command; and two commands together are refused.
void TestCli::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown long") << QStringList{u"--frobnicate"_s} << u"Unknown option 'frobnicate'"_s;
    QTest::newRow("unknown short") << QStringList{u"-x"_s} << u"Unknown option 'x'"_s;
    QTest::newRow("not offered yet") << QStringList{u"--later"_s} << u"Unknown option 'later'"_s;
    QTest::newRow("stray operand") << QStringList{u"card"_s} << u"Unexpected argument 'card'"_s;
    QTest::newRow("missing operand") << QStringList{u"--check"_s} << u"--check expects FOLDER"_s;
    QTest::newRow("extra operand") << QStringList{u"--replay"_s, u"c"_s, u"1"_s, u"2"_s}
                                   << u"--replay expects FOLDER NUMBER"_s;
    QTest::newRow("option alone") << QStringList{u"--json"_s} << u"'json' goes with another option"_s;
    QTest::newRow("another's option") << QStringList{u"--check"_s, u"c"_s, u"--press"_s, u"1:next"_s}
                                      << u"'press' does not go with --check"_s;
    QTest::newRow("two commands") << QStringList{u"--check"_s, u"--replay"_s, u"c"_s}
                                  << u"--check and --replay cannot be used together"_s;
    QTest::newRow("missing value") << QStringList{u"--replay"_s, u"c"_s, u"1"_s, u"--press"_s}
                                   << u"Missing value after '--press'"_s;
    // "-1" where NUMBER is expected is reported as a negative number rather than as an unknown
    // option.
    QTest::newRow("negative number") << QStringList{u"--replay"_s, u"c"_s, u"-1"_s}
                                     << u"'-1' is a negative number"_s;
}

void TestCli::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Clearing first lets the last check prove that no handler ran for a refused command line.
    g_received.clear();
    const Outcome outcome = runWith(arguments, fakeTable());
    // Every usage error returns cli::UsageError, points to --help on the error stream and leaves
    // the output stream empty.
    QCOMPARE(outcome.code, std::optional<int>(cli::UsageError));
    QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    QVERIFY(outcome.err.contains(u"--help"_s));
    QVERIFY(outcome.out.isEmpty());
    QVERIFY(g_received.isEmpty());
}

// Shows how arguments reach the handler: operands first in the order given, then flags as "--json"
// and options with values as "--press=VALUE" in their order; anything after "--" is an operand
// even when it looks like an option.
void TestCli::dispatch_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("operands");
    QTest::newRow("operand") << QStringList{u"--check"_s, u"/media/card"_s} << QStringList{u"/media/card"_s};
    QTest::newRow("flag before operand")
        << QStringList{u"--json"_s, u"--check"_s, u"c"_s} << QStringList{u"c"_s, u"--json"_s};
    QTest::newRow("values in order") << QStringList{u"--replay"_s, u"c"_s,       u"3"_s,      u"--press"_s,
                                                    u"2.5:next"_s, u"--press"_s, u"1:pause"_s}
                                     << QStringList{u"c"_s, u"3"_s, u"--press=2.5:next"_s,
                                                    u"--press=1:pause"_s};
    QTest::newRow("operand after --")
        << QStringList{u"--check"_s, u"--"_s, u"-display"_s} << QStringList{u"-display"_s};
    QTest::newRow("Qt's own beside") << QStringList{u"-platform"_s, u"offscreen"_s, u"--check"_s, u"c"_s}
                                     << QStringList{u"c"_s};
}

void TestCli::dispatch() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, operands);
    g_received.clear();
    const Outcome outcome = runWith(arguments, fakeTable());
    QCOMPARE(outcome.code, std::optional<int>(7));
    QCOMPARE(g_received, operands);
    QCOMPARE(outcome.out, u"ran\n"_s);
    QVERIFY(outcome.err.isEmpty());
}

void TestCli::helpListsCommandsAndTheirOptions() {
    // Help lists the built-in options, each offered command with its operand names, each command's
    // own options with their value names, and its description, but not the row without a handler.
    const QString help = runWith({u"--help"_s}, fakeTable()).out;
    for (const QString& row : {u"--help"_s, u"--version"_s, u"--check FOLDER"_s, u"--json"_s,
                               u"--replay FOLDER NUMBER"_s, u"--press SECONDS:BUTTON"_s, u"Checks FOLDER."_s})
        QVERIFY2(help.contains(row), qPrintable(row));
    QVERIFY(!help.contains(u"--later"_s));
}

// The rows waiting for their handlers: once offered, --help shows their syntax within 80 columns.
void TestCli::programCommandsOnceOffered() {
    QList<cli::Command> table = cli::commands();
    // Every real row gets the recording handler, so even rows without one count as offered.
    for (cli::Command& command : table)
        command.handler = &recordingHandler;
    const QString help = runWith({u"--help"_s}, table).out;
    for (const QString& row :
         {u"--check-card FOLDER"_s, u"--json"_s, u"--rehearse FOLDER NUMBER"_s, u"--press SECONDS:BUTTON"_s})
        QVERIFY2(help.contains(row), qPrintable(help));
    for (const QString& line : help.split(u'\n'))
        QVERIFY2(line.size() <= 80, qPrintable(line));

    g_received.clear();
    // The real rehearse command passes its operands and press values on in the same shape as the
    // fake replay: "--press=12.5:pause".
    const Outcome outcome =
        runWith({u"--rehearse"_s, u"card"_s, u"3"_s, u"--press"_s, u"12.5:pause"_s}, table);
    QCOMPARE(outcome.code, std::optional<int>(7));
    QCOMPARE(g_received, (QStringList{u"card"_s, u"3"_s, u"--press=12.5:pause"_s}));
}

void TestCli::handlerOptionsReadBack() {
    // The 2 passed below is the count of leading operands; flags and values are read only from the
    // entries after them, so the --json at index 0 never counts but the one at index 4 does.
    const QStringList operands{u"--json"_s, u"3"_s, u"--press=2.5:next"_s, u"--press=1:pause"_s, u"--json"_s};
    // A folder named like an option is an operand, not the flag.
    QVERIFY(!cli::hasFlag(operands.mid(0, 2), 2, u"json"));
    QVERIFY(cli::hasFlag(operands, 2, u"json"));
    QCOMPARE(cli::optionValues(operands, 2, u"press"), (QStringList{u"2.5:next"_s, u"1:pause"_s}));
    // An option that was never given yields an empty list.
    QVERIFY(cli::optionValues(operands, 2, u"other").isEmpty());
}

// The built program itself: --version and an unknown option need neither a display nor a window.
void TestCli::programAnswersWithoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    QProcess program;
    program.setProcessEnvironment(env);
    const QString path = QStringLiteral(VELTRIO_BINARY_DIR "/veltrio-setup");
    program.start(path, {u"--version"_s});
    // Allows each run 20 seconds; a hang fails the wait instead of blocking the suite.
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), u"veltrio-setup " EXPECTED_VERSION "\n"_s);

    program.start(path, {u"--no-such-option"_s});
    QVERIFY(program.waitForFinished(20000));
    // An unknown option exits with cli::UsageError, writes nothing to standard output and names
    // the option on standard error.
    QCOMPARE(program.exitCode(), cli::UsageError);
    QVERIFY(program.readAllStandardOutput().isEmpty());
    QVERIFY(QString::fromUtf8(program.readAllStandardError()).contains(u"no-such-option"_s));
}

// The built program checks a card with the real scanner, without a display.
void TestCli::checkCardExitCodes_data() {
    // fixture copied to the card as "Track.mp3"; "unreadable": a file that opens but cannot be
    // read; "empty": an empty folder; nothing: no folder at all
    QTest::addColumn<QString>("audio");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says"); // on stdout, or stderr for exit code 2
    QTest::newRow("clean") << u"tone.mp3"_s << false << 0 << u"0 errors"_s;
    QTest::newRow("clean json") << u"tone.mp3"_s << true << 0 << QString();
    QTest::newRow("not audio json") << u"text.mp3"_s << true << 1 << u"not-mpeg-audio"_s;
    QTest::newRow("unreadable track")
        << u"unreadable"_s << false << 1 << u"\"Track.mp3\": Track.mp3 cannot be read: "_s;
    // An empty audio name leaves the folder at the absent path and creates nothing.
    QTest::newRow("not a card") << QString() << false << 2 << QString();
    QTest::newRow("empty folder") << u"empty"_s << false << 2 << u"not a card"_s;
}

void TestCli::checkCardExitCodes() {
    QFETCH(QString, audio);
    QFETCH(bool, json);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    TempCard card;
    // By default the folder is the root plus "absent", a path no row creates.
    QString folder = card.root() + u"absent"_s;
    if (audio == "empty"_L1) {
        folder = card.root();
    } else if (audio == "unreadable"_L1) {
        // Root reads past permissions: a file whose reads fail stands in for a damaged one.
        QVERIFY(::geteuid() == 0
                    ? QFile::link(u"/proc/self/mem"_s, card.path(u"Track.mp3"_s))
                    : card.write(u"Track.mp3"_s, "x") &&
                          QFile::setPermissions(card.path(u"Track.mp3"_s), QFileDevice::WriteOwner));
        folder = card.root();
    } else if (!audio.isEmpty()) {
        // Other names pick a fixture that is copied onto the card as Track.mp3: tone.mp3 is
        // expected to pass and text.mp3 to be flagged as not MPEG audio.
        QFile fixture(QStringLiteral(VELTRIO_SOURCE_DIR "/tests/preview/fixtures/") + audio);
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QVERIFY(card.write(u"Track.mp3"_s, fixture.readAll()));
        folder = card.root();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    QProcess program;
    program.setProcessEnvironment(env);
    QStringList arguments{u"--check-card"_s, folder};
    if (json)
        arguments.append(u"--json"_s);
    program.start(QStringLiteral(VELTRIO_BINARY_DIR "/veltrio-setup"), arguments);
    QVERIFY(program.waitForFinished(20000));
    const QByteArray out = program.readAllStandardOutput();
    QCOMPARE(program.exitCode(), exitCode);
    if (exitCode == 2) {
        QVERIFY(out.isEmpty());
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(!err.isEmpty() && err.contains(says), qPrintable(err));
        return;
    }
    QVERIFY2(QString::fromUtf8(out).contains(says), out.constData());
    // No run may report a track as not playing with "(unreadable)" attached; the unreadable row
    // expects its own "cannot be read" finding instead.
    QVERIFY2(!out.contains("does not play as MP3 audio (unreadable)"), out.constData());
    if (json) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(out, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // In these rows the exit code equals the JSON error count: 0 for the clean tone and 1 for
        // the single not-mpeg-audio error.
        QCOMPARE(document.object().value(u"errors"_s).toInt(), exitCode);
    } else {
        QVERIFY(!out.isEmpty());
    }
}

// The built program lists each track's loudness and the playlists' jumps; tone.mp3 and a copy 3
// gain steps (4.5 dB) quieter.
void TestCli::loudness_data() {
    QTest::addColumn<QStringList>("playlist");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says"); // on stdout, or stderr for exit code 2
    // Tone then Soft on one playlist gives the jump flagged at entry 2, while Tone twice stays
    // under the 3 LU threshold the message names.
    const QStringList jump{u"Tone.mp3 V7"_s, u"Soft.mp3 V7"_s};
    QTest::newRow("jump") << jump << QStringList() << 1 << u"Entry 2 of playlist 1 (\"Soft.mp3\""_s;
    QTest::newRow("no jump") << QStringList{u"Tone.mp3 V7"_s, u"Tone.mp3 V3"_s} << QStringList() << 0
                             << u"No playlist has neighbouring entries 3 LU or more apart."_s;
    QTest::newRow("json") << jump << QStringList{u"--json"_s, u"--target"_s, u"-14"_s} << 1 << QString();
    // The target must lie from -23 to -14, and a value that is not a number is quoted back in the
    // error.
    QTest::newRow("target too low") << jump << QStringList{u"--target"_s, u"-30"_s} << 2 << u"-23 to -14"_s;
    QTest::newRow("target no number") << jump << QStringList{u"--target"_s, u"loud"_s} << 2 << u"\"loud\""_s;
    // A lone "-" marks the row that uses an absent folder instead of writing a card.
    QTest::newRow("not a card") << QStringList{u"-"_s} << QStringList() << 2 << u"cannot read"_s;
}

void TestCli::loudness() {
    QFETCH(QStringList, playlist);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    TempCard card;
    QString folder = card.root();
    if (playlist == QStringList{u"-"_s}) {
        folder += u"absent"_s;
    } else {
        QFile fixture(QStringLiteral(VELTRIO_SOURCE_DIR "/tests/preview/fixtures/tone.mp3"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QByteArray tone = fixture.readAll();
        QByteArray soft = tone;
        // A change of -3 steps at 1.5 dB each gives the 4.5 dB difference asserted below.
        QVERIFY(media::changeGain(soft, -3).ok);
        QVERIFY(card.write(u"Tone.mp3"_s, tone) && card.write(u"Soft.mp3"_s, soft));
        // The row's lines become Programs/Program1.txt, the playlist the jump message calls
        // playlist 1.
        QVERIFY(card.write(u"Programs/Program1.txt"_s, card::listFileBytes(playlist)));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELTRIO_BINARY_DIR "/veltrio-setup"),
                  QStringList{u"--loudness"_s, folder} + options);
    QVERIFY(program.waitForFinished(20000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitCode(), exitCode);
    if (exitCode == 2) {
        QVERIFY(out.isEmpty());
        QVERIFY2(err.contains(says), qPrintable(err));
        return;
    }
    if (!options.contains(u"--json"_s)) {
        QVERIFY2(out.contains(says), qPrintable(out));
        QVERIFY2(out.contains(u"Tone.mp3"_s) && out.contains(u"LUFS"_s), qPrintable(out));
        return;
    }
    const QJsonObject json = QJsonDocument::fromJson(out.toUtf8()).object();
    // The --target value given on the command line is echoed back in the JSON.
    QCOMPARE(json.value(u"target"_s).toDouble(), -14.0);
    QMap<QString, QJsonObject> files;
    for (const QJsonValue& file : json.value(u"files"_s).toArray())
        files.insert(file[u"file"_s].toString(), file.toObject());
    QCOMPARE(files.size(), 2);
    // The copy is 3 steps quieter, and its change is 3 steps more (neither peak limits a cut).
    QVERIFY(qAbs(files[u"Tone.mp3"_s][u"loudness"_s].toDouble() -
                 files[u"Soft.mp3"_s][u"loudness"_s].toDouble() - 4.5) < 0.1);
    // Tone.mp3 gets a negative change, a cut.
    QVERIFY(files[u"Tone.mp3"_s][u"change"_s].toDouble() < 0);
    QVERIFY(qAbs(files[u"Soft.mp3"_s][u"change"_s].toDouble() - files[u"Tone.mp3"_s][u"change"_s].toDouble() -
                 4.5) < 0.1);
    const QJsonArray jumps = json.value(u"jumps"_s).toArray();
    // Exactly one jump is reported, between the two entries, at entry 2.
    QCOMPARE(jumps.size(), 1);
    QCOMPARE(jumps[0][u"code"_s].toString(), u"loudness-jump"_s);
    QCOMPARE(jumps[0][u"entry"_s].toInt(), 2);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
