// Card operations on a large card, each beside a raw baseline doing the same work with std only.
// Run by hand: build-*/bench/bench_card
#include "card/advanced_string.h"
#include "card/card_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

// Ten thousand tracks make the listing, playlist and library file large enough that per-file
// costs, not fixed costs, dominate each timing.
constexpr int kTracks = 10000;
constexpr int kWithSettings = 1000;

// A card of 10,000 MP3 files, 1,000 of them with track settings, and a playlist of all of them.
struct BigCard {
    QTemporaryDir dir;
    QString root;
    QStringList library;

    BigCard() {
        root = dir.path() + u'/';
        QStringList entries;
        for (int i = 0; i < kTracks; ++i) {
            // The number is padded to five digits and the artist is i modulo 97, so i = 100 gives
            // "Track 00100 - Artist 3.mp3".
            const QString name = u"Track %1 - Artist %2.mp3"_s.arg(i, 5, 10, QChar(u'0')).arg(i % 97);
            touch(root + name, "ID3");
            // With 10,000 tracks and 1,000 with settings the step is 10, so tracks 0, 10, 20 and
            // so on get a settings file: exactly 1,000 of them.
            if (i % (kTracks / kWithSettings) == 0) {
                const QString adv = name + u"6V5 1A0 P10 3+10 3-20 P30"_s;
                touch(root + card::trackSettingsName(name), card::trackSettingsBytes(adv));
            }
            library << name;
            entries << card::defaultAdvString(name);
        }
        // The library is sorted once here, so BM_LibraryFile writes the same ordered list on every
        // iteration.
        card::sortLibrary(library);
        QDir(root).mkdir(u"Programs"_s);
        touch(root + u"Programs/Program1.txt"_s, card::listFileBytes(entries));
    }
    // Any failed write aborts the program, so no benchmark ever runs against a half-built card.
    static void touch(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
    }
    std::string rootPath() const { return QFile::encodeName(root).toStdString(); }
};

// Built once, on the first call, which happens before any timed loop; every benchmark then shares
// the same card.
BigCard& bigCard() {
    static BigCard card;
    return card;
}

// Reads up to the first carriage return, or the whole file if it has none; a file that cannot be
// opened gives an empty string.
std::string firstLineOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line, '\r');
    return line;
}

// ---- The library file for 10,000 names -----------------------------------------------------------

void BM_LibraryFile(benchmark::State& state) {
    BigCard& card = bigCard();
    for (auto _ : state) {
        // A true result is taken as a failure here.
        if (card::writeLibraryFile(card.root, card.library))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_LibraryFile)->Unit(benchmark::kMillisecond);

// Enumerate, read the same settings files, write the same bytes durably, with nothing else.
void BM_LibraryFile_Baseline(benchmark::State& state) {
    BigCard& card = bigCard();
    const fs::path root = card.rootPath();
    std::vector<std::string> library;
    for (const QString& name : card.library)
        library.push_back(QFile::encodeName(name).toStdString());
    for (auto _ : state) {
        std::unordered_set<std::string> files;
        // Collecting every name once turns the per-track existence test below into a hash lookup
        // rather than a filesystem call.
        for (const auto& entry : fs::directory_iterator(root)) {
            if (entry.is_regular_file())
                files.insert(entry.path().filename().string());
        }
        std::string out;
        // Each line is padded to 79 characters plus "\r\n", 81 bytes, and "end\r\n" adds 5, so the
        // string never reallocates.
        out.reserve(81 * library.size() + 5);
        for (const std::string& name : library) {
            // Swaps the four-character ".mp3" for ".adv": "Track 00010 - Artist 10.mp3" looks for
            // "Track 00010 - Artist 10.adv", and a track without one gets its name plus " V7".
            std::string adv = name.substr(0, name.size() - 4) + ".adv";
            adv = files.count(adv) ? firstLineOf(root / adv) : name + " V7";
            // Shorter lines are padded with spaces and longer ones cut, so every line is exactly
            // 79 characters.
            adv.resize(79, ' ');
            out += adv;
            out += "\r\n";
        }
        out += "end\r\n";
        // The fsync makes the write durable, matching what the measured library write is compared
        // against.
        const std::string path = (root / "Programs/RootDir.base").string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, out.data(), out.size()) != ssize_t(out.size()) || ::fsync(fd) != 0)
            state.SkipWithError("write failed");
        ::close(fd);
    }
}
BENCHMARK(BM_LibraryFile_Baseline)->Unit(benchmark::kMillisecond);

// ---- The library of 10,000 names listed and sorted -----------------------------------------------

void BM_ListLibrary(benchmark::State& state) {
    BigCard& card = bigCard();
    for (auto _ : state) {
        auto listed = card::listLibrary(card.root);
        card::sortLibrary(listed.value);
        // The directory also holds 1,000 settings files and the Programs folder, so the size check
        // passes only if the listing keeps the 10,000 MP3 names alone.
        if (!listed.ok() || listed.value.size() != kTracks)
            state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(listed);
    }
}
BENCHMARK(BM_ListLibrary)->Unit(benchmark::kMillisecond);

// Enumerate, keep the ".mp3" names and sort them with ICU's sort keys (case ignored), with nothing else.
void BM_ListLibrary_Baseline(benchmark::State& state) {
    BigCard& card = bigCard();
    const fs::path root = card.rootPath();
    UErrorCode status = U_ZERO_ERROR;
    // Secondary strength ignores letter case but still tells accents apart.
    UCollator* collator = ucol_open("en", &status);
    ucol_setStrength(collator, UCOL_SECONDARY);
    struct Keyed {
        std::string key;
        std::string name;
    };
    for (auto _ : state) {
        std::vector<Keyed> names;
        for (const auto& entry : fs::directory_iterator(root)) {
            std::string name = entry.path().filename().string();
            // A name of four characters or fewer cannot have anything before ".mp3", so it is
            // skipped along with the settings files and the folder.
            if (!entry.is_regular_file() || name.size() <= 4 || !name.ends_with(".mp3"))
                continue;
            // The fixed buffers fit these names of about 27 characters; status carries over
            // between calls and is checked once after the sort.
            UChar text[512];
            int32_t length = 0;
            u_strFromUTF8(text, 512, &length, name.data(), int32_t(name.size()), &status);
            uint8_t key[1024];
            const int32_t keyLength = ucol_getSortKey(collator, text, length, key, sizeof key);
            names.push_back({std::string(reinterpret_cast<const char*>(key), keyLength), std::move(name)});
        }
        // Names equal under the collator, such as ones differing only in case, fall back to byte
        // order, so the result is the same every run.
        std::sort(names.begin(), names.end(), [](const Keyed& a, const Keyed& b) {
            const int c = a.key.compare(b.key);
            return c != 0 ? c < 0 : a.name < b.name;
        });
        if (U_FAILURE(status) || names.size() != kTracks)
            state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(names);
    }
    ucol_close(collator);
}
BENCHMARK(BM_ListLibrary_Baseline)->Unit(benchmark::kMillisecond);

// ---- A 10,000-entry playlist opened, every entry tested for existence --------------------------

void BM_OpenPlaylist(benchmark::State& state) {
    BigCard& card = bigCard();
    for (auto _ : state) {
        // Opens Programs/Program1.txt, the playlist of all 10,000 tracks written by BigCard.
        const auto opened = card::openPlaylist(card.root, u"1"_s);
        if (!opened.ok() || opened.value.fileNames.size() != kTracks)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(BM_OpenPlaylist)->Unit(benchmark::kMillisecond);

void BM_OpenPlaylist_Baseline(benchmark::State& state) {
    BigCard& card = bigCard();
    const fs::path root = card.rootPath();
    for (auto _ : state) {
        std::ifstream in(root / "Programs/Program1.txt", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::unordered_set<std::string> files;
        for (const auto& entry : fs::directory_iterator(root)) {
            if (entry.is_regular_file())
                files.insert(entry.path().filename().string());
        }
        std::vector<std::string> found;
        std::vector<std::string> missing;
        std::size_t start = 0;
        while (start < bytes.size()) {
            std::size_t end = bytes.find('\r', start);
            if (end == std::string::npos)
                end = bytes.size();
            std::string line = bytes.substr(start, end - start);
            // Skips "\r\n" as two bytes and a lone "\r" or the end of the data as one.
            start = end + (end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
            // On an all-space line find_last_not_of gives npos and npos + 1 wraps to 0, so the
            // whole line is erased and then skipped as empty.
            line.erase(line.find_last_not_of(' ') + 1);
            line.erase(0, line.find_first_not_of(' '));
            if (line.empty() || line == "end" || line == "END")
                continue;
            const std::size_t mp3 = line.find(".mp3");
            // The name runs through the first ".mp3"; a line without one gives an empty name,
            // which is never in the set, so the line counts as missing.
            const std::string name = line.substr(0, mp3 == std::string::npos ? 0 : mp3 + 4);
            (files.count(name) ? found : missing).push_back(line);
        }
        // Every track was written to the card, so all 10,000 entries must be found.
        if (found.size() != kTracks)
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_OpenPlaylist_Baseline)->Unit(benchmark::kMillisecond);

// ---- 100,000 compose + read round trips ---------------------------------------------------------

constexpr int kRoundTrips = 100000;

void BM_RoundTrip(benchmark::State& state) {
    // A few settings that differ in one time, prepared outside the measured loop.
    std::vector<card::TrackSettings> inputs;
    for (int k = 0; k < 64; ++k) {
        // Each of the 64 inputs differs only in its second pause time, k times 467, so composing
        // cannot reuse one result.
        inputs.push_back(card::readAdvString(u"Intro.mp36V5 1A0 P10 3+10 3-20 P30 3+45 1X60"_s));
        inputs.back().pauses[1] = QString::number(k * 467);
    }
    for (auto _ : state) {
        for (int i = 0; i < kRoundTrips; ++i) {
            const card::ComposeResult composed = card::composeAdvString(inputs[i % 64]);
            const card::TrackSettings back = card::readAdvString(composed.text);
            benchmark::DoNotOptimize(back);
        }
    }
}
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMillisecond);

// The same string built from the same numbers and split and parsed back, with std strings.
void BM_RoundTrip_Baseline(benchmark::State& state) {
    // Seven cues matching the string above; c == 4 is the second "P" cue, whose time varies as (i
    // % 64) × 467, like pauses[1] in BM_RoundTrip.
    const int times[] = {0, 10, 10, 20, 30, 45, 60};
    const char* kinds[] = {"1A", "P", "3+", "3-", "P", "3+", "1X"};
    for (auto _ : state) {
        for (int i = 0; i < kRoundTrips; ++i) {
            std::string text = "Intro.mp36V5";
            char buf[16];
            for (int c = 0; c < 7; ++c) {
                const int t = c == 4 ? (i % 64) * 467 : times[c];
                text += ' ';
                text += kinds[c];
                // to_chars writes the digits into buf and returns the end, so only the digits are
                // appended.
                text.append(buf, std::to_chars(buf, buf + sizeof buf, t).ptr);
            }
            std::vector<std::string> fields;
            // Parsing starts after the first space, past "Intro.mp36V5"; after the last field pos
            // becomes size + 1 and the loop ends.
            std::size_t pos = text.find(' ') + 1;
            while (pos <= text.size()) {
                std::size_t end = text.find(' ', pos);
                if (end == std::string::npos)
                    end = text.size();
                // "P" cues have a one-character prefix, the others two: "3-20" skips "3-" and
                // reads 20.
                const std::size_t skip = text[pos] == 'P' ? 1 : 2;
                int value = 0;
                std::from_chars(text.data() + pos + skip, text.data() + end, value);
                fields.push_back(std::to_string(value));
                pos = end + 1;
            }
            benchmark::DoNotOptimize(fields);
        }
    }
}
BENCHMARK(BM_RoundTrip_Baseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
