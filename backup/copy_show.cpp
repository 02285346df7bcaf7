/*
 * Plans and carries out copying one card's show onto another. planShowCopy takes the text changes
 * from planRestore, finds music to copy or replace by listing both libraries and comparing bytes,
 * and estimates room in whole file-system blocks. copyShow then copies the music, reads the
 * source's text files afresh and writes them, and, only when identical, removes what the source
 * lacks. ShowCopier runs that plan-then-copy pair for each queued card on one worker thread.
 * m_mutex guards the queue, the seen list and the running flag, and signals are emitted from that
 * thread.
 */
#include "backup/copy_show.h"

#include "backup/backup_file.h"
#include "backup/history.h"
#include "backup/restore.h"

#include "card/card_folder.h"
#include "card/card_formats.h"
#include "card/card_ops.h"
#include "card/name_plan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStorageInfo>
#include <QThread>

using namespace Qt::StringLiterals;

namespace backup {

namespace {

// Gives false when either file cannot be opened, when sizes differ, or on a read error. Files are
// read in 1 MiB pieces until both reads come back empty.
bool sameBytes(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 kPiece = 1 << 20;
    for (;;) {
        const QByteArray x = fa.read(kPiece), y = fb.read(kPiece);
        if (x != y || fa.error() != QFileDevice::NoError || fb.error() != QFileDevice::NoError)
            return false;
        if (x.isEmpty())
            return true;
    }
}

// 5000 bytes on 4096-byte blocks gives (5000 + 4095) / 4096 = 2 blocks, 8192 bytes; 0 stays 0, and
// a block of 0 or less leaves the size as it is.
qint64 roundedUp(qint64 size, qint64 block) {
    return block > 0 ? (size + block - 1) / block * block : size;
}

QString sizeText(qint64 bytes) {
    return card::sizeText(bytes); // MB, as every size the copy shows
}

// "1 track", "2 tracks".
QString counted(qsizetype n, const QString& one, const QString& many) {
    return u"%1 %2"_s.arg(n).arg(n == 1 ? one : many);
}

// canonicalFilePath is empty for a path that does not exist, so that case falls back to the
// normalized form; both forms end in '/' and so compare alike.
QString canonical(const QString& root) {
    const QString path = QFileInfo(root).canonicalFilePath();
    return path.isEmpty() ? card::normalizedRoot(root) : path + u'/';
}

} // namespace

qint64 systemFreeSpace(const QString& root) {
    const QStorageInfo storage(root);
    // Some FUSE file systems (fusefat) report no size at all: that is unknown, not full.
    return storage.isValid() && storage.bytesTotal() > 0 ? storage.bytesAvailable() : -1;
}

// playlistsRemoved is filled only in identical mode, so otherwise it never holds the plan back.
bool CopyShowPlan::changesNothing() const {
    return musicCopied.isEmpty() && musicReplaced.isEmpty() && musicRemoved.isEmpty() &&
           playlistsAdded.isEmpty() && playlistsChanged.isEmpty() && playlistsRemoved.isEmpty() &&
           filesChanged.isEmpty() && filesRemoved.isEmpty();
}

QStringList CopyShowPlan::lines() const {
    QStringList lines;
    for (const QString& n : playlistsAdded)
        lines << u"Playlist %1 copied"_s.arg(n);
    for (const QString& n : playlistsChanged)
        lines << u"Playlist %1 replaced"_s.arg(n);
    for (const QString& n : playlistsRemoved)
        lines << u"Playlist %1 removed"_s.arg(n);
    for (const QString& f : musicCopied)
        lines << u"%1 copied"_s.arg(f);
    for (const QString& f : musicReplaced)
        lines << u"%1 replaced (different)"_s.arg(f);
    for (const QString& f : filesChanged)
        lines << u"%1 written"_s.arg(f);
    for (const QString& f : musicRemoved + filesRemoved)
        lines << u"%1 removed (not on the source card)"_s.arg(f);
    return lines;
}

// A problem replaces the whole summary. The removal part appears only in identical mode, and the
// room part only when free space is known.
QString CopyShowPlan::summary() const {
    if (!problem.isEmpty())
        return problem;
    if (changesNothing())
        return u"Already holds this show: nothing to copy."_s;
    QString text = u"%1 to copy, %2 to replace"_s.arg(counted(musicCopied.size(), u"track"_s, u"tracks"_s))
                       .arg(musicReplaced.size());
    if (identical)
        text += u", %1 to remove"_s.arg(counted(
            musicRemoved.size() + filesRemoved.size() + playlistsRemoved.size(), u"file"_s, u"files"_s));
    text += u"; %1 to write."_s.arg(
        counted(playlistsAdded.size() + playlistsChanged.size(), u"playlist"_s, u"playlists"_s));
    if (bytesFree >= 0)
        text += u" Needs %1, %2 free."_s.arg(sizeText(bytesNeeded), sizeText(bytesFree));
    return text;
}

CopyShowPlan planShowCopy(const QString& source, const QString& target, bool identical,
                          const FreeSpace& freeSpace) {
    CopyShowPlan plan;
    plan.source = card::normalizedRoot(source);
    plan.target = card::normalizedRoot(target);
    plan.identical = identical;
    // The plan returned keeps whatever was filled before the refusal, with problem set.
    auto refuse = [&](const QString& why) {
        plan.problem = why;
        return plan;
    };
    if (!QFileInfo(plan.target).isDir())
        return refuse(u"The card is not there: %1"_s.arg(plan.target));
    // Compared through canonical paths, so two paths to one folder are refused as the same card.
    if (canonical(plan.source) == canonical(plan.target))
        return refuse(u"This is the card the show comes from."_s);

    const auto texts = readTextFiles(plan.source);
    if (!texts.ok())
        return refuse(u"The show cannot be read: %1: %2"_s.arg(texts.error->path, texts.error->reason));
    BackupContents show;
    show.texts = texts.value;
    // The source's texts are wrapped as backup contents without manifest or music, so the restore
    // planner works out the text changes.
    const auto textPlan = planRestore(plan.target, show, identical);
    if (!textPlan.ok())
        return refuse(u"The card cannot be read: %1: %2"_s.arg(textPlan.error->path, textPlan.error->reason));
    const RestorePlan& t = textPlan.value;
    plan.playlistsAdded = t.playlistsAdded;
    plan.playlistsChanged = t.playlistsChanged;
    // Playlists the source lacks are another show's; they go only when the card is made identical.
    if (identical)
        plan.playlistsRemoved = t.playlistsRemoved;
    plan.filesChanged = t.filesChanged;
    plan.filesRemoved = t.filesRemoved;

    const auto music = card::listLibrary(plan.source);
    if (!music.ok())
        return refuse(u"The show cannot be read: %1: %2"_s.arg(music.error->path, music.error->reason));
    const auto onCard = card::CardFolder::read(plan.target);
    if (!onCard.ok())
        return refuse(u"The card cannot be read: %1: %2"_s.arg(onCard.error->path, onCard.error->reason));
    const QStorageInfo storage(plan.target);
    // 4096 is the block size assumed when the file system gives none.
    const qint64 block = storage.isValid() && storage.blockSize() > 0 ? storage.blockSize() : 4096;
    qint64 largestReplaced = 0;
    QSet<QString> inShow;
    for (const QString& name : music.value) {
        inShow.insert(name.toCaseFolded());
        const qint64 size = QFileInfo(plan.source + name).size();
        const auto there = onCard.value.findFile(name);
        if (!there) {
            plan.musicCopied << name;
            plan.bytesToCopy += size;
            // A new track takes its whole rounded size. A replaced one counts only its growth,
            // plus the largest replacement once for the copy standing beside its old file. For
            // example, a 3 MB track becoming 5 MB adds 2 MB plus 5 MB.
            plan.bytesNeeded += roundedUp(size, block);
        } else if (!sameBytes(plan.source + name, plan.target + *there)) {
            plan.musicReplaced << name;
            plan.bytesToCopy += size;
            const qint64 old = roundedUp(QFileInfo(plan.target + *there).size(), block);
            plan.bytesNeeded += qMax<qint64>(0, roundedUp(size, block) - old);
            largestReplaced = qMax(largestReplaced, roundedUp(size, block));
        }
    }
    // The replacing copy stands beside the old file until it is read back whole.
    plan.bytesNeeded += largestReplaced;
    // Every text file counts whole, changed or not.
    for (auto it = show.texts.cbegin(); it != show.texts.cend(); ++it)
        plan.bytesNeeded += roundedUp(it.value().size(), block);
    if (identical) {
        const auto there = card::listLibrary(plan.target);
        for (const QString& name : there.value)
            if (!inShow.contains(name.toCaseFolded()))
                plan.musicRemoved << name;
    }
    plan.bytesFree = freeSpace ? freeSpace(plan.target) : -1;
    // Room is enforced only when free space is known and the plan writes something.
    if (plan.bytesFree >= 0 && plan.bytesNeeded > plan.bytesFree && !plan.changesNothing())
        return refuse(u"Not enough room on the card: the show needs %1 more, %2 is free."_s.arg(
            sizeText(plan.bytesNeeded), sizeText(plan.bytesFree)));
    return plan;
}

QString snapshotInHistory(const QString& root) {
    return snapshotBeforeWrite(root).error;
}

CopyShowReport copyShow(const CopyShowPlan& plan, const drives::CopyHooks& hooks,
                        const std::function<QString(const QString&)>& snapshot) {
    CopyShowReport report;
    report.target = plan.target;
    const QString unchanged = u" The card keeps the show it had."_s;
    if (!plan.problem.isEmpty()) {
        report.message = u"Not copied: "_s + plan.problem + unchanged;
        return report;
    }
    if (plan.changesNothing()) {
        report.ok = true;
        report.message = plan.summary();
        return report;
    }
    // A snapshot failure is reported but does not stop the copy.
    if (snapshot)
        report.snapshotError = snapshot(plan.target);

    // The card is read again at copy time so replacements target the file name it holds now.
    const auto onCard = card::CardFolder::read(plan.target);
    if (!onCard.ok()) {
        report.message = u"Not copied: %1: %2"_s.arg(onCard.error->path, onCard.error->reason) + unchanged;
        return report;
    }
    QList<drives::CopyJob> jobs;
    for (const QString& name : plan.musicCopied)
        jobs << drives::CopyJob(plan.source + name, name);
    for (const QString& name : plan.musicReplaced) {
        const auto there = onCard.value.findFile(name);
        // The card's own name for the old file is passed only when it differs from the source's
        // name.
        jobs << drives::CopyJob(plan.source + name, name, true, there && *there != name ? *there : QString());
    }
    if (!jobs.isEmpty()) {
        const drives::CopyResult copied = drives::copyToCard(plan.target, jobs, hooks);
        if (!copied.ok()) {
            // The file reasons not already in the message are appended after it.
            QString why = copied.message;
            for (const drives::CopyFileResult& f : copied.files)
                if (!f.ok && !why.contains(f.reason))
                    why += u' ' + f.reason;
            report.message =
                u"Stopped: "_s + why +
                u" Its playlists and settings were not changed, and every track on it is whole."_s;
            return report;
        }
    }
    // Read again: the show is copied as it stands now, not as it stood when planned.
    const auto texts = readTextFiles(plan.source);
    // A failed read of the source counts as the error, and then nothing is written.
    card::CardStatus error = texts.ok() ? writeTextFiles(plan.target, texts.value) : texts.error;
    if (!error && plan.identical) {
        // Removal follows the freshly read texts, not the plan's lists; each listed file is
        // removed only if it still resolves on the card.
        error = removePlaylistsNotIn(plan.target, texts.value);
        for (const QString& name : plan.musicRemoved + plan.filesRemoved) {
            if (error)
                break;
            const auto path = card::resolveFile(plan.target, name);
            if (path && !QFile::remove(*path))
                error = card::CardError{*path, u"The file cannot be removed"_s};
        }
    }
    if (error) {
        report.message = u"Stopped: %1: %2. The tracks were copied; each playlist on the card is whole, "
                         u"old or new."_s.arg(error->path, error->reason);
        return report;
    }
    report.ok = true;
    report.message =
        u"Copied: %1, %2%3."_s.arg(counted(jobs.size(), u"track"_s, u"tracks"_s))
            .arg(counted(plan.playlistsAdded.size() + plan.playlistsChanged.size(), u"playlist"_s,
                         u"playlists"_s))
            .arg(plan.identical
                     ? u", %1 removed"_s.arg(counted(plan.musicRemoved.size() + plan.filesRemoved.size() +
                                                         plan.playlistsRemoved.size(),
                                                     u"file"_s, u"files"_s))
                     : QString());
    return report;
}

// ---- ShowCopier ---------------------------------------------------------------------------------

ShowCopier::ShowCopier(QString source, QObject* parent)
    : QObject(parent), m_source(card::normalizedRoot(source)) {
    // Registered so the plan and report can travel in signals queued across threads.
    qRegisterMetaType<backup::CopyShowPlan>();
    qRegisterMetaType<backup::CopyShowReport>();
}

// run checks the cancel flag before each card, so the wait ends after the current card.
ShowCopier::~ShowCopier() {
    cancel();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

// Cards are recognised by canonical path, so another spelling of a queued or finished card is
// refused. A finished earlier thread is waited for and deleted before a new one starts. The cancel
// flag is cleared only then.
bool ShowCopier::add(const QString& target) {
    const QString root = card::normalizedRoot(target);
    if (root.isEmpty() || canonical(root) == canonical(m_source))
        return false;
    {
        QMutexLocker lock(&m_mutex);
        if (m_seen.contains(canonical(root)))
            return false;
        m_seen << canonical(root);
        m_queue << root;
        if (m_running)
            return true; // the running thread takes it before it ends
        m_running = true;
    }
    {
        if (m_thread) {
            m_thread->wait();
            delete m_thread;
        }
        m_cancel = false;
        m_thread = QThread::create([this] { run(); });
        m_thread->start();
    }
    return true;
}

void ShowCopier::cancel() {
    m_cancel = true;
}

bool ShowCopier::isRunning() const {
    QMutexLocker lock(&m_mutex);
    return m_running;
}

void ShowCopier::run() {
    for (;;) {
        QString target;
        {
            QMutexLocker lock(&m_mutex);
            // Cards still queued are removed from the seen list so that add accepts them again
            // later.
            if (m_queue.isEmpty() || m_cancel) {
                // Cards left by a cancel are not copied; they may be added again.
                for (const QString& left : std::as_const(m_queue))
                    m_seen.removeAll(canonical(left));
                m_queue.clear();
                m_running = false;
                break;
            }
            target = m_queue.takeFirst();
        }
        emit cardStarted(target);
        const CopyShowPlan plan = planShowCopy(m_source, target, m_identical, m_freeSpace);
        emit cardPlanned(plan);
        // The total grows as each card is planned, so the progress fraction can fall when a new
        // card joins.
        if (plan.problem.isEmpty())
            m_bytesTotal += plan.bytesToCopy;
        emit progress(m_bytesDone, m_bytesTotal);
        drives::CopyHooks hooks = m_hooks;
        hooks.cancel = &m_cancel;
        const qint64 before = m_bytesDone;
        // Progress within this card is offset by what finished cards had done; the lambda lives
        // only through this copyShow call.
        hooks.progress = [&, this](const drives::CopyProgress& p) {
            emit progress(before + p.bytesDone, m_bytesTotal);
            if (m_hooks.progress)
                m_hooks.progress(p);
        };
        CopyShowReport report = copyShow(plan, hooks, m_snapshot);
        // The done count moves past this card's bytes whether its copy finished or stopped,
        // keeping it in step with the total.
        if (plan.problem.isEmpty())
            m_bytesDone = before + plan.bytesToCopy;
        emit progress(m_bytesDone, m_bytesTotal);
        emit cardFinished(report);
    }
    emit finished();
}

} // namespace backup
