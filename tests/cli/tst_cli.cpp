// The command line: terminal actions answer without a window, everything else starts the window.

#include "cli/cli.h"

#include "tests/support/temp_card.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<int>)

namespace {

struct Outcome {
    std::optional<int> code;
    QString out;
    QString err;
};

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

int recordingHandler(const QStringList& operands, QTextStream& out, QTextStream&) {
    g_received = operands;
    out << u"ran\n"_s;
    return 7;
}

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
};

void TestCli::windowStarts_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no arguments") << QStringList{};
    QTest::newRow("-platform") << QStringList{u"-platform"_s, u"offscreen"_s};
    QTest::newRow("--platform") << QStringList{u"--platform"_s, u"offscreen"_s};
    QTest::newRow("-style=") << QStringList{u"-style=fusion"_s, u"-reverse"_s};
    QTest::newRow("several") << QStringList{u"-platform"_s, u"xcb"_s,      u"-display"_s,
                                            u":1"_s,        u"-session"_s, u"abc"_s};
}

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
    const QString version = u"veltrio-setup " EXPECTED_VERSION "\n"_s;
    QTest::newRow("--version") << QStringList{u"--version"_s} << version;
    QTest::newRow("-v") << QStringList{u"-v"_s} << version;
    QTest::newRow("-version") << QStringList{u"-version"_s} << version;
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
    QCOMPARE(cli::versionLine(), u"veltrio-setup " EXPECTED_VERSION ""_s);
}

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
    QTest::newRow("negative number") << QStringList{u"--replay"_s, u"c"_s, u"-1"_s}
                                     << u"'-1' is a negative number"_s;
}

void TestCli::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    g_received.clear();
    const Outcome outcome = runWith(arguments, fakeTable());
    QCOMPARE(outcome.code, std::optional<int>(cli::UsageError));
    QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
    QVERIFY(outcome.err.contains(u"--help"_s));
    QVERIFY(outcome.out.isEmpty());
    QVERIFY(g_received.isEmpty());
}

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
    const QString help = runWith({u"--help"_s}, fakeTable()).out;
    for (const QString& row : {u"--help"_s, u"--version"_s, u"--check FOLDER"_s, u"--json"_s,
                               u"--replay FOLDER NUMBER"_s, u"--press SECONDS:BUTTON"_s, u"Checks FOLDER."_s})
        QVERIFY2(help.contains(row), qPrintable(row));
    QVERIFY(!help.contains(u"--later"_s));
}

// The rows waiting for their handlers: once offered, --help shows their syntax within 80 columns.
void TestCli::programCommandsOnceOffered() {
    QList<cli::Command> table = cli::commands();
    for (cli::Command& command : table)
        command.handler = &recordingHandler;
    const QString help = runWith({u"--help"_s}, table).out;
    for (const QString& row :
         {u"--check-card FOLDER"_s, u"--json"_s, u"--rehearse FOLDER NUMBER"_s, u"--press SECONDS:BUTTON"_s})
        QVERIFY2(help.contains(row), qPrintable(help));
    for (const QString& line : help.split(u'\n'))
        QVERIFY2(line.size() <= 80, qPrintable(line));

    g_received.clear();
    const Outcome outcome =
        runWith({u"--rehearse"_s, u"card"_s, u"3"_s, u"--press"_s, u"12.5:pause"_s}, table);
    QCOMPARE(outcome.code, std::optional<int>(7));
    QCOMPARE(g_received, (QStringList{u"card"_s, u"3"_s, u"--press=12.5:pause"_s}));
}

void TestCli::handlerOptionsReadBack() {
    const QStringList operands{u"--json"_s, u"3"_s, u"--press=2.5:next"_s, u"--press=1:pause"_s, u"--json"_s};
    // A folder named like an option is an operand, not the flag.
    QVERIFY(!cli::hasFlag(operands.mid(0, 2), 2, u"json"));
    QVERIFY(cli::hasFlag(operands, 2, u"json"));
    QCOMPARE(cli::optionValues(operands, 2, u"press"), (QStringList{u"2.5:next"_s, u"1:pause"_s}));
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
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), u"veltrio-setup " EXPECTED_VERSION "\n"_s);

    program.start(path, {u"--no-such-option"_s});
    QVERIFY(program.waitForFinished(20000));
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
    QTest::newRow("not a card") << QString() << false << 2 << QString();
    QTest::newRow("empty folder") << u"empty"_s << false << 2 << u"not a card"_s;
}

void TestCli::checkCardExitCodes() {
    QFETCH(QString, audio);
    QFETCH(bool, json);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    TempCard card;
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
    QVERIFY2(!out.contains("does not play as MP3 audio (unreadable)"), out.constData());
    if (json) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(out, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(document.object().value(u"errors"_s).toInt(), exitCode);
    } else {
        QVERIFY(!out.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
