/*
 * Turns the command-line words into a folder, a playlist number and timed presses, reads the card
 * with readCardInput, runs simulate and prints each event as one line. runRehearseCommand checks
 * and parses the words, then runRehearse checks number and presses before the card is read; every
 * failure goes through fail with exit code 2.
 */
#include "rehearsal/rehearse_command.h"

#include "card/card_text.h"

#include <QCommandLineParser>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace rehearsal {

namespace {

const auto kUsage = u"usage: veltrio-setup --rehearse FOLDER NUMBER [--press SECONDS:BUTTON]...\n"
                    "  NUMBER: the playlist 0 to 9; BUTTON: pause, next, previous, up or down"_s;

// Always returns 2, the exit code for bad arguments and unreadable cards; control characters in
// the message are escaped.
int fail(QTextStream& err, const QString& message, bool withUsage) {
    err << "veltrio-setup: " << card::escapedControls(message) << '\n';
    if (withUsage)
        err << kUsage << '\n';
    err.flush();
    return 2;
}

} // namespace

bool isNegativeNumber(QStringView word) {
    // Matches "-1", "-0.5" and "-3.", but not "-.5" or "-1x".
    static const QRegularExpression form(u"^-\\d+(?:\\.\\d*)?$"_s);
    return form.match(word).hasMatch();
}

bool isRehearseCommand(const QStringList& args) {
    return args.value(0) == "--rehearse"_L1;
}

// At most nine digits of seconds, so the milliseconds stay far inside qint64.
std::optional<Press> parsePress(QStringView text, QString* error) {
    // \z, not $: a newline at the end is no part of a button name.
    static const QRegularExpression form(u"^(\\d{1,9})(?:\\.(\\d{1,3}))?:([a-z]+)\\z"_s);
    const auto match = form.match(text);
    if (!match.hasMatch()) {
        if (error)
            *error = u"\"%1\" is not SECONDS:BUTTON (seconds with up to three decimals)"_s.arg(text);
        return std::nullopt;
    }
    const auto button = buttonFromName(match.capturedView(3));
    if (!button) {
        if (error)
            *error =
                u"\"%1\" is not a button: use pause, next, previous, up or down"_s.arg(match.capturedView(3));
        return std::nullopt;
    }
    // Pads the decimals on the right to milliseconds: "12.5:next" gives 12 * 1000 + 500 = 12500
    // ms, and no decimals give 0.
    const QString fraction = match.captured(2).leftJustified(3, u'0');
    return Press{*button, match.capturedView(1).toLongLong() * 1000 + fraction.toInt()};
}

QString formatRunTime(qint64 ms) {
    // Adding 5 before dividing rounds half up: 12345 ms gives 1235 hundredths, printed "12.35"; 4
    // ms prints "0.00".
    const qint64 hundredths = (ms + 5) / 10;
    return u"%1.%2"_s.arg(hundredths / 100).arg(hundredths % 100, 2, 10, QChar(u'0'));
}

QString formatEvent(const Event& event) {
    // Names come from the card: they must not steer the terminal or break the line.
    return formatRunTime(event.atMs) + u'\t' + QString::number(event.row) + u'\t' +
           card::escapedControls(event.text);
}

int runRehearseCommand(const QStringList& args, QTextStream& out, QTextStream& err,
                       const LengthLookup& lengthOf) {
    // Qt would read "-1" as an option named "1".
    for (const QString& word : args) {
        // Words after "--" are operands to the parser, so the check stops there.
        if (word == "--"_L1)
            break;
        if (isNegativeNumber(word))
            return fail(err, u"\"%1\" is not a playlist number: use 0 to 9"_s.arg(word), true);
    }
    QCommandLineParser parser;
    // Lets --press follow FOLDER and NUMBER.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption rehearse(u"rehearse"_s);
    const QCommandLineOption press(u"press"_s, u"A remote press"_s, u"SECONDS:BUTTON"_s);
    parser.addOption(rehearse);
    parser.addOption(press);
    // The parser skips the first word as the program's name, so one is put in front.
    if (!parser.parse(QStringList{u"veltrio-setup"_s} + args))
        return fail(err, parser.errorText(), true);
    if (!parser.isSet(rehearse))
        return fail(err, u"--rehearse is missing"_s, true);
    const QStringList operands = parser.positionalArguments();
    if (operands.size() != 2)
        return fail(err, u"--rehearse takes a card folder and a playlist number"_s, true);
    return runRehearse(operands[0], operands[1], parser.values(press), out, err, lengthOf);
}

int runRehearse(const QString& folder, const QString& number, const QStringList& pressValues,
                QTextStream& out, QTextStream& err, const LengthLookup& lengthOf) {
    if (!isSelectorNumber(number))
        return fail(err, u"\"%1\" is not a playlist number: use 0 to 9"_s.arg(number), true);
    QList<Press> presses;
    // The first bad press stops the command before the card is read.
    for (const QString& value : pressValues) {
        QString error;
        const auto parsed = parsePress(value, &error);
        if (!parsed)
            return fail(err, error, true);
        presses.append(*parsed);
    }

    const auto input = readCardInput(folder, number, lengthOf);
    // Card or playlist errors print without the usage text, since the arguments themselves were
    // well formed.
    if (!input.ok())
        return fail(err, input.error->text(), false);
    Lamp lamp = Lamp::Normal;
    for (const Event& event : simulate(input.value, presses, kMaxRunSteps, &lamp))
        out << formatEvent(event) << '\n';
    out.flush();
    // A run that finished with the error lamp exits with 1 even though every event was printed.
    return lamp == Lamp::Error ? 1 : 0;
}

} // namespace rehearsal
