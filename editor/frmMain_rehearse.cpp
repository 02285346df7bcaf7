// The main window's part in rehearsal: its menu entries and its one rehearsal window.

#include "editor/frmMain.h"
#include "editor/frmRehearse.h"
#include "help/help_windows.h"
#include "preview/track_scan_cache.h"
#include "ui/widget_kit.h"

#include <QLineEdit>
#include <QMenu>

using namespace Qt::StringLiterals;

void frmMain::addRehearsal() {
    mnuRehearse = ui::action(this, "mnuRehearse", u"Rehearse Playlist…"_s);
    mnuRehearse->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    mnuFile->menu()->addAction(mnuRehearse);
    mnuRehearseHelp = ui::action(this, "mnuRehearseHelp", u"Rehearsal"_s);
    mnuHelp->menu()->addAction(mnuRehearseHelp);
    connect(mnuRehearse, &QAction::triggered, this, &frmMain::showRehearse);
    connect(mnuRehearseHelp, &QAction::triggered, this,
            [] { help::showRehearseHelp(frmRehearse::notesText()); });
}

frmRehearse* frmMain::rehearseWindow() const {
    return m_rehearse;
}

void frmMain::showRehearse() {
    if (!m_rehearse) {
        // Lengths come from the scans every window shares; a file not scanned yet is counted here.
        const std::shared_ptr<media::TrackScanCache> cache = scanCache();
        const rehearsal::LengthLookup lengthOf = [cache](const QString& path) -> std::optional<qint64> {
            const media::ScanMode mode = media::ScanMode::LengthOnly;
            std::optional<media::TrackScan> scan = cache ? cache->find(path, mode) : std::nullopt;
            if (!scan) {
                const media::FileStamp stamp = media::TrackScanCache::stampOf(path);
                scan = media::scanTrack(path, mode);
                if (cache)
                    cache->insert(path, stamp, mode, *scan);
            }
            if (!scan->ok())
                return std::nullopt;
            return scan->durationMs();
        };
        m_rehearse = new frmRehearse(
            this, [this] { return cardRoot(); }, lengthOf, player());
        connect(m_rehearse, &frmRehearse::helpRequested, this,
                [] { help::showRehearseHelp(frmRehearse::notesText()); });
    }
    m_rehearse->rehearse(txtList->text().trimmed());
}
