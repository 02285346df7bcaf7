/*
 * Parses the command line against a table of Command rows. run first removes Qt's own arguments.
 * When only the program name is left it returns nullopt, so the window starts. Otherwise it builds
 * a QCommandLineParser from the rows that have a handler and requires exactly one command, only
 * that command's options and exactly its number of operands. It then appends the given options to
 * the operands as "--name" or "--name=VALUE", where hasFlag and optionValues read them back.
 * --help text is built from the same rows.
 */
#include "cli/cli.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace cli {

namespace {

// QGuiApplication and QApplication take these from the command line themselves (one or two dashes).
const QStringList qtOptionsWithValue = {u"platform"_s,
                                        u"platformpluginpath"_s,
                                        u"platformtheme"_s,
                                        u"plugin"_s,
                                        u"qwindowgeometry"_s,
                                        u"geometry"_s,
                                        u"qwindowtitle"_s,
                                        u"title"_s,
                                        u"qwindowicon"_s,
                                        u"icon"_s,
                                        u"session"_s,
                                        u"display"_s,
                                        u"name"_s,
                                        u"style"_s,
                                        u"stylesheet"_s};
// These Qt flags take no value, so each one is dropped alone.
const QStringList qtFlags = {u"reverse"_s, u"widgetcount"_s, u"testability"_s,
                             u"nograb"_s,  u"dograb"_s,      u"sync"_s};
// These are dropped only in the "name=value" form; "-style fusion" is handled as an option
// followed by its value.
const QStringList qtOptionsWithEquals = {u"style"_s, u"stylesheet"_s, u"qmljsdebugger"_s};

QString programName() {
    return u"veltrio-setup"_s;
}

// The arguments without Qt's own, which stay in argv for QApplication.
QStringList withoutQtArguments(const QStringList& arguments) {
    // Argument 0 is the program name and is always kept.
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // After "--" everything is an operand, even a folder named "-display".
        if (i != 0 && argument == u"--"_s) {
            kept.append(arguments.mid(i));
            break;
        }
        if (i == 0 || !argument.startsWith(u'-')) {
            kept.append(argument);
            continue;
        }
        // One or two leading dashes are removed, so "-style=x" and "--style=x" both give
        // "style=x".
        const QString name = argument.mid(argument.startsWith(u"--"_s) ? 2 : 1);
        const qsizetype equals = name.indexOf(u'=');
        // The test is equals > 0, so an argument like "-=x" is not taken for a Qt option.
        if (equals > 0 && qtOptionsWithEquals.contains(name.left(equals)))
            continue;
        if (qtFlags.contains(name))
            continue;
        // Skips the next argument as the option's value. If the option is last, the increment
        // simply ends the loop.
        if (qtOptionsWithValue.contains(name)) {
            ++i;
            continue;
        }
        kept.append(argument);
    }
    return kept;
}

// Gives, for example, "--rehearse FOLDER NUMBER".
QString syntax(const Command& command) {
    QString text = u"--"_s + command.name;
    for (const QString& operand : command.operands)
        text += u' ' + operand;
    return text;
}

QString syntax(const QCommandLineOption& option) {
    // Uses the option's last name, so an option registered as {"v", "version"} shows as
    // "--version". A value name is appended: "--press SECONDS:BUTTON".
    QString text = u"--"_s + option.names().constLast();
    if (!option.valueName().isEmpty())
        text += u' ' + option.valueName();
    return text;
}

// One option per row, its description wrapped into a column so the text fits 80 characters.
void addRow(QString& text, const QString& left, const QString& description) {
    constexpr qsizetype column = 34;
    constexpr qsizetype width = 80;
    // A left part shorter than the column is padded to 34 characters. A longer one gets its own
    // line, and the description starts below it, indented.
    QString line = left.size() < column ? left.leftJustified(column) : left + u'\n' + QString(column, u' ');
    bool lineHasWords = false;
    for (const QString& word : description.split(u' ', Qt::SkipEmptyParts)) {
        // Measures the current line from its last newline and adds one for the space. A word that
        // would pass 80 starts a new indented line. A single word longer than the room is still
        // placed, because a fresh line has no words.
        if (lineHasWords && line.size() - line.lastIndexOf(u'\n') - 1 + 1 + word.size() > width) {
            text += line + u'\n';
            line = QString(column, u' ');
            lineHasWords = false;
        }
        line += (lineHasWords ? u" "_s : QString()) + word;
        lineHasWords = true;
    }
    text += line + u'\n';
}

QString helpText(const QList<Command>& offered) {
    QString text = u"Usage: "_s + programName() + u" [OPTION]...\n"_s +
                   u"Prepares the Veltrio player's SD card. Without options it opens its window.\n\n"_s +
                   u"Options:\n"_s;
    addRow(text, u"  -h, --help"_s, u"Lists these options."_s);
    addRow(text, u"  -v, --version"_s, u"Prints the program's version."_s);
    for (const Command& command : offered) {
        addRow(text, u"  "_s + syntax(command), command.description);
        for (const QCommandLineOption& option : command.options)
            addRow(text, u"      "_s + syntax(option), option.description());
    }
    text += u"\nQt's own options, such as -platform NAME or -style NAME, go to the window.\n"_s;
    return text;
}

// Returns UsageError so callers can return its result directly.
int usageError(QTextStream& err, const QString& message) {
    err << programName() << u": "_s << message << u'\n' << u"Try '"_s << programName()
        << u" --help' for the options.\n"_s;
    return UsageError;
}

bool isOneOf(const QString& given, const QCommandLineOption& option) {
    return option.names().contains(given);
}

} // namespace

QString version() {
    return QStringLiteral(VELTRIO_VERSION);
}

QString versionLine() {
    return programName() + u' ' + version();
}

std::optional<int> run(const QStringList& arguments, const QList<Command>& table, QTextStream& out,
                       QTextStream& err) {
    const QStringList ours = withoutQtArguments(arguments);
    // Only the program name is left, possibly after Qt's own options were removed, so the window
    // should start.
    if (ours.size() <= 1)
        return std::nullopt;

    QList<Command> offered;
    // Rows with a null handler never reach the parser, so their option is reported as unknown.
    for (const Command& command : table)
        if (command.handler)
            offered.append(command);

    QCommandLineParser parser;
    // Makes "-help" mean the same as "--help". It also turns "-1" into an option named "1",
    // handled below.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{u"h"_s, u"help"_s});
    const QCommandLineOption versionOption(QStringList{u"v"_s, u"version"_s});
    parser.addOption(help);
    parser.addOption(versionOption);
    QStringList added;
    for (const Command& command : offered) {
        parser.addOption(QCommandLineOption(command.name));
        // Options several commands share (--json) are known to the parser once.
        for (const QCommandLineOption& option : command.options)
            if (!added.contains(option.names().constLast()) && parser.addOption(option))
                added.append(option.names().constLast());
    }
    if (!parser.parse(ours)) {
        // Qt reads "-1" as an option named "1": say what the word is instead.
        for (const QString& word : ours.mid(1)) {
            if (word == "--"_L1)
                break;
            if (word.size() > 1 && word.startsWith(u'-') &&
                std::all_of(word.cbegin() + 1, word.cend(), [](QChar c) { return c.isDigit(); }))
                return usageError(err,
                                  u"'%1' is a negative number: a playlist NUMBER is 0 to 9."_s.arg(word));
        }
        return usageError(err, parser.errorText());
    }
    if (parser.isSet(help)) {
        out << helpText(offered);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        out << versionLine() << u'\n';
        return 0;
    }

    QList<Command> chosen;
    for (const Command& command : offered)
        if (parser.isSet(command.name))
            chosen.append(command);
    // When more than one command is given, the message names the first two in table order.
    if (chosen.size() > 1)
        return usageError(
            err, u"--%1 and --%2 cannot be used together."_s.arg(chosen.at(0).name, chosen.at(1).name));
    if (chosen.isEmpty()) {
        // Options were given but no command: the first option's name is reported. Otherwise a
        // stray operand is.
        if (!parser.optionNames().isEmpty())
            return usageError(err,
                              u"'%1' goes with another option."_s.arg(parser.optionNames().constFirst()));
        return usageError(err, u"Unexpected argument '%1'."_s.arg(parser.positionalArguments().constFirst()));
    }

    const Command& command = chosen.constFirst();
    // Every given option must be the command itself or one of its own options; --help and
    // --version have already returned.
    for (const QString& given : parser.optionNames()) {
        const bool belongs = given == command.name ||
                             std::any_of(command.options.cbegin(), command.options.cend(),
                                         [&](const QCommandLineOption& o) { return isOneOf(given, o); });
        if (!belongs)
            return usageError(err, u"'%1' does not go with --%2."_s.arg(given, command.name));
    }
    QStringList operands = parser.positionalArguments();
    // The operand count must match exactly. For example, --rehearse with one operand reports
    // "--rehearse expects FOLDER NUMBER.".
    if (operands.size() != command.operands.size())
        return usageError(err, u"--%1 expects %2."_s.arg(command.name, command.operands.join(u' ')));
    // Appends options in Command::options order, as the Handler contract in cli.h states.
    for (const QCommandLineOption& option : command.options) {
        const QString name = option.names().constLast();
        if (!parser.isSet(option))
            continue;
        if (option.valueName().isEmpty()) {
            operands.append(u"--"_s + name);
            continue;
        }
        // An option with a value adds one operand per value given: "--press 5:next --press
        // 9:pause" adds "--press=5:next" and "--press=9:pause".
        for (const QString& value : parser.values(option))
            operands.append(u"--"_s + name + u'=' + value);
    }
    return command.handler(operands, out, err);
}

std::optional<int> run(int argc, char** argv) {
    QStringList arguments;
    // Arguments are decoded with the local 8-bit encoding.
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const std::optional<int> code = run(arguments, commands(), out, err);
    // Both streams are flushed before returning, so the output is written before the caller starts
    // the window or exits.
    out.flush();
    err.flush();
    return code;
}

bool hasFlag(const QStringList& operands, qsizetype positional, QStringView name) {
    const QString flag = u"--"_s + name;
    // Only operands after the first `positional` are searched, so a folder operand spelled
    // "--json" is not taken for the flag.
    return operands.mid(positional).contains(flag);
}

QStringList optionValues(const QStringList& operands, qsizetype positional, QStringView name) {
    const QString prefix = u"--"_s + name + u'=';
    QStringList values;
    for (const QString& operand : operands.mid(positional))
        if (operand.startsWith(prefix))
            values.append(operand.mid(prefix.size()));
    return values;
}

} // namespace cli
