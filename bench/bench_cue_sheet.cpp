// The cue sheet and the spreadsheet beside their baselines, in the same process:
// - a 100-entry cue sheet to PDF, beside Qt drawing the same number of pages of plain text in the
//   same fonts (the sheet's own lines, line for line);
// - a 10,000-entry playlist to CSV and back, beside writing and parsing the same bytes with a
//   plain join and split.

#include "card/cue_sheet.h"
#include "card/playlist_csv.h"
#include "printing/cue_sheet_print.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Picks one of four settings lines by i modulo 4 and puts i into its file name, so the 100 sheet
// entries cycle through the four, 25 each, and no two names are equal.
QString advOf(int i) {
    switch (i % 4) {
    case 0:
        return u"Intro %1.mp35V5 1A0 P10 3+10 3-20 P30 3+45 1X60"_s.arg(i);
    case 1:
        return u"Song, Part %1.mp36V7 1+1 2+2 8+3 8-4 8+5"_s.arg(i);
    case 2:
        return u"Quiet %1.mp3 V3 P95"_s.arg(i);
    default:
        return u"Thunder %1.mp32V9 4+12 4-40 5+60"_s.arg(i);
    }
}

// A loudness that swells and falls with some grain on top, as a song's does: a flat one would
// let the strip's outline collapse to a few corners.
QList<quint8> envelopeOf(int i) {
    // 9000 samples per entry. The swell runs from 20 to 200 and the grain from -32 to 31, so the
    // clamp to 0..255 only bites near the trough: a swell of 20 plus a grain of -32 gives 0.
    QList<quint8> env(9000);
    for (qsizetype k = 0; k < env.size(); ++k) {
        // Adding i to the phase shifts each entry's curve, so neighbouring strips do not come out
        // alike.
        const double swell = 110 + 90 * std::sin(double(k) / 350 + i);
        // The product wraps modulo 2^32 and the shift keeps its top six bits, 0 to 63. Subtracting
        // 32 centres them. At k = 0 and i = 0 this gives -32, so the first sample is 110 - 32 =
        // 78.
        const int grain = int((quint32(k) * 2654435761u + quint32(i)) >> 26) - 32;
        env[k] = quint8(std::clamp(int(swell) + grain, 0, 255));
    }
    return env;
}

card::CueSheet sheetOf(int entries) {
    QList<card::CueInput> inputs;
    for (int i = 0; i < entries; ++i)
        inputs.append({advOf(i), i % 10 == 9, 60'000 + i * 1000, envelopeOf(i), 100});
    return card::buildCueSheet(u"3"_s, u"Evening"_s, u"/media/SHOW"_s, inputs);
}

// The page count and both PDF benchmarks use this one layout, so the baseline fills the same
// printable area as the sheet.
void setUp(QPdfWriter& writer) {
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
}

// Paints the sheet once into a throwaway buffer only to learn how many pages it takes. An empty
// result counts as 0.
int cueSheetPages(const card::CueSheet& sheet) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    setUp(writer);
    return printing::paintCueSheet(writer, sheet, QDate(2026, 12, 13)).value_or(0);
}

void BM_CueSheetPdf100(benchmark::State& state) {
    // The sheet is built once outside the loop, so the timing covers the buffer, the writer and
    // the painting but not the sheet's construction.
    const card::CueSheet sheet = sheetOf(100);
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        setUp(writer);
        benchmark::DoNotOptimize(printing::paintCueSheet(writer, sheet, QDate(2026, 12, 13)));
    }
}

// The same pages of text: each entry's lines, in the sheet's fonts, without layout or strips.
void BM_PlainTextPdf_Baseline(benchmark::State& state) {
    const card::CueSheet sheet = sheetOf(100);
    const int pages = cueSheetPages(sheet);
    // Rounds up so every entry lands on some page. With 100 entries on 7 pages this gives (100 +
    // 6) / 7 = 15 per page, and the last page takes the remaining 10.
    const int perPage = int((sheet.entries.size() + pages - 1) / pages);
    QFont title(u"Liberation Sans"_s);
    title.setPointSizeF(10);
    title.setBold(true);
    QFont body(u"Liberation Sans"_s);
    body.setPointSizeF(8.5);
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        setUp(writer);
        QPainter p(&writer);
        // Eleven points in the writer's device units. At 1200 dpi that is 1200 / 72 × 11 ≈ 183.3
        // units per line.
        const double line = writer.logicalDpiY() / 72.0 * 11;
        for (int page = 0; page < pages; ++page) {
            // The writer already opens on a page, so only the later pages need newPage.
            if (page)
                writer.newPage();
            // Starts one line down so the sheet name's baseline is not on the top edge. Every
            // later line advances y before it is drawn.
            double y = line;
            p.setFont(title);
            p.drawText(QPointF(0, y), sheet.name);
            // The bound cuts the last page off at the entry count when that page holds fewer than
            // perPage.
            for (int i = page * perPage; i < std::min<int>((page + 1) * perPage, sheet.entries.size()); ++i) {
                const card::CueEntry& e = sheet.entries[i];
                // The title font is set again for each entry because the previous entry's lines
                // left the body font in place.
                p.setFont(title);
                p.drawText(QPointF(0, y += line), e.track);
                p.setFont(body);
                p.drawText(QPointF(0, y += line), card::runText(e));
                p.drawText(QPointF(0, y += line), card::fadeModeText(e.settings.fadeMode));
                QStringList switches;
                for (const card::CueSwitch& s : e.switches)
                    switches.append(card::switchText(s));
                p.drawText(QPointF(0, y += line), u"Outputs: "_s + switches.join(u", "_s));
                for (const QString& mark : e.marks)
                    p.drawText(QPointF(0, y += line), mark);
            }
        }
        // Ending the painter inside the loop puts the finishing of the PDF into the timing, as in
        // the cue sheet benchmark.
        p.end();
    }
    // Reporting the page count lets the two PDF benchmarks be set side by side per page.
    state.counters["pages"] = pages;
}

QList<card::CsvExportEntry> csvEntries() {
    QList<card::CsvExportEntry> entries;
    for (int i = 0; i < 10'000; ++i)
        entries.append({advOf(i), 60'000 + i});
    return entries;
}

void BM_CsvExport10k(benchmark::State& state) {
    const QList<card::CsvExportEntry> entries = csvEntries();
    for (auto _ : state)
        benchmark::DoNotOptimize(card::exportPlaylistCsv(entries));
}

// The same bytes from their fields already cut: a join per row and one conversion.
void BM_CsvWrite10k_Baseline(benchmark::State& state) {
    // The entries are exported once to get the exact bytes. mid(3) drops the three-byte UTF-8
    // byte-order mark, which the timed loop adds back.
    const QByteArray bytes = card::exportPlaylistCsv(csvEntries());
    QList<QStringList> rows;
    // Splitting on CRLF and comma, then joining on the same characters, rebuilds each non-empty
    // line exactly. This holds even where a name holds a comma, as the "Song, Part" names do.
    // SkipEmptyParts drops the empty piece after the last CRLF.
    for (const QString& line : QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s, Qt::SkipEmptyParts))
        rows.append(line.split(u','));
    for (auto _ : state) {
        QString text;
        for (const QStringList& row : rows)
            text += row.join(u',') + u"\r\n"_s;
        benchmark::DoNotOptimize(QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    }
}

void BM_CsvImport10k(benchmark::State& state) {
    const QByteArray bytes = card::exportPlaylistCsv(csvEntries());
    for (auto _ : state)
        benchmark::DoNotOptimize(card::importPlaylistCsv(bytes, [](const QString& name) { return name; }));
}

void BM_CsvParse10k(benchmark::State& state) {
    const QByteArray bytes = card::exportPlaylistCsv(csvEntries());
    // Times the record parser alone, between the full import and the plain split.
    for (auto _ : state)
        benchmark::DoNotOptimize(card::parseCsvRecords(bytes, u','));
}

void BM_CsvSplit10k_Baseline(benchmark::State& state) {
    const QByteArray bytes = card::exportPlaylistCsv(csvEntries());
    for (auto _ : state) {
        QList<QStringList> rows;
        for (const QString& line : QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s, Qt::SkipEmptyParts))
            rows.append(line.split(u','));
        benchmark::DoNotOptimize(rows);
    }
}

} // namespace

BENCHMARK(BM_CueSheetPdf100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextPdf_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvExport10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvWrite10k_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvImport10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvParse10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvSplit10k_Baseline)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Set before the application object is made, so Qt picks the offscreen platform and the
    // benchmarks run without a display. The fonts and PDF painting need the QGuiApplication.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
