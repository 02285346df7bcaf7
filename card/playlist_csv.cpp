/*
 * Writes a playlist as UTF-8 CSV and reads one back. Export puts a byte order mark and the fixed
 * header row first, then one row per entry: the settings read from its advanced string, one column
 * each, and the whole string last. Import guesses the separator from the first line and matches
 * header cells to the known columns by name. It then either rebuilds each row's string from its
 * setting columns or takes the string column as it stands, with a problem for every cell it cannot
 * use.
 */
#include "card/playlist_csv.h"

#include "card/advanced_string.h"
#include "card/device_rules.h"
#include "card/mp3_names.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace card {

namespace {

// Written before the header on export; decoded() drops it from the start of a file on import.
constexpr char kBom[] = "\xEF\xBB\xBF";

// Column indexes in csvHeaders' order: one Out column per output from Out1, AllOut after them,
// Count the number of columns.
enum Column { Row, File, Length, Volume, Fade, AutoNext, Pauses, Out1, AllOut = Out1 + kOutputs, Adv, Count };

// The bytes that make a field need quotes.
constexpr std::array<bool, 128> kSpecial = [] {
    std::array<bool, 128> special{};
    for (char c : {',', ';', '"', '\n', '\r'})
        special[size_t(c)] = true;
    return special;
}();

// A file's bytes written straight into one array as UTF-8, each field quoted (RFC 4180) only when
// it holds a separator, a quote or a line break. Callers make room before they write.
class Utf8Writer {
public:
    // The buffer is sized up front; m_p is the write position and m_end the end of the buffer.
    explicit Utf8Writer(qsizetype room) {
        m_bytes.resize(room);
        m_p = m_bytes.data();
        m_end = m_p + room;
    }

    // The put functions never check space, so callers ask for it here first. Growth at least
    // doubles, and the pointers are set again because resize may move the data: 100 used of 128
    // with 50 needed gives 256.
    void room(qsizetype n) {
        if (m_end - m_p >= n)
            return;
        const qsizetype used = pos();
        m_bytes.resize(std::max(2 * m_bytes.size(), used + n));
        m_p = m_bytes.data() + used;
        m_end = m_bytes.data() + m_bytes.size();
    }
    qsizetype pos() const { return m_p - m_bytes.constData(); }

    void put(char c) { *m_p++ = c; }
    void put(QByteArrayView bytes) {
        std::memcpy(m_p, bytes.data(), size_t(bytes.size()));
        m_p += bytes.size();
    }
    // A field's text, up to three bytes a character; it notes whether the field needs quotes.
    void put(QStringView text) {
        char* const start = m_p;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 0x80) {
                m_p = start;
                const QByteArray utf8 = text.toUtf8();
                put(QByteArrayView(utf8));
                m_special = m_special || std::any_of(utf8.begin(), utf8.end(),
                                                     [](char b) { return b >= 0 && kSpecial[size_t(b)]; });
                return;
            }
            *m_p++ = char(u);
            m_special = m_special || kSpecial[u];
        }
    }
    // Digits are written backwards into a local buffer; the magnitude is taken in unsigned
    // arithmetic, so even the lowest qint64 has one. -305 gives "305", then "-" in front.
    void putNumber(qint64 value) {
        char digits[24];
        char* const end = digits + sizeof digits;
        char* d = end;
        quint64 rest = value < 0 ? 0 - quint64(value) : quint64(value);
        do {
            *--d = char('0' + rest % 10);
            rest /= 10;
        } while (rest);
        if (value < 0)
            *--d = '-';
        put(QByteArrayView(d, end - d));
    }

    // Fields: begun, their text put, then ended, which quotes them when they need it.
    qsizetype beginField() {
        m_special = false;
        return pos();
    }
    // The field is moved right by its quote count plus two, copied from its end backwards, so no
    // byte is overwritten before it is read: a"b (3 bytes, one quote) becomes "a""b" (6 bytes).
    // room() runs before base is taken because it may move the buffer.
    void endField(qsizetype start) {
        if (!std::exchange(m_special, false))
            return;
        // In place: each quote doubled and the whole between quotes, written from the end back.
        const qsizetype end = pos();
        const qsizetype quotes = std::count(m_bytes.constData() + start, m_bytes.constData() + end, '"');
        room(quotes + 2);
        char* const base = m_bytes.data();
        const char* from = base + end;
        char* to = base + end + quotes + 2;
        m_p = to;
        *--to = '"';
        while (from != base + start) {
            const char c = *--from;
            *--to = c;
            if (c == '"')
                *--to = '"';
        }
        *--to = '"';
    }
    void putField(QStringView text) {
        const qsizetype start = beginField();
        put(text);
        endField(start);
    }

    QByteArray take() {
        m_bytes.truncate(pos());
        return std::move(m_bytes);
    }

private:
    QByteArray m_bytes;
    char* m_p = nullptr;
    char* m_end = nullptr;
    bool m_special = false; // the field being written needs quotes
};

// "on-off" pairs of one lane's times as one field; a pair with neither time keeps its place as "-".
void putPairs(Utf8Writer& out, const std::array<QStringView, kSlots>& times) {
    const qsizetype start = out.beginField();
    int last = kSlots - 1;
    while (last >= 0 && times[last].isEmpty())
        --last;
    for (int i = 0; i <= last; i += 2) {
        if (i)
            out.put(' ');
        out.put(times[i]);
        out.put('-');
        if (i + 1 < kSlots)
            out.put(times[i + 1]);
    }
    out.endField(start);
}

// A spreadsheet's clock in seconds: "1:30" and "0:01:30" both give 90 (m:ss or h:m:ss, with up to
// five digits of minutes and four of hours, and seconds below 60 in two digits); else nullopt.
std::optional<qint64> clockSeconds(QStringView token) {
    qint64 parts[3] = {};
    int count = 0;
    int digits = 0;
    for (qsizetype i = 0; i <= token.size(); ++i) {
        if (i == token.size() || token[i] == u':') {
            if (digits == 0)
                return std::nullopt;
            if (++count == 3 && i < token.size())
                return std::nullopt; // a fourth part
            digits = 0;
            continue;
        }
        const char16_t c = token[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        parts[count] = parts[count] * 10 + (c - u'0');
        if (++digits > 5)
            return std::nullopt;
    }
    if (count < 2)
        return std::nullopt;
    const qsizetype lastColon = token.lastIndexOf(u':');
    const QStringView secs = token.sliced(lastColon + 1);
    if (secs.size() != 2 || secs[0] > u'5')
        return std::nullopt;
    if (count == 3 && token.indexOf(u':') > 4)
        return std::nullopt; // more than four digits of hours
    return count == 3 ? parts[0] * 3600 + parts[1] * 60 + parts[2] : parts[0] * 60 + parts[1];
}

// A cell's time as seconds a box holds: digits as the device's rule reads them, or a clock.
std::optional<qint64> cellSeconds(QStringView token) {
    if (!token.contains(u':')) {
        const auto t = rules::boxTimeOf(token);
        return t ? std::optional<qint64>(*t) : std::nullopt;
    }
    const std::optional<qint64> seconds = clockSeconds(token);
    return seconds && *seconds <= rules::kLatestTime ? seconds : std::nullopt;
}

// A volume digit as text: shared, not made again for every row.
QString digitText(QChar digit) {
    static const QString digits[10] = {u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s,
                                       u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s};
    return digits[digit.unicode() - u'0'];
}

// The text a box gets for a cell's time: as written when it has no colon, else its seconds.
QString boxText(QStringView token, qint64 seconds) {
    return token.contains(u':') ? QString::number(seconds) : token.toString();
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

// RFC 4180 records out of decoded text, field by field. A field is a view into the text, or into a
// string of the reader's own when quotes made it other than one run of the text; either lasts
// until the next record is read.
class RecordReader {
public:
    RecordReader(QStringView text, QChar sep) : m_text(text), m_sep(sep) {}

    // A field stays a view while its characters lie in one run of the text. When a doubled quote
    // breaks the run, the run so far is copied into m_built and later characters are appended
    // there. "a,b" in quotes stays a view of a,b; "a""b" becomes a"b in m_built. Returns false
    // once the text is used up.
    bool next(QVarLengthArray<QStringView, 24>& fields) {
        fields.clear();
        m_built.clear();
        const qsizetype n = m_text.size();
        if (m_pos >= n)
            return false;
        const QChar* c = m_text.data();
        qsizetype begin = m_pos; // the field while it is one run of the text
        qsizetype end = m_pos;
        qsizetype built = -1; // else its string in m_built
        bool quotedField = false;
        bool inQuotes = false;
        bool any = false; // the record has begun
        auto fieldEmpty = [&] { return built < 0 ? begin == end : m_built[size_t(built)].isEmpty(); };
        auto add = [&](qsizetype i) {
            if (built < 0) {
                if (begin == end) {
                    begin = i;
                    end = i + 1;
                    return;
                }
                if (end == i) {
                    ++end;
                    return;
                }
                m_built.push_back(m_text.sliced(begin, end - begin).toString());
                built = qsizetype(m_built.size()) - 1;
            }
            m_built[size_t(built)] += c[i];
        };
        auto close = [&](qsizetype next) {
            fields.append(built < 0 ? m_text.sliced(begin, end - begin)
                                    : QStringView(m_built[size_t(built)]));
            begin = end = next;
            built = -1;
            quotedField = false;
        };
        for (qsizetype i = m_pos; i < n; ++i) {
            const QChar ch = c[i];
            if (inQuotes) {
                if (ch == u'"') {
                    if (i + 1 < n && c[i + 1] == u'"') {
                        add(i);
                        ++i;
                    } else {
                        inQuotes = false;
                    }
                } else {
                    add(i);
                }
                continue;
            }
            // A quote opens quoting only at the start of a field not quoted before; anywhere else
            // it is kept as text, so ab"c stays ab"c.
            if (ch == u'"' && fieldEmpty() && !quotedField) {
                inQuotes = quotedField = any = true;
            } else if (ch == m_sep) {
                close(i + 1);
                any = true;
            } else if (ch == u'\r' || ch == u'\n') {
                if (ch == u'\r' && i + 1 < n && c[i + 1] == u'\n')
                    ++i;
                close(i + 1);
                m_pos = i + 1;
                return true;
            } else {
                add(i);
                any = true;
            }
        }
        // The last record may lack a line break; text ending in one gives no empty extra record,
        // since the next call finds m_pos at the end.
        m_pos = n;
        if (!any && fieldEmpty())
            return false;
        close(n);
        return true;
    }

private:
    QStringView m_text;
    QChar m_sep;
    qsizetype m_pos = 0;
    std::vector<QString> m_built; // their texts stay put as the vector grows
};

// The byte order mark export writes is dropped before decoding.
QString decoded(QByteArrayView bytes) {
    if (bytes.startsWith(QByteArrayView(kBom, 3)))
        bytes = bytes.sliced(3);
    return QString::fromUtf8(bytes);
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
    // The header names hold no separator or quote, so they are joined without quoting; BOM, names
    // and CR LF are built once.
    static const QByteArray headerLine = kBom + csvHeaders().join(u',').toUtf8() + "\r\n";
    // A row holds its string about twice (the name, the times and the whole) and short fields besides.
    qsizetype room = headerLine.size();
    for (const CsvExportEntry& e : entries)
        room += 2 * e.advString.size() + 64;
    Utf8Writer out(room);
    out.put(QByteArrayView(headerLine));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const CsvExportEntry& e = entries[i];
        const TrackSettingsView s = readAdvStringView(e.advString);
        // The name, the times and the whole string are parts of it: three bytes a character each
        // at most, with their quotes, and the rest short.
        out.room(9 * e.advString.size() + 512);
        out.putNumber(i + 1);
        out.put(',');
        out.putField(s.trackName);
        out.put(',');
        // Left empty when the length is unknown; milliseconds are cut to whole seconds, 90500
        // giving 90.
        if (e.lengthMs)
            out.putNumber(*e.lengthMs / 1000);
        out.put(',');
        out.putField(s.volume);
        out.put(',');
        out.put(char('0' + std::clamp(s.fadeMode, 0, 9)));
        out.put(s.autoPlayNext ? QByteArrayView(",yes,") : QByteArrayView(",no,"));
        for (int p = 0; p < s.pauseCount; ++p) {
            if (p)
                out.put(' ');
            out.putNumber(s.pauses[p]);
        }
        for (int d = 0; d < kOutputs; ++d) {
            out.put(',');
            putPairs(out, s.outputs[d]);
        }
        out.put(',');
        putPairs(out, s.allOutputs);
        out.put(',');
        out.putField(e.advString);
        out.put(QByteArrayView("\r\n"));
    }
    return out.take();
}

// Counts separators outside quotes on the first line only; more semicolons wins, a tie or none
// gives a comma. a;b;c,d gives ';'.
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

// Fields are copied into strings because the reader's views last only until the next record.
QList<QStringList> parseCsvRecords(QByteArrayView bytes, QChar sep) {
    const QString text = decoded(bytes);
    RecordReader reader(text, sep);
    QList<QStringList> records;
    QVarLengthArray<QStringView, 24> fields;
    while (reader.next(fields)) {
        QStringList record;
        record.reserve(fields.size());
        for (QStringView f : fields)
            record.append(f.toString());
        records.append(std::move(record));
    }
    return records;
}

// Rows that importable() accepts, when they have no problems or their row number is in alsoKeep.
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
    const QString text = decoded(bytes);
    RecordReader reader(text, sniffSeparator(bytes));
    QVarLengthArray<QStringView, 24> fields;
    // The first record is the header; with none the file is reported empty at row 1.
    if (!reader.next(fields)) {
        result.fileProblems.append({1, {}, u"The file is empty."_s});
        return result;
    }
    QStringList header;
    for (QStringView f : fields)
        header.append(f.toString());
    QHash<QString, int> known;
    for (int c = 0; c < Count; ++c)
        known.insert(csvHeaders()[c].toLower(), c);
    std::array<int, Count> at;
    at.fill(-1);
    // Header cells are trimmed and lower-cased; a name that appears twice keeps its first column,
    // and unknown names are ignored.
    for (int i = 0; i < header.size(); ++i) {
        const auto it = known.constFind(header[i].trimmed().toLower());
        if (it != known.constEnd() && at[*it] < 0)
            at[*it] = i;
    }
    // Any column from Volume up to All Outputs means rows are built from columns and the string
    // column is ignored; only without them is "Advanced String" taken as is. "File,Advanced
    // String" reads the strings, "File,Volume,Advanced String" rebuilds them.
    const bool settingColumns =
        std::any_of(at.begin() + Volume, at.begin() + Adv + 0, [](int i) { return i >= 0; });
    const bool fromAdv = !settingColumns && at[Adv] >= 0;
    if (!fromAdv && at[File] < 0) {
        result.fileProblems.append(
            {1, {}, u"The file has no \"File\" column (nor an \"Advanced String\" one)."_s});
        return result;
    }

    result.rows.reserve(bytes.count('\n') + 1);
    // r counts records after the header, so row.row is r + 1 with the header as row 1; a blank
    // record is skipped but still counted.
    for (int r = 1; reader.next(fields); ++r) {
        if (std::all_of(fields.cbegin(), fields.cend(), [](QStringView f) { return f.trimmed().isEmpty(); }))
            continue;
        CsvImportRow row;
        row.row = r + 1;
        // A missing column, or a record too short to reach it, reads as empty.
        auto raw = [&](int column) {
            return at[column] >= 0 && at[column] < fields.size() ? fields[at[column]] : QStringView();
        };
        auto field = [&](int column) { return raw(column).trimmed(); };
        auto problem = [&](int column, const QString& text) {
            row.problems.append(
                {row.row, column >= 0 ? header.value(at[column]).trimmed() : QString(), text});
        };

        QString adv;
        QString name;
        int nameColumn = File;
        if (fromAdv) {
            // The string is taken raw, untrimmed, and the name is what it holds up to its first
            // lower-case ".mp3".
            adv = raw(Adv).toString();
            name = trackNameOf(adv);
            nameColumn = Adv;
        } else {
            name = field(File).toString();
        }
        // The name must hold a lower-case ".mp3"; anything after the first one is dealt with
        // below.
        if (name.isEmpty() || trackNameEnd(name) < 0) {
            problem(nameColumn, name.isEmpty()
                                    ? u"No file is named."_s
                                    : u"\"%1\" names no MP3 file (\".mp3\" at its end)."_s.arg(name));
            result.rows.append(std::move(row));
            continue;
        }
        // Without a lookup every name counts as on the card. A name not found is reported but the
        // row goes on; when found, rows built from columns take the card's spelling, while a
        // string from the file keeps its own.
        const std::optional<QString> found = onCard ? onCard(name) : std::optional<QString>(name);
        if (!found)
            problem(nameColumn, u"\"%1\" is not on the card."_s.arg(name));
        else if (!fromAdv)
            name = *found;

        if (!fromAdv) {
            TrackSettings s;
            // Cut after the first lower-case ".mp3", as the device reads it: "a.mp3.mp3" becomes
            // "a.mp3" with a problem.
            s.trackName = name.first(trackNameEnd(name));
            if (s.trackName.size() != name.size())
                problem(File, u"The device reads \"%1\" as \"%2\"."_s.arg(name, s.trackName));
            const QStringView volume = field(Volume);
            // QChar::isDigit accepts digits of other scripts too, so the value must also be ASCII.
            if (volume.size() == 1 && volume[0].isDigit() && volume[0].unicode() < 0x80)
                s.volume = digitText(volume[0]);
            else if (!volume.isEmpty())
                problem(Volume, u"\"%1\" is not a volume (one digit, 0 to 9)."_s.arg(volume));
            const QStringView fade = field(Fade);
            if (fade == u"0" || fade == u"1" || fade == u"2")
                s.fadeMode = fade[0].unicode() - u'0';
            else if (!fade.isEmpty())
                problem(Fade, u"\"%1\" is not a fade mode (0, 1 or 2)."_s.arg(fade));
            // Matched in any case; an empty cell leaves the setting as TrackSettings starts it.
            static constexpr std::array<QStringView, 5> yes{u"yes", u"y", u"true", u"1", u"on"};
            static constexpr std::array<QStringView, 5> no{u"no", u"n", u"false", u"0", u"off"};
            const QStringView next = field(AutoNext);
            if (isOneOf(next, yes))
                s.autoPlayNext = true;
            else if (!next.isEmpty() && !isOneOf(next, no))
                problem(AutoNext, u"\"%1\" is not yes or no."_s.arg(next));

            // Each pause takes the next slot; tokens beyond kSlots are reported, not stored.
            const auto pauses = tokens(field(Pauses));
            for (qsizetype i = 0; i < pauses.size(); ++i) {
                const std::optional<qint64> seconds = cellSeconds(pauses[i]);
                if (!seconds)
                    problem(Pauses, notATime(pauses[i]));
                else if (i >= kSlots)
                    problem(Pauses,
                            u"More than %1 pauses: \"%2\" has no place."_s.arg(kSlots).arg(pauses[i]));
                else
                    s.pauses[i] = boxText(pauses[i], *seconds);
            }
            for (int lane = 0; lane <= kOutputs; ++lane) {
                const int column = lane < kOutputs ? Out1 + lane : AllOut;
                auto& times = lane < kOutputs ? s.outputs[lane] : s.allOutputs;
                const auto pairs = tokens(field(column));
                for (qsizetype p = 0; p < pairs.size(); ++p) {
                    // Split at the first dash; an empty side counts as 0 seconds and gets an empty
                    // box: "60-" gives 60 and an empty off box, "-40" an empty on box and 40.
                    const qsizetype dash = pairs[p].indexOf(u'-');
                    const QStringView on = dash < 0 ? pairs[p] : pairs[p].first(dash);
                    const QStringView off = dash < 0 ? QStringView() : pairs[p].sliced(dash + 1);
                    const std::optional<qint64> onSeconds = on.isEmpty() ? 0 : cellSeconds(on);
                    const std::optional<qint64> offSeconds = off.isEmpty() ? 0 : cellSeconds(off);
                    if (!onSeconds || !offSeconds) {
                        problem(
                            column,
                            u"\"%1\" is not an on-off pair of times (such as 12-40 or 60-)."_s.arg(pairs[p]));
                    } else if (p >= kSlots / 2) {
                        problem(column, u"More than %1 on-off pairs: \"%2\" has no place."_s.arg(kSlots / 2)
                                            .arg(pairs[p]));
                    } else {
                        times[2 * p] = boxText(on, *onSeconds);
                        times[2 * p + 1] = boxText(off, *offSeconds);
                    }
                }
            }
            // A bad slot becomes a row problem with no column; the composed text is still taken.
            ComposeResult composed = composeAdvString(s, TimeRule::Typed);
            if (composed.status == ComposeResult::BadSlot)
                problem(-1, badSlotMessage(composed));
            adv = std::move(composed.text);
        }
        // Checked on both paths, a string from the file as well as a rebuilt one.
        const bool control =
            std::any_of(adv.cbegin(), adv.cend(), [](QChar c) { return c.unicode() < 0x20; });
        if (control) {
            // A line break or tab in a name would break the playlist file's lines.
            problem(nameColumn,
                    u"\"%1\" holds a line break or another control character."_s.arg(name.simplified()));
        } else if (adv.size() > kMaxAdvLength) {
            // The column is named only when the string came from the file.
            problem(fromAdv ? Adv : -1,
                    u"The entry's string has %1 characters; the device reads %2."_s.arg(adv.size())
                        .arg(kMaxAdvLength));
        } else {
            // Only a string free of controls and within kMaxAdvLength is stored in the row.
            row.advString = std::move(adv);
        }
        result.rows.append(std::move(row));
    }
    return result;
}

} // namespace card
