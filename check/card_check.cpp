/*
 * Checks a card folder and collects findings about its tracks, track settings files, playlists,
 * library file, root folder and free space. checkCard first rejects folders with nothing of a card
 * in them, then hands the listing to a Checker whose run() does all the work and passes each
 * finding to a FindingCollector that checkCard empties into the Report. While run() reads settings
 * files, playlists and the root on the calling thread, a thread pool probes the library's MP3
 * files into per-index result slots, counted under a mutex. Timing checks, loudness checks and
 * per-entry playlist checks wait for the probes, because they need the measured lengths and
 * loudness. checkLibraryFile and checkLibraryFiles check single files without a Checker.
 */
#include "check/card_check.h"

#include "card/card_files.h"
#include "check/name_rules.h"
#include "check/string_rules.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStorageInfo>
#include <QtConcurrent/QtConcurrentMap>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace check {

namespace {

Finding finding(Severity severity, const char* code, std::optional<QString> file, const QString& message) {
    Finding f;
    f.severity = severity;
    f.code = QString::fromLatin1(code);
    f.file = std::move(file);
    f.message = message;
    return f;
}

// `relative` is the path shown in the text and `file` is what the finding is attached to, so they
// can differ: an unreadable settings file is reported against its track.
Finding unreadableFile(const QString& relative, std::optional<QString> file, const QString& reason) {
    return finding(Severity::Error, "unreadable-file", std::move(file),
                   u"%1 cannot be read: %2. Copy what you can off the card and format it, or try "
                   "another card reader."_s.arg(relative, reason));
}

// What a probe found wrong with a track, if anything.
std::optional<Finding> trackFinding(const QString& name, const TrackInfo& info) {
    // An unreadable file gets only this finding, never the truncation or format findings below.
    if (info.unreadable)
        return unreadableFile(name, name, info.problem);
    // A truncated file is reported only when no other problem was found and a length was measured;
    // a file with a problem goes to notMpegAudio instead.
    if (info.problem.isEmpty() && info.truncated && info.lengthMs)
        return finding(Severity::Warning, "truncated-mp3", name,
                       u"The end of the file is missing: it plays for %1, then stops. Copy the track onto "
                       "the card again if it should play longer."_s.arg(formatLength(*info.lengthMs)));
    if (info.problem.isEmpty())
        return std::nullopt;
    return notMpegAudio(name, info.problem);
}

// Decimal units with one digit after the point: 1,500,000,000 bytes gives "1.5 GB", and
// 999,999,999 bytes rounds to "1000.0 MB" because it stays under the GB threshold.
QString megabytes(qint64 bytes) {
    if (bytes >= 1000LL * 1000 * 1000)
        return u"%1 GB"_s.arg(double(bytes) / 1e9, 0, 'f', 1);
    return u"%1 MB"_s.arg(double(bytes) / 1e6, 0, 'f', 1);
}

// A whole small file, or why it cannot be read. Larger files are refused before reading.
card::CardResult<QByteArray> readSmallFile(const QString& path, qint64 limit, const QString& kind) {
    // The lambda builds the refusal reason from the file's size, for example "It is 12.0 MB, far
    // larger than any playlist (… at most)".
    return card::readBounded(path, limit, [&](qint64 size) {
        return u"It is %1, far larger than any %2 (%3 at most), and is not read"_s.arg(megabytes(size), kind,
                                                                                       megabytes(limit));
    });
}

// One playlist file as readPlaylists found it; checkPlaylists empties it once its entries are
// parsed.
struct PlaylistRead {
    QString number;
    QString relative; // "Programs/Program3.txt" as on the card
    QByteArray bytes;
};

// Runs one check. It holds references to the options, report and collector, so those must outlive
// it, and run() is meant to be called once.
class Checker {
public:
    Checker(const QString& root, card::CardFolder folder, const CheckOptions& options, Report& report,
            FindingCollector& found)
        : m_root(root), m_folder(std::move(folder)), m_options(options), m_report(report), m_found(found) {}

    // The pool's lambda captures `this` and writes m_results, so destruction must wait for it even
    // when run() returned early.
    ~Checker() {
        // A check that stops early still waits for the probes that use this object.
        m_future.cancel();
        m_future.waitForFinished();
    }

    // The order matters: probes start first so they overlap the reading, and anything that needs
    // track lengths or loudness runs only after finishProbes.
    void run() {
        m_library = m_folder.files();
        m_library.removeIf([](const QString& name) { return !card::isLibraryName(name); });
        card::sortLibrary(m_library);
        // The probes run on the pool while this thread reads everything else.
        if (m_options.probe)
            startProbes(m_library);
        // m_libraryNames is filled before readPlaylists, which uses it to tell playlist-only
        // tracks from library tracks.
        findSettingsFiles();
        m_libraryNames = QSet<QString>(m_library.cbegin(), m_library.cend());
        readPlaylists();
        if (stopped())
            return;

        // Playlist-only tracks are probed only when probing is on; otherwise m_extraNames stays
        // empty.
        if (m_options.probe) {
            m_extraNames = QStringList(m_playlistOnly.cbegin(), m_playlistOnly.cend());
            m_extraNames.sort();
        }
        // One unit per pool probe, per extra probe, per settings file and per selector number,
        // plus one for the library file.
        m_total = int(m_probeNames.size() + m_extraNames.size() + m_settings.size()) +
                  int(card::selectorNumbers().size()) + 1;
        progress();
        scanRoot();
        for (const QString& name : std::as_const(m_library))
            add(nameFindings(name));
        checkSettingsFiles();
        if (stopped())
            return;
        // Needs m_cardStrings and m_unknownStrings, which checkSettingsFiles fills.
        checkLibraryFile();
        checkFreeSpace();
        finishProbes();
        // A card removed during the long probe wait is caught here before its read errors become
        // findings.
        if (stopped() || gone())
            return;
        // Settings-file strings held back until now; a track without a probe result has no entry
        // in m_lengths, so value() gives an empty optional.
        for (const TimedString& t : std::as_const(m_timed))
            add(timeFindings(t.adv, m_lengths.value(t.track), t.place));
        // With the lengths known each entry is checked whole, one playlist at a time.
        checkPlaylists();
        if (stopped())
            return;
        // A last look for a card removed during the playlist checks, which clears the findings if
        // it is gone.
        gone();
    }

private:
    // Turns a set cancel flag into Cancelled only while the status is still Checked, and reports
    // true for any status but Checked, so NotACard also stops the run.
    bool stopped() {
        if (m_report.status == Report::Checked && m_options.cancel && m_options.cancel->load())
            m_report.status = Report::Cancelled;
        return m_report.status != Report::Checked;
    }

    // A card taken out while it is checked: its findings would only be read errors.
    bool gone() {
        if (m_report.status == Report::NotACard)
            return true;
        if (QFileInfo(m_root).isDir())
            return false;
        m_report.status = Report::NotACard;
        m_report.failure =
            u"%1: the folder went away during the check (was the card taken out?)"_s.arg(m_root);
        m_found.clear();
        return true;
    }

    // Counts one unit of this thread's own work; probes are counted separately in m_probesDone.
    void step() {
        ++m_done;
        progress();
    }
    // Pool threads increment m_probesDone, so it is read under the mutex. The callback itself runs
    // outside the lock.
    void progress() {
        if (!m_options.progress)
            return;
        int probed = 0;
        {
            std::lock_guard lock(m_mutex);
            probed = m_probesDone;
        }
        m_options.progress(m_done + probed, m_total);
    }

    void add(Finding f) { m_found.add(std::move(f)); }
    void add(QList<Finding> list) { m_found.addForEntry(std::move(list)); }

    void unreadable(const QString& relative, std::optional<QString> file, const card::CardError& error) {
        add(unreadableFile(relative, std::move(file), error.reason));
    }

    // Entries the computer leaves, and MP3 files the library leaves out.
    void scanRoot() {
        // Listed once; the same entries feed the metadata check and leftOutOfLibrary.
        const QList<RootEntry> entries = listRoot(m_root);
        for (const RootEntry& entry : entries) {
            const QString message = metadataMessage(entry.name, entry.isDir);
            if (!message.isEmpty())
                add(finding(Severity::Warning, "hidden-metadata", entry.name, message));
        }
        for (const QString& name : undecodableNames(m_root)) {
            add(finding(Severity::Warning, "undecodable-name", name,
                        u"The name is not written in UTF-8 (the bytes shown as \\x.. are another character "
                        "set's), so no path leads to the file: the library leaves it out and no playlist can "
                        "play it. Rename it on the computer that wrote it."_s));
        }
        // leftOutOfLibrary fills this with folders it could not read.
        QList<UnreadableFolder> unreadableFolders;
        QMap<QString, int> perFolder;
        for (const LeftOutGroup& group : leftOutOfLibrary(m_root, entries, &unreadableFolders)) {
            for (const QString& file : group.files) {
                if (group.reason == LeftOutGroup::ExtensionCase) {
                    // chopped(4) drops the four-character extension: "Song.MP3" becomes
                    // "Song.mp3".
                    const QString lower = file.chopped(4) + ".mp3"_L1;
                    add(finding(Severity::Warning, "upper-case-extension", file,
                                u"The extension is not lower-case \".mp3\", so the library leaves the file "
                                "out and it cannot be put in a playlist. Rename it to \"%1\"."_s.arg(lower)));
                } else if (group.reason == LeftOutGroup::InFolder) {
                    // Files are counted by their top folder: "Shows/Act 1/a.mp3" counts for
                    // "Shows". Hidden folders and folders already reported as metadata are not
                    // counted.
                    const QString top = file.section(u'/', 0, 0);
                    if (!top.startsWith(u'.') && metadataMessage(top, true).isEmpty())
                        ++perFolder[top];
                }
            }
        }
        for (const UnreadableFolder& folder : std::as_const(unreadableFolders)) {
            add(finding(Severity::Warning, "unreadable-folder", folder.path,
                        u"The folder cannot be read (%1), so the check passed over it: MP3 files in it "
                        "are not counted."_s.arg(folder.reason)));
        }
        // QMap keeps the folders sorted, giving one finding per folder in name order.
        for (auto it = perFolder.cbegin(); it != perFolder.cend(); ++it) {
            const QString count = it.value() == 1 ? u"1 MP3 file"_s : u"%1 MP3 files"_s.arg(it.value());
            add(finding(Severity::Information, "mp3-in-folder", it.key(),
                        u"The folder holds %1; the device plays the card's root folder only. Move the "
                        "tracks to the root folder if the show needs them."_s.arg(count)));
        }
    }

    // Each library track's settings name is looked up on the card. Every .adv file that no track
    // claims is reported as an orphan, and the message suggests the track name made from it, so
    // "Intro.adv" suggests "Intro.mp3".
    void findSettingsFiles() {
        QSet<QString> claimed;
        for (const QString& name : std::as_const(m_library)) {
            const QString settingsName = card::trackSettingsName(name);
            if (!card::isPlainName(settingsName))
                continue;
            if (const auto found = m_folder.findFile(settingsName)) {
                m_settings.insert(name, *found);
                claimed.insert(*found);
            }
        }
        // All files in the folder, not only library names, so a settings file beside a non-library
        // file is also reported.
        for (const QString& name : m_folder.files()) {
            if (!name.endsWith(".adv"_L1, Qt::CaseInsensitive) || claimed.contains(name))
                continue;
            add(finding(Severity::Information, "orphan-settings", name,
                        u"The file holds track settings, but the card has no \"%1\" for them. Delete it, or "
                        "copy the track back to the card."_s.arg(name.chopped(4) + ".mp3"_L1)));
        }
    }

    // Does nothing when there is no Programs folder. In that case m_programs stays empty and
    // checkLibraryFile reports the library file as missing.
    void readPlaylists() {
        const auto programs = m_folder.findFolder(u"Programs"_s);
        if (!programs)
            return;
        const auto folder = card::CardFolder::read(m_root + *programs);
        if (!folder.ok()) {
            unreadable(*programs, std::nullopt, *folder.error);
            return;
        }
        m_programs = folder.value;
        m_programsName = *programs;
        for (const QString& number : card::selectorNumbers()) {
            // findFile gives the card's own spelling, which is what the relative path and the
            // reads use.
            const auto name = m_programs->findFile(u"Program"_s + number + ".txt"_L1);
            if (!name)
                continue;
            PlaylistRead p;
            p.number = number;
            p.relative = m_programsName + u'/' + *name;
            const auto bytes =
                readSmallFile(m_programs->path() + *name, card::kMaxPlaylistFileBytes, u"playlist"_s);
            if (!bytes.ok()) {
                // The finding is tied to the playlist by its number, not to a file.
                Finding f = unreadableFile(p.relative, std::nullopt, bytes.error->reason);
                f.playlist = number;
                add(std::move(f));
                continue;
            }
            // Only the bytes are kept (a playlist's parsed entries take many times their size);
            // the entries are read again one playlist at a time when they are checked.
            p.bytes = bytes.value;
            // Parsed once here only to find tracks the playlists play that the library leaves out.
            // The entries are dropped again to save memory.
            for (const card::PlaylistEntry& entry : card::parsePlaylist(p.bytes)) {
                if (const auto found = onCard(entry.fileName); found && !m_libraryNames.contains(*found))
                    m_playlistOnly.insert(*found);
            }
            m_playlists.append(p);
        }
    }

    // m_results is sized before the pool starts, so it never reallocates while probes write into
    // it. Each index writes only its own slot, so results need no lock. m_probeNames is not
    // changed until finishProbes has waited for the pool.
    void startProbes(const QStringList& names) {
        m_probeNames = names;
        m_results.assign(std::size_t(names.size()), TrackInfo{});
        m_indices.resize(names.size());
        for (int i = 0; i < int(names.size()); ++i)
            m_indices[i] = i;
        // With no names m_future stays a default future, and finishProbes' wait loop does not run.
        if (names.isEmpty())
            return;
        m_future = QtConcurrent::map(m_indices, [this](int& i) {
            // After a cancel a probe skips the work but is still counted, so the wait in
            // finishProbes ends; its slot keeps a default TrackInfo.
            if (!m_options.cancel || !m_options.cancel->load())
                m_results[std::size_t(i)] = m_options.probe(m_root + m_probeNames[i]);
            {
                std::lock_guard lock(m_mutex);
                ++m_probesDone;
            }
            m_wake.notify_one();
        });
    }

    // Probes the playlist-only tracks on this thread, then waits until the pool has counted every
    // library probe.
    void finishProbes() {
        // Files only playlists name (rare) are probed here, beside the pool's work.
        QList<TrackInfo> extras;
        for (const QString& name : std::as_const(m_extraNames)) {
            if (stopped())
                break;
            extras.append(m_options.probe(m_root + name));
            step();
        }
        const int n = int(m_probeNames.size());
        int shown = -1;
        std::unique_lock lock(m_mutex);
        while (m_probesDone < n) {
            // Woken by every file, and now and then to see a cancel set by another thread.
            m_wake.wait_for(lock, std::chrono::milliseconds(50), [&] { return m_probesDone != shown; });
            if (m_probesDone != shown) {
                shown = m_probesDone;
                // progress() locks m_mutex itself and std::mutex is not recursive, so the lock
                // must be released around the call.
                lock.unlock();
                progress();
                lock.lock();
            }
            if (m_options.cancel && m_options.cancel->load())
                break;
        }
        lock.unlock();
        // Cancels anything still queued and waits, so m_probeNames and m_results can be changed
        // safely below.
        m_future.cancel();
        m_future.waitForFinished();
        if (stopped())
            return;
        // The pool is done with both lists now.
        m_probeNames.append(m_extraNames.first(extras.size()));
        m_results.insert(m_results.end(), extras.cbegin(), extras.cend());
        // Results are by index; lengths and loudness are re-keyed by on-card name for the playlist
        // checks.
        for (int i = 0; i < int(m_probeNames.size()); ++i) {
            const TrackInfo& info = m_results[std::size_t(i)];
            m_lengths.insert(m_probeNames[i], info.lengthMs);
            if (info.loudness)
                m_loudness.insert(m_probeNames[i], info);
            if (auto f = trackFinding(m_probeNames[i], info))
                add(std::move(*f));
        }
    }

    // A settings file that cannot be read sets m_unknownStrings, which makes checkLibraryFile skip
    // its comparison. An empty file stands in as the default string, which is what the device
    // would use.
    void checkSettingsFiles() {
        for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it) {
            if (stopped())
                return;
            const QString& track = it.key();
            const QString& settingsName = it.value();
            const auto bytes =
                readSmallFile(m_root + settingsName, card::kMaxFirstLineFileBytes, u"track settings file"_s);
            step();
            if (!bytes.ok()) {
                unreadable(settingsName, track, *bytes.error);
                m_unknownStrings = true;
                continue;
            }
            const auto line = card::parseTrackSettings(bytes.value);
            const Place place{track, std::nullopt, std::nullopt, u"\"%1\""_s.arg(settingsName)};
            if (!line) {
                add(finding(
                    Severity::Error, "bad-string", track,
                    u"\"%1\" is empty, so the track plays with the default settings. Save the track's "
                    "settings again, or delete the file."_s.arg(settingsName)));
                m_cardStrings.insert(track, card::defaultAdvString(track));
                continue;
            }
            m_cardStrings.insert(track, *line);
            add(badStringFindings(*line, place, track));
            // Kept for timeFindings, which needs the track's length and runs after the probes.
            m_timed.append({*line, track, place});
        }
    }

    // Names that are not plain, for example ones holding a path, are never looked up and count as
    // not on the card.
    std::optional<QString> onCard(const QString& fileName) const {
        return card::isPlainName(fileName) ? m_folder.findFile(fileName) : std::nullopt;
    }

    // Playlists are parsed again one at a time, so only one playlist's entries are held in memory
    // at once.
    void checkPlaylists() {
        for (PlaylistRead& read : m_playlists) {
            if (stopped())
                return;
            step();
            // std::exchange leaves an empty PlaylistRead behind, and clearing p.bytes after
            // parsing frees the file's bytes as well.
            PlaylistRead p = std::exchange(read, {});
            const QList<card::PlaylistEntry> entries = card::parsePlaylist(p.bytes);
            p.bytes.clear();
            if (entries.isEmpty()) {
                Finding f =
                    finding(Severity::Warning, "empty-playlist", std::nullopt,
                            u"Playlist %1 has no entries: the device plays nothing when it is chosen. "
                            "Add tracks to it, or delete it."_s.arg(p.number));
                f.playlist = p.number;
                add(f);
                continue;
            }
            add(loudnessJumps(entries, p));
            // The cache maps an entry's string and track to its bad-string and timing findings. It
            // is cleared entirely when it reaches 1024 keys, which bounds its memory on long
            // playlists.
            constexpr qsizetype kRememberedLines = 1024;
            QHash<QString, std::pair<QList<Finding>, QList<Finding>>> seen;
            for (int row = 0; row < entries.size(); ++row) {
                const card::PlaylistEntry& entry = entries[row];
                const std::optional<QString> found = onCard(entry.fileName);
                const Place place{entry.fileName.isEmpty() ? std::nullopt
                                                           : std::optional<QString>(entry.fileName),
                                  p.number, row + 1, p.relative};
                QList<Finding> bad;
                if (entry.fileName.isEmpty()) {
                    Finding f =
                        finding(Severity::Error, "missing-entry", std::nullopt,
                                u"Entry %1 of playlist %2 (\"%3\") names no MP3 file, so the device has "
                                "nothing to play there. Remove the entry."_s.arg(row + 1)
                                    .arg(p.number, entry.advString));
                    bad.append(f);
                } else if (!found) {
                    bad.append(
                        finding(Severity::Error, "missing-entry", entry.fileName,
                                u"Entry %1 of playlist %2 plays \"%3\", which is not on the card. Copy "
                                "the file to the card's root folder, or remove the entry."_s.arg(row + 1)
                                    .arg(p.number, entry.fileName)));
                } else {
                    // Shows repeat lines: a line's findings differ from another's only in the row.
                    const QString key = entry.advString + u'\n' + *found;
                    auto known = seen.constFind(key);
                    if (known == seen.constEnd()) {
                        if (seen.size() >= kRememberedLines)
                            seen.clear();
                        known =
                            seen.insert(key, {badStringFindings(entry.advString, place),
                                              timeFindings(entry.advString, m_lengths.value(*found), place)});
                    }
                    // Each list is taken by value, so setting the entry number changes a copy and
                    // the cached findings stay row-free.
                    for (QList<Finding> same : {known->first, known->second}) {
                        for (Finding& f : same)
                            f.entry = row + 1;
                        add(std::move(same));
                    }
                }
                // Only the missing-entry findings end up in `bad`; they get both their playlist
                // and their entry here.
                for (Finding& f : bad) {
                    f.playlist = p.number;
                    f.entry = row + 1;
                }
                add(bad);
            }
        }
    }

    // Entries that play 3 LU or more louder or quieter than the entry before them.
    QList<Finding> loudnessJumps(const QList<card::PlaylistEntry>& entries, const PlaylistRead& p) const {
        QList<Finding> jumps;
        const TrackInfo* before = nullptr;
        QString beforeName;
        for (int row = 0; row < entries.size(); ++row) {
            const std::optional<QString> found = onCard(entries[row].fileName);
            const auto info = found ? m_loudness.constFind(*found) : m_loudness.cend();
            const TrackInfo* now = info == m_loudness.cend() ? nullptr : &*info;
            if (now && before && std::abs(*now->loudness - *before->loudness) >= kLoudnessJumpLu) {
                const double difference = *now->loudness - *before->loudness;
                Finding f = finding(
                    Severity::Warning, "loudness-jump", *found,
                    u"Entry %1 of playlist %2 (\"%3\", %4 LUFS) plays %5 LU %6 than the entry before it "
                    "(\"%7\", %8 LUFS). Levelled to %9 LUFS, \"%3\" would change by %10 and \"%7\" by %11."_s
                        .arg(row + 1)
                        .arg(p.number, *found, number(*now->loudness), number(std::abs(difference)),
                             difference > 0 ? u"louder"_s : u"quieter"_s, beforeName,
                             number(*before->loudness), number(now->levelTarget))
                        .arg(change(now->levelChangeDb), change(before->levelChangeDb)));
                f.playlist = p.number;
                f.entry = row + 1;
                jumps.append(std::move(f));
            }
            before = now;
            beforeName = found.value_or(QString());
        }
        return jumps;
    }
    // One digit after the point: -18 becomes "-18.0".
    static QString number(double value) { return QString::number(value, 'f', 1); }
    // Positive values get a plus sign: 2.5 gives "+2.5 dB", -1 gives "-1.0 dB" and 0 gives "0.0
    // dB".
    static QString change(std::optional<double> db) {
        if (!db)
            return u"nothing (it cannot be measured)"_s;
        return (*db > 0 ? u"+"_s : QString()) + number(*db) + u" dB"_s;
    }

    // Builds the list the library file should hold from each track's settings string, or its
    // default. It is skipped when a settings file was unreadable, because the expected list cannot
    // be known then.
    void checkLibraryFile() {
        step();
        if (m_library.isEmpty() || m_unknownStrings)
            return; // the tool leaves the file alone while the library is empty
        QStringList expected;
        for (const QString& name : std::as_const(m_library))
            expected.append(m_cardStrings.value(name, card::defaultAdvString(name)));
        // The path shown falls back to card::libraryFile() when the card has no Programs folder.
        const QString relative =
            m_programsName.isEmpty() ? card::libraryFile() : m_programsName + "/RootDir.txt"_L1;
        const auto name = m_programs ? m_programs->findFile(u"RootDir.txt"_s) : std::nullopt;
        const QString advice = u"Choosing the card in Veltrio Playlist Setup writes it again."_s;
        if (!name) {
            add(finding(Severity::Information, "library-file-stale", std::nullopt,
                        u"%1 is missing, so the device has no list of the card's tracks. "_s.arg(relative) +
                            advice));
            return;
        }
        const auto bytes =
            readSmallFile(m_programs->path() + *name, card::kMaxPlaylistFileBytes, u"library file"_s);
        if (!bytes.ok()) {
            unreadable(m_programsName + u'/' + *name, std::nullopt, *bytes.error);
            return;
        }
        // Identical bytes mean the file is current and nothing is reported.
        if (bytes.value == card::listFileBytes(expected))
            return;
        const QList<card::PlaylistEntry> lines = card::parsePlaylist(bytes.value);
        QSet<QString> current;
        // Each expected line is turned into text with its last two characters dropped and blanks
        // trimmed, then compared with the parsed lines' advanced strings. Only lines that match no
        // expected entry get bad-string findings.
        for (const QString& adv : std::as_const(expected))
            current.insert(QString::fromLatin1(card::entryLine(adv)).chopped(2).trimmed());
        for (int row = 0; row < lines.size(); ++row) {
            if (current.contains(lines[row].advString))
                continue;
            const Place place{lines[row].fileName.isEmpty() ? std::nullopt
                                                            : std::optional<QString>(lines[row].fileName),
                              std::nullopt, row + 1, m_programsName + u'/' + *name};
            QList<Finding> bad = badStringFindings(lines[row].advString, place);
            for (Finding& f : bad)
                f.entry = row + 1;
            add(bad);
        }
        // The counts compare line totals: "it lists 40, the card holds 42".
        add(finding(Severity::Information, "library-file-stale", std::nullopt,
                    u"%1 does not list the card's tracks as they are now (it lists %2, the card holds %3). "_s
                            .arg(m_programsName + u'/' + *name)
                            .arg(lines.size())
                            .arg(m_library.size()) +
                        advice));
    }

    void checkFreeSpace() {
        if (!m_options.freeSpace)
            return;
        const auto space = m_options.freeSpace(m_root);
        // With no total size the percentage test has nothing to compare against, so the check is
        // skipped.
        if (!space || space->bytesTotal <= 0)
            return;
        // Both limits must hold. Multiplying instead of dividing keeps the test in whole numbers:
        // with 1 GB free of 32 GB the left side is 100 GB and the right side is 32 GB times
        // kLowSpacePercent, so the percent test passes only when that constant is 3 or less.
        if (space->bytesAvailable >= kLowSpaceBytes &&
            space->bytesAvailable * 100 >= space->bytesTotal * kLowSpacePercent)
            return;
        add(finding(Severity::Warning, "low-space", std::nullopt,
                    u"Only %1 of %2 are free on the card: saving a playlist or track settings may fail. Make "
                    "room by deleting tracks the shows do not need."_s.arg(megabytes(space->bytesAvailable),
                                                                           megabytes(space->bytesTotal))));
    }

    const QString m_root;
    const card::CardFolder m_folder;
    const CheckOptions& m_options;
    Report& m_report;
    FindingCollector& m_found;

    QStringList m_library;                 // sorted as the tool lists it
    QMap<QString, QString> m_settings;     // library name -> its settings file on the card
    QHash<QString, QString> m_cardStrings; // library name -> advanced string from its settings file
    bool m_unknownStrings = false;         // a settings file could not be read
    // Set only when the Programs folder was found and read.
    std::optional<card::CardFolder> m_programs;
    // The card's own spelling of the Programs folder; it stays empty when there is none.
    QString m_programsName;
    QList<PlaylistRead> m_playlists;
    // The library as a set, for quick lookups while playlists are read.
    QSet<QString> m_libraryNames;
    QSet<QString> m_playlistOnly; // on-card names that playlists play and the library leaves out
    QHash<QString, std::optional<qint64>> m_lengths; // by on-card name
    QHash<QString, TrackInfo> m_loudness;            // the measured ones, by on-card name
    struct TimedString {
        QString adv;
        QString track; // on-card name
        Place place;
    };
    QList<TimedString> m_timed; // checked against the lengths once the probes are done

    // Library names first; finishProbes appends the playlist-only names so indices match
    // m_results.
    QStringList m_probeNames;
    QStringList m_extraNames;         // probed by this thread
    std::vector<TrackInfo> m_results; // one slot per name: each written by one probe only
    // The sequence the pool maps over: 0 to n-1, one index per name.
    QList<int> m_indices;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_probesDone = 0; // under m_mutex
    // The pool's work; the destructor and finishProbes both cancel it and wait for it.
    QFuture<void> m_future;
    // m_done counts this thread's units; progress reports it plus the probes done, out of m_total.
    int m_done = 0;
    int m_total = 0;
};

} // namespace

Finding notMpegAudio(const QString& name, const QString& problem) {
    return finding(Severity::Error, "not-mpeg-audio", name,
                   u"The file does not play as MP3 audio (%1). Replace it with the track saved as MP3 "
                   "(MPEG layer 3)."_s.arg(problem));
}

// Counts both the findings listed in full and those grouped in `more` under a count.
int Report::count(Severity severity) const {
    int n = int(std::count_if(findings.begin(), findings.end(),
                              [severity](const Finding& f) { return f.severity == severity; }));
    for (const MoreLikeThis& m : more)
        n += m.severity == severity ? m.count : 0;
    return n;
}

// An invalid or not-ready volume gives nullopt, and checkFreeSpace then skips its warning.
std::optional<FreeSpace> storageFreeSpace(const QString& root) {
    const QStorageInfo storage(root);
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    return FreeSpace{storage.bytesAvailable(), storage.bytesTotal()};
}

Report checkCard(const QString& folder, const CheckOptions& options) {
    Report report;
    report.card = folder;
    const QString root = card::normalizedRoot(folder);
    auto listing = card::CardFolder::read(root);
    if (!listing.ok()) {
        report.status = Report::NotACard;
        report.failure = listing.error->text();
        return report;
    }
    // A folder with nothing of a card in it (no playlists folder, no track, no track settings)
    // is some other folder: checking it would only call it ready for the device.
    const card::CardFolder& listed = listing.value;
    // True for a folder with a Programs folder or any file ending in .mp3 or .adv, in any letter
    // case.
    const bool cardLike =
        listed.findFolder(u"Programs"_s) ||
        std::any_of(listed.files().cbegin(), listed.files().cend(), [](const QString& name) {
            return name.endsWith(".mp3"_L1, Qt::CaseInsensitive) ||
                   name.endsWith(".adv"_L1, Qt::CaseInsensitive);
        });
    if (!cardLike) {
        report.status = Report::NotACard;
        report.failure = u"not a card: it holds neither a Programs folder nor any MP3 file"_s;
        return report;
    }
    FindingCollector found;
    // The temporary Checker is destroyed at the end of this statement, after its destructor waits
    // for the pool, so `found` is complete before it is taken.
    Checker(root, std::move(listing.value), options, report, found).run();
    // A card that went away keeps only its failure; a cancelled check still returns the findings
    // gathered so far.
    if (report.status != Report::NotACard)
        found.take(&report.findings, &report.more);
    return report;
}

// Checks one library file's name, whether it has a settings file and, if a probe is given, its
// audio.
FileCheck checkLibraryFile(const QString& root, const QString& mp3Name, const TrackProbe& probe) {
    FileCheck result;
    result.findings = nameFindings(mp3Name);
    const QString settingsName = card::trackSettingsName(mp3Name);
    result.hasTrackSettings =
        card::isPlainName(settingsName) && settingsName != mp3Name && card::fileExists(root, settingsName);
    // Only plain names are probed, so a name holding a path is never opened.
    if (probe && card::isPlainName(mp3Name)) {
        if (auto f = trackFinding(mp3Name, probe(card::cardPath(root, mp3Name))))
            result.findings.append(std::move(*f));
    }
    sortFindings(result.findings);
    return result;
}

LibraryCheck checkLibraryFiles(const QString& root, const QStringList& mp3Names) {
    const QString base = card::normalizedRoot(root);
    // A root that is empty or not a folder gives no entries, so no settings files are found and
    // leftOut stays empty.
    return checkLibraryFiles(
        root, mp3Names, base.isEmpty() || !QFileInfo(base).isDir() ? QList<RootEntry>() : listRoot(base));
}

LibraryCheck checkLibraryFiles(const QString& root, const QStringList& mp3Names,
                               const QList<RootEntry>& entries) {
    LibraryCheck result;
    result.files.resize(mp3Names.size());
    const QString base = card::normalizedRoot(root);
    // "intro.ADV" on the card matches a track whose settings name is "Intro.adv"; hidden .adv
    // files are not counted.
    QSet<QString> settingsFiles; // case-folded, as the card's lookups ignore letter case
    for (const RootEntry& entry : entries) {
        if (!entry.isDir && entry.name.endsWith(".adv"_L1, Qt::CaseInsensitive) &&
            !entry.name.startsWith(u'.'))
            settingsFiles.insert(entry.name.toCaseFolded());
    }
    for (qsizetype i = 0; i < mp3Names.size(); ++i) {
        const QString& name = mp3Names[i];
        result.files[i].findings = nameFindings(name);
        const QString settingsName = card::trackSettingsName(name);
        result.files[i].hasTrackSettings = settingsName != name && card::isPlainName(settingsName) &&
                                           settingsFiles.contains(settingsName.toCaseFolded());
    }
    // leftOutOfLibrary runs only when the root was listed.
    if (!entries.isEmpty())
        result.leftOut = leftOutOfLibrary(base, entries);
    return result;
}

} // namespace check
