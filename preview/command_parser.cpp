/*
 * Parses one padded command field into a Command. parseCommand cuts the padding, tokenize splits
 * the rest into plain and quoted words, and parse picks a verb parser by the first word. Each verb
 * parser checks word count, alias and keywords in its own order and returns the first media::Error
 * it meets. Every verb but open clears path.
 */
#include "preview/command_parser.h"

#include "preview/media_error.h"

#include <QList>

namespace media {
namespace {

// is() never matches a quoted word, so a path such as "type" is never taken for a keyword.
struct Token {
    QByteArray text;
    bool quoted = false;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Splits at blanks; a double-quoted token may hold blanks but must be closed and stand alone.
int tokenize(const QByteArray& text, QList<Token>* tokens) {
    // Spaces and tabs separate words, and any run of them counts as one separator, so leading,
    // trailing or repeated blanks give no empty tokens.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        Token token;
        if (text[i] == '"') {
            const qsizetype close = text.indexOf('"', i + 1);
            if (close < 0)
                return BadQuoting;
            // The closing quote must end the text or be followed by a blank, so "a b"c is
            // BadQuoting. An empty pair of quotes gives an empty token.
            if (close + 1 < n && !isBlank(text[close + 1]))
                return BadQuoting;
            token.text = text.mid(i + 1, close - i - 1);
            token.quoted = true;
            i = close + 1;
        } else {
            const qsizetype start = i;
            while (i < n && !isBlank(text[i])) {
                // A quote inside an unquoted word, as in ab"c, is BadQuoting too.
                if (text[i] == '"')
                    return BadQuoting;
                ++i;
            }
            token.text = text.mid(start, i - start);
        }
        tokens->append(token);
    }
    return NoError;
}

bool is(const Token& token, const char* word) {
    return !token.quoted && token.text.compare(word, Qt::CaseInsensitive) == 0;
}

int checkAlias(const Token& token) {
    return is(token, DeviceAlias) ? int(NoError) : int(UnknownAlias);
}

// After the path come the type and alias pairs, in either order and each exactly once, so open x
// alias MP3Play type mpegvideo parses. A repeated or unknown word is ExtraParameter. A word
// without its value, or a missing pair, is MissingParameter.
int parseOpen(const QList<Token>& tokens, Command* command) {
    if (tokens.size() < 2 || tokens[1].text.isEmpty())
        return MissingParameter;
    bool haveType = false;
    bool haveAlias = false;
    for (qsizetype i = 2; i < tokens.size(); i += 2) {
        const bool typeWord = is(tokens[i], "type");
        if (!(typeWord || is(tokens[i], "alias")) || (typeWord ? haveType : haveAlias))
            return ExtraParameter;
        if (i + 1 >= tokens.size())
            return MissingParameter;
        if (typeWord) {
            if (!is(tokens[i + 1], "MPEGVideo"))
                return UnknownDeviceType;
            haveType = true;
        } else {
            if (const int error = checkAlias(tokens[i + 1]))
                return error;
            haveAlias = true;
        }
    }
    if (!haveType || !haveAlias)
        return MissingParameter;
    command->verb = Command::Open;
    command->path = tokens[1].text;
    return NoError;
}

// A position: decimal digits only, at most nine of them (over 11 days).
int parseMilliseconds(const Token& token, qint64* ms) {
    // This also reads the setaudio volume. A sign, a quoted number or a tenth digit is BadNumber,
    // and nine digits keep toLongLong well inside qint64.
    if (token.quoted || token.text.isEmpty() || token.text.size() > 9)
        return BadNumber;
    for (const char c : token.text)
        if (c < '0' || c > '9')
            return BadNumber;
    *ms = token.text.toLongLong();
    return NoError;
}

// Checks come in order: count, alias, item, then extra words. So status Other length is
// UnknownAlias, and status MP3Play length now is ExtraParameter.
int parseStatus(const QList<Token>& tokens, Command* command) {
    if (tokens.size() < 3)
        return MissingParameter;
    if (const int error = checkAlias(tokens[1]))
        return error;
    if (is(tokens[2], "length"))
        command->item = Command::Length;
    else if (is(tokens[2], "position"))
        command->item = Command::Position;
    else
        return UnknownCommand;
    if (tokens.size() > 3)
        return ExtraParameter;
    command->verb = Command::Status;
    command->path.clear();
    return NoError;
}

int parsePlayFrom(const QList<Token>& tokens, Command* command) {
    // This is only reached with three or more words, so tokens[2] exists. A third word other than
    // from is ExtraParameter before the alias is checked.
    if (!is(tokens[2], "from") || tokens.size() > 4)
        return ExtraParameter;
    if (const int error = checkAlias(tokens[1]))
        return error;
    if (tokens.size() < 4)
        return MissingParameter;
    if (const int error = parseMilliseconds(tokens[3], &command->fromMs))
        return error;
    command->verb = Command::Play;
    command->path.clear();
    return NoError;
}

int parseSetAudio(const QList<Token>& tokens, Command* command) {
    if (tokens.size() < 5)
        return MissingParameter;
    if (const int error = checkAlias(tokens[1]))
        return error;
    if (!is(tokens[2], "volume") || !is(tokens[3], "to"))
        return UnknownCommand;
    if (tokens.size() > 5)
        return ExtraParameter;
    qint64 volume = 0;
    if (const int error = parseMilliseconds(tokens[4], &volume))
        return error;
    // The volume runs 0..1000, so 1001 is OutOfRange rather than BadNumber.
    if (volume > 1000)
        return OutOfRange;
    command->verb = Command::SetVolume;
    command->volume = int(volume);
    command->path.clear();
    return NoError;
}

int parse(const QByteArray& text, Command* command) {
    QList<Token> tokens;
    if (const int error = tokenize(text, &tokens))
        return error;
    if (tokens.isEmpty())
        return UnknownCommand;
    if (is(tokens[0], "open"))
        return parseOpen(tokens, command);
    if (is(tokens[0], "status"))
        return parseStatus(tokens, command);
    if (is(tokens[0], "setaudio"))
        return parseSetAudio(tokens, command);
    // This is reset before the play branches, so a plain play carries -1 rather than a position
    // from an earlier command.
    command->fromMs = -1;
    if (tokens.size() > 2 && is(tokens[0], "play"))
        return parsePlayFrom(tokens, command);
    Command::Verb verb;
    if (is(tokens[0], "play"))
        verb = Command::Play;
    else if (is(tokens[0], "stop"))
        verb = Command::Stop;
    else if (is(tokens[0], "close"))
        verb = Command::Close;
    else
        return UnknownCommand;
    // Stop or close with three or more words is ExtraParameter; play with that many was taken
    // above.
    if (tokens.size() < 2)
        return MissingParameter;
    if (tokens.size() > 2)
        return ExtraParameter;
    if (const int error = checkAlias(tokens[1]))
        return error;
    command->verb = verb;
    command->path.clear();
    return NoError;
}

} // namespace

// The padding of blanks or NULs is cut off before parsing. A failing open that filled the field,
// such as one whose closing quote was cut away, gives PathTooLong instead of BadQuoting.
int parseCommand(const QByteArray& text, Command* command) {
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0'))
        --end;
    const QByteArray trimmed = text.left(end);
    const int result = parse(trimmed, command);
    // A field filled to its last character (or but one, when the cut fell after a blank) was
    // cut short: an open command that then fails lost its end to a path too long for it.
    if (result != NoError && text.size() >= CommandFieldLength && trimmed.size() >= CommandFieldLength - 1 &&
        trimmed.left(5).compare("open ", Qt::CaseInsensitive) == 0)
        return PathTooLong;
    return result;
}

} // namespace media
