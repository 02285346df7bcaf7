#pragma once
// The program's command line: terminal actions that run without a window or a display.

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace cli {

// A terminal action's work. `operands` holds the command's positional operands first (exactly as many
// as Command::operands names), then each of the command's own options that was given, in the order of
// Command::options: "--name" for a flag, "--name=VALUE" once per value. Returns the exit code.
using Handler = int (*)(const QStringList& operands, QTextStream& out, QTextStream& err);

struct Command {
    QString name;                      // the option that starts it, without dashes: "check-card"
    QStringList operands;              // the names --help shows: {"FOLDER", "NUMBER"}
    QList<QCommandLineOption> options; // options that only go with this command: --json
    QString description;               // one line for --help
    Handler handler = nullptr;         // null: not offered yet, its option is unknown
};

// The program's commands. Each is one row of cli/commands.cpp.
QList<Command> commands();

// "veltrio-setup 1.0.0": the version is the project's, set once in the top CMakeLists.txt.
QString version();
QString versionLine();

// Runs the terminal action the arguments ask for and returns its exit code; nullopt when they ask for
// none and the window should start. Qt's own arguments (-platform, -style, ...) are left to QApplication.
std::optional<int> run(int argc, char** argv);
std::optional<int> run(const QStringList& arguments, const QList<Command>& table, QTextStream& out,
                       QTextStream& err);

// Reading a handler's options back: after the first `positional` operands.
bool hasFlag(const QStringList& operands, qsizetype positional, QStringView name);
QStringList optionValues(const QStringList& operands, qsizetype positional, QStringView name);

// Exit code for arguments that cannot be used, and for a card that cannot be read.
inline constexpr int UsageError = 2;

} // namespace cli
