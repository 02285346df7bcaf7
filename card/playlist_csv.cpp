#include "card/playlist_csv.h"

#include "card/advanced_string.h"
#include "card/device_rules.h"
#include "card/mp3_names.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace card {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

enum Column { Row, File, Length, Volume, Fade, AutoNext, Pauses, Out1, AllOut = Out1 + kOutputs, Adv, Count };

bool isPlain(QStringView field) {
    return std::none_of(field.cbegin(), field.cend(), [](QChar c) {
        return c == u',' || c == u';' || c == u'"' || c == u'\n' || c == u'\r';
    });
}

// Appends a field, quoted only when it holds a separator, a quote or a line break.
void appendField(QString& out, QStringView field) {
    if (isPlain(field)) {
        out += field;
        return;
    }
    out += u'"';
    for (QChar c : field) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

// Ends a field written straight into out from start on, quoting it after all if it needs that.
void closeField(QString& out, qsizetype start) {
    const QStringView written = QStringView(out).sliced(start);
    if (isPlain(written))
        return;
    const QString field = written.toString();
    out.truncate(start);
    appendField(out, field);
}

void appendNumber(QString& out, qint64 value) {
    char16_t digits[24];
    char16_t* end = digits + std::size(digits);
    char16_t* p = end;
    const bool negative = value < 0;
    quint64 rest = negative ? 0 - quint64(value) : quint64(value);
    do {
        *--p = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest);
    if (negative)
        *--p = u'-';
    out += QStringView(p, end);
}

// "on-off" pairs of one lane's times as one field; a pair with neither time keeps its place as "-".
void appendPairs(QString& out, const std::array<QStringView, kSlots>& times) {
    const qsizetype start = out.size();
    int last = kSlots - 1;
    while (last >= 0 && times[last].isEmpty())
        --last;
    for (int i = 0; i <= last; i += 2) {
        if (i)
            out += u' ';
        out += times[i];
        out += u'-';
        if (i + 1 < kSlots)
            out += times[i + 1];
    }
    closeField(out, start);
}

// A spreadsheet's time as the seconds text of a slot: "90", "1:30" and "0:01:30" all give "90";
// anything else stays as written, for the device's rule to judge.
QString slotTextOf(QStringView token) {
    if (!token.contains(u':'))
        return token.toString();
    static const QRegularExpression clock(u"^(?:(\\d{1,4}):)?(\\d{1,5}):([0-5]\\d)$"_s);
    const QRegularExpressionMatch m = clock.match(token);
    if (!m.hasMatch())
        return token.toString();
    const qint64 seconds = m.capturedView(1).toLongLong() * 3600 + m.capturedView(2).toLongLong() * 60 +
                           m.capturedView(3).toInt();
    return QString::number(seconds);
}

bool isSlotTime(const QString& text) {
    return rules::boxTimeOf(text).has_value();
}

// The times of a cell, apart at blanks, commas and semicolons.
QVarLengthArray<QStringView, 12> tokens(QStringView field) {
    QVarLengthArray<QStringView, 12> parts;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= field.size(); ++i) {
        const bool gap = i == field.size() || field[i].isSpace() || field[i] == u',' || field[i] == u';';
        if (gap && start >= 0) {
            parts.append(field.sliced(start, i - start));
            start = -1;
        } else if (!gap && start < 0) {
            start = i;
        }
    }
    return parts;
}

QString notATime(QStringView token) {
    return u"\"%1\" is not a time (seconds, or m:ss)."_s.arg(token);
}

// Whether text is one of words, its case aside.
template <std::size_t N> bool isOneOf(QStringView text, const std::array<QStringView, N>& words) {
    return std::any_of(words.begin(), words.end(),
                       [text](QStringView w) { return text.compare(w, Qt::CaseInsensitive) == 0; });
}

} // namespace

const QStringList& csvHeaders() {
    static const QStringList headers = [] {
        QStringList h{u"Row"_s,       u"File"_s,           u"Length (s)"_s, u"Volume"_s,
                      u"Fade Mode"_s, u"Auto Play Next"_s, u"Pauses"_s};
        for (int d = 1; d <= kOutputs; ++d)
            h.append(u"Output %1"_s.arg(d));
        h.append({u"All Outputs"_s, u"Advanced String"_s});
        return h;
    }();
    return headers;
}

QByteArray exportPlaylistCsv(const QList<CsvExportEntry>& entries) {
    // A row holds its string twice (the name and the whole) and some short fields besides.
    qsizetype room = 0;
    for (const CsvExportEntry& e : entries)
        room += 2 * e.advString.size() + 64;
    QString text;
    text.reserve(room + 256);
    text += u'\uFEFF'; // the BOM, in the same one conversion to UTF-8
    text += csvHeaders().join(u',');
    text += u"\r\n"_s;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const CsvExportEntry& e = entries[i];
        const TrackSettingsView s = readAdvStringView(e.advString);
        appendNumber(text, i + 1);
        text += u',';
        appendField(text, s.trackName);
        text += u',';
        if (e.lengthMs)
            appendNumber(text, *e.lengthMs / 1000);
        text += u',';
        appendField(text, s.volume);
        text += u',';
        text += QChar(u'0' + std::clamp(s.fadeMode, 0, 9));
        text += s.autoPlayNext ? QStringView(u",yes,") : QStringView(u",no,");
        for (int p = 0; p < s.pauseCount; ++p) {
            if (p)
                text += u' ';
            appendNumber(text, s.pauses[p]);
        }
        for (int d = 0; d < kOutputs; ++d) {
            text += u',';
            appendPairs(text, s.outputs[d]);
        }
        text += u',';
        appendPairs(text, s.allOutputs);
        text += u',';
        appendField(text, e.advString);
        text += u"\r\n"_s;
    }
    return text.toUtf8();
}

QChar sniffSeparator(QByteArrayView bytes) {
    int commas = 0;
    int semicolons = 0;
    bool inQuotes = false;
    for (char c : bytes) {
        if (c == '"')
            inQuotes = !inQuotes;
        else if (!inQuotes && (c == '\n' || c == '\r'))
            break;
        else if (!inQuotes && c == ',')
            ++commas;
        else if (!inQuotes && c == ';')
            ++semicolons;
    }
    return semicolons > commas ? u';' : u',';
}

QList<QStringList> parseCsvRecords(QByteArrayView bytes, QChar sep) {
    if (bytes.startsWith(QByteArrayView(kBom, 3)))
        bytes = bytes.sliced(3);
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quotedField = false;
    bool inQuotes = false;
    bool any = false; // the record has begun
    const qsizetype n = text.size();
    const QChar* c = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = c[i];
        if (inQuotes) {
            if (ch == u'"') {
                if (i + 1 < n && c[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += ch;
            }
            continue;
        }
        if (ch == u'"' && field.isEmpty() && !quotedField) {
            inQuotes = quotedField = any = true;
        } else if (ch == sep) {
            record.append(std::exchange(field, {}));
            quotedField = false;
            any = true;
        } else if (ch == u'\r' || ch == u'\n') {
            if (ch == u'\r' && i + 1 < n && c[i + 1] == u'\n')
                ++i;
            record.append(std::exchange(field, {}));
            records.append(std::exchange(record, {}));
            quotedField = any = false;
        } else {
            field += ch;
            any = true;
        }
    }
    if (any || !field.isEmpty()) {
        record.append(field);
        records.append(record);
    }
    return records;
}

QStringList CsvImport::kept(const QList<int>& alsoKeep) const {
    QStringList advs;
    for (const CsvImportRow& r : rows)
        if (r.importable() && (r.problems.isEmpty() || alsoKeep.contains(r.row)))
            advs.append(r.advString);
    return advs;
}

int CsvImport::problemRows() const {
    return int(std::count_if(rows.cbegin(), rows.cend(),
                             [](const CsvImportRow& r) { return !r.problems.isEmpty(); }));
}

CsvImport importPlaylistCsv(QByteArrayView bytes, const CardFileLookup& onCard) {
    CsvImport result;
    const QList<QStringList> records = parseCsvRecords(bytes, sniffSeparator(bytes));
    if (records.isEmpty()) {
        result.fileProblems.append({1, {}, u"The file is empty."_s});
        return result;
    }
    QHash<QString, int> known;
    for (int c = 0; c < Count; ++c)
        known.insert(csvHeaders()[c].toLower(), c);
    std::array<int, Count> at;
    at.fill(-1);
    const QStringList& header = records.first();
    for (int i = 0; i < header.size(); ++i) {
        const auto it = known.constFind(header[i].trimmed().toLower());
        if (it != known.constEnd() && at[*it] < 0)
            at[*it] = i;
    }
    const bool settingColumns =
        std::any_of(at.begin() + Volume, at.begin() + Adv + 0, [](int i) { return i >= 0; });
    const bool fromAdv = !settingColumns && at[Adv] >= 0;
    if (!fromAdv && at[File] < 0) {
        result.fileProblems.append(
            {1, {}, u"The file has no \"File\" column (nor an \"Advanced String\" one)."_s});
        return result;
    }

    result.rows.reserve(records.size() - 1);
    for (qsizetype r = 1; r < records.size(); ++r) {
        const QStringList& rec = records[r];
        if (std::all_of(rec.cbegin(), rec.cend(),
                        [](const QString& f) { return QStringView(f).trimmed().isEmpty(); }))
            continue;
        CsvImportRow row;
        row.row = int(r) + 1;
        auto field = [&](int column) {
            return at[column] >= 0 ? rec.value(at[column]).trimmed() : QString();
        };
        auto problem = [&](int column, const QString& text) {
            row.problems.append(
                {row.row, column >= 0 ? header.value(at[column]).trimmed() : QString(), text});
        };

        QString adv;
        QString name;
        int nameColumn = File;
        if (fromAdv) {
            adv = rec.value(at[Adv]);
            name = trackNameOf(adv);
            nameColumn = Adv;
        } else {
            name = field(File);
        }
        if (name.isEmpty() || trackNameEnd(name) < 0) {
            problem(nameColumn, name.isEmpty()
                                    ? u"No file is named."_s
                                    : u"\"%1\" names no MP3 file (\".mp3\" at its end)."_s.arg(name));
            result.rows.append(row);
            continue;
        }
        const std::optional<QString> found = onCard ? onCard(name) : std::optional<QString>(name);
        if (!found)
            problem(nameColumn, u"\"%1\" is not on the card."_s.arg(name));
        else if (!fromAdv)
            name = *found;

        if (!fromAdv) {
            TrackSettings s;
            s.trackName = trackNameOf(name);
            if (s.trackName != name)
                problem(File, u"The device reads \"%1\" as \"%2\"."_s.arg(name, s.trackName));
            const QString volume = field(Volume);
            if (volume.size() == 1 && volume[0].isDigit() && volume[0].unicode() < 0x80)
                s.volume = volume;
            else if (!volume.isEmpty())
                problem(Volume, u"\"%1\" is not a volume (one digit, 0 to 9)."_s.arg(volume));
            const QString fade = field(Fade);
            if (fade == "0"_L1 || fade == "1"_L1 || fade == "2"_L1)
                s.fadeMode = fade.toInt();
            else if (!fade.isEmpty())
                problem(Fade, u"\"%1\" is not a fade mode (0, 1 or 2)."_s.arg(fade));
            static constexpr std::array<QStringView, 5> yes{u"yes", u"y", u"true", u"1", u"on"};
            static constexpr std::array<QStringView, 5> no{u"no", u"n", u"false", u"0", u"off"};
            const QString next = field(AutoNext);
            if (isOneOf(next, yes))
                s.autoPlayNext = true;
            else if (!next.isEmpty() && !isOneOf(next, no))
                problem(AutoNext, u"\"%1\" is not yes or no."_s.arg(next));

            const QString pauseField = field(Pauses);
            const auto pauses = tokens(pauseField);
            for (qsizetype i = 0; i < pauses.size(); ++i) {
                const QString t = slotTextOf(pauses[i]);
                if (!isSlotTime(t))
                    problem(Pauses, notATime(pauses[i]));
                else if (i >= kSlots)
                    problem(Pauses,
                            u"More than %1 pauses: \"%2\" has no place."_s.arg(kSlots).arg(pauses[i]));
                else
                    s.pauses[i] = t;
            }
            for (int lane = 0; lane <= kOutputs; ++lane) {
                const int column = lane < kOutputs ? Out1 + lane : AllOut;
                auto& times = lane < kOutputs ? s.outputs[lane] : s.allOutputs;
                const QString lanes = field(column);
                const auto pairs = tokens(lanes);
                for (qsizetype p = 0; p < pairs.size(); ++p) {
                    const qsizetype dash = pairs[p].indexOf(u'-');
                    const QString on = slotTextOf(dash < 0 ? pairs[p] : pairs[p].first(dash));
                    const QString off = dash < 0 ? QString() : slotTextOf(pairs[p].sliced(dash + 1));
                    if ((!on.isEmpty() && !isSlotTime(on)) || (!off.isEmpty() && !isSlotTime(off))) {
                        problem(
                            column,
                            u"\"%1\" is not an on-off pair of times (such as 12-40 or 60-)."_s.arg(pairs[p]));
                    } else if (p >= kSlots / 2) {
                        problem(column, u"More than %1 on-off pairs: \"%2\" has no place."_s.arg(kSlots / 2)
                                            .arg(pairs[p]));
                    } else {
                        times[2 * p] = on;
                        times[2 * p + 1] = off;
                    }
                }
            }
            const ComposeResult composed = composeAdvString(s, TimeRule::Typed);
            if (composed.status == ComposeResult::BadSlot)
                problem(-1, badSlotMessage(composed));
            adv = composed.text;
        }
        const bool control =
            std::any_of(adv.cbegin(), adv.cend(), [](QChar c) { return c.unicode() < 0x20; });
        if (control) {
            // A line break or tab in a name would break the playlist file's lines.
            problem(nameColumn,
                    u"\"%1\" holds a line break or another control character."_s.arg(name.simplified()));
        } else if (adv.size() > kMaxAdvLength) {
            problem(fromAdv ? Adv : -1,
                    u"The entry's string has %1 characters; the device reads %2."_s.arg(adv.size())
                        .arg(kMaxAdvLength));
        } else {
            row.advString = adv;
        }
        result.rows.append(row);
    }
    return result;
}

} // namespace card
