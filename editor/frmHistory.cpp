/*
 * Shows the chosen card's snapshots from session::CardHistory, the files of one snapshot, and a
 * side-by-side table of a file then and now. Choosing flows one way: lstSnapshots calls
 * snapshotChosen, which rebuilds the file list and calls fileChosen, which fills the table; each
 * step blocks its list's signals while rebuilding and then calls the next step once. reload
 * rebuilds everything and keeps the shown snapshot by its id; it runs when the session's card
 * changes while the window is visible. restoreVersion hands the snapshot's index and either one
 * file path or an empty path (the whole snapshot) to CardHistory and reloads.
 */
#include "editor/frmHistory.h"

#include "session/card_session.h"
#include "session/playlist_model.h"
#include "ui/keyboard.h"
#include "ui/message_box.h"
#include "ui/widget_kit.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Holds a file row's path; the list shows row.text() instead.
constexpr int kPathRole = Qt::UserRole;

// Local time in one fixed pattern, used in the list, the table's header and the restore messages
// alike.
QString when(const QDateTime& utc) {
    return QLocale().toString(utc.toLocalTime(), u"yyyy-MM-dd HH:mm:ss"_s);
}

// Same gives an invalid QColor, which fileChosen tests to leave such rows uncoloured.
QColor shade(backup::ComparedLine::Kind kind) {
    switch (kind) {
    case backup::ComparedLine::Changed:
        return {0xFF, 0xF0, 0xB0};
    case backup::ComparedLine::Removed:
        return {0xFF, 0xD0, 0xD0};
    case backup::ComparedLine::Added:
        return {0xD0, 0xF0, 0xD0};
    case backup::ComparedLine::Same:
        break;
    }
    return {};
}

} // namespace

frmHistory::frmHistory(session::CardSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session), m_history(session) {
    setObjectName(u"frmHistory"_s);
    setWindowTitle(u"Card History"_s);
    resize(980, 640);

    lblHistoryCard = ui::plainLabel(this, "lblHistoryCard", QString());
    lstSnapshots = ui::named<QTreeWidget>(this, "lstSnapshots");
    lstSnapshots->setHeaderLabels({u"When"_s, u"What changed"_s});
    lstSnapshots->setRootIsDecorated(false);
    lstSnapshots->setUniformRowHeights(true);
    lstSnapshots->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lstSnapshots->setToolTip(u"The card's text files as they were before each change the program made"_s);
    lstSnapshotFiles = ui::listBox(this, "lstSnapshotFiles");
    lstSnapshotFiles->setToolTip(u"The playlists, settings and library file of the chosen version"_s);
    tblCompare = ui::named<QTableWidget>(this, "tblCompare");
    tblCompare->setColumnCount(2);
    tblCompare->setHorizontalHeaderLabels({u"Then"_s, u"Now (on the card)"_s});
    tblCompare->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tblCompare->verticalHeader()->hide();
    // Rows just taller than one line of text.
    tblCompare->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    tblCompare->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblCompare->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblCompare->setToolTip(u"Yellow: changed; red: there then, gone now; green: added since"_s);
    optRestoreFile = ui::named<QRadioButton>(this, "optRestoreFile", u"The file shown"_s);
    optRestoreFile->setToolTip(u"A playlist's two files go back together"_s);
    optRestoreSnapshot = ui::named<QRadioButton>(this, "optRestoreSnapshot", u"The whole version"_s);
    optRestoreSnapshot->setToolTip(u"Every playlist, settings file and the library file as they were then; "
                                   u"playlists made since are deleted"_s);
    // The whole version is the default; fileChosen forces it back whenever no file is chosen.
    optRestoreSnapshot->setChecked(true);
    cmdRestoreVersion = ui::button(this, "cmdRestoreVersion", u"Restore This Version"_s,
                                   u"Put this version back on the card (the card as it is now is kept in "
                                   u"its history first)"_s);
    cmdCloseHistory = ui::button(this, "cmdCloseHistory", u"Close"_s, u"Close this window (Esc)"_s,
                                 QKeySequence(Qt::Key_Escape));
    lblHistoryState = ui::plainLabel(this, "lblHistoryState", QString());
    lblHistoryState->setWordWrap(true);

    auto* files = new QWidget(this);
    auto* filesColumn = new QVBoxLayout(files);
    filesColumn->setContentsMargins(0, 0, 0, 0);
    filesColumn->addWidget(ui::plainLabel(files, "lblSnapshotFiles", u"Files of this version:"_s));
    filesColumn->addWidget(lstSnapshotFiles);
    auto* lower = new QSplitter(Qt::Horizontal, this);
    lower->addWidget(files);
    lower->addWidget(tblCompare);
    lower->setStretchFactor(1, 3);
    lower->setSizes({320, 640});
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(lstSnapshots);
    split->addWidget(lower);
    split->setStretchFactor(1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ui::plainLabel(this, "lblRestoreWhat", u"Restore:"_s));
    buttons->addWidget(optRestoreFile);
    buttons->addWidget(optRestoreSnapshot);
    buttons->addWidget(cmdRestoreVersion);
    buttons->addStretch();
    buttons->addWidget(cmdCloseHistory);
    auto* column = new QVBoxLayout(this);
    column->addWidget(lblHistoryCard);
    column->addWidget(split, 1);
    column->addWidget(lblHistoryState);
    column->addLayout(buttons);

    connect(lstSnapshots, &QTreeWidget::currentItemChanged, this, &frmHistory::snapshotChosen);
    connect(lstSnapshotFiles, &QListWidget::currentRowChanged, this, &frmHistory::fileChosen);
    connect(cmdRestoreVersion, &QPushButton::clicked, this, &frmHistory::restoreVersion);
    connect(cmdCloseHistory, &QPushButton::clicked, this, &QWidget::close);
    // A hidden window ignores the change and shows the earlier card until reload is called.
    connect(&m_session, &session::CardSession::rootChanged, this, [this] {
        if (isVisible())
            reload();
    });
    ui::pressButtonsOnEnter(this);
}

void frmHistory::reload() {
    // Taken before m_history.reload, since new snapshots can shift the indexes while the id stays
    // the same.
    const QString keep = m_shownId;
    m_history.reload();
    const QString root = m_session.root();
    lblHistoryCard->setText(root.isEmpty()
                                ? u"No card is chosen."_s
                                : u"The history of the card at %1, kept on this computer"_s.arg(root));
    // Blocked so that clearing and choosing a row do not run snapshotChosen mid-build; it is
    // called once at the end.
    const QSignalBlocker block(lstSnapshots);
    lstSnapshots->clear();
    for (const backup::Snapshot& s : m_history.snapshots())
        new QTreeWidgetItem(lstSnapshots, {when(s.time), s.change});
    const bool any = lstSnapshots->topLevelItemCount() > 0;
    lblHistoryState->clear();
    if (!root.isEmpty() && !any)
        lblHistoryState->setText(u"No history yet: a version is kept each time the program is about to "
                                 u"change this card."_s);
    // Falls back to the first row when the shown id is empty or no longer among the snapshots.
    int current = 0;
    for (int i = 0; i < m_history.snapshots().size(); ++i)
        if (m_history.snapshots()[i].id == keep)
            current = i;
    // Rows were added in snapshots() order, so a row's index is its snapshot's index.
    lstSnapshots->setCurrentItem(any ? lstSnapshots->topLevelItem(current) : nullptr);
    snapshotChosen();
}

int frmHistory::snapshotIndex() const {
    // -1 when no snapshot is chosen, which every caller checks.
    return lstSnapshots->indexOfTopLevelItem(lstSnapshots->currentItem());
}

QString frmHistory::filePath() const {
    const QListWidgetItem* item = lstSnapshotFiles->currentItem();
    return item ? item->data(kPathRole).toString() : QString();
}

void frmHistory::snapshotChosen() {
    const int index = snapshotIndex();
    // Remembered so reload can choose the same version again.
    m_shownId = index >= 0 ? m_history.snapshots()[index].id : QString();
    // Read before the list is cleared, so the same file stays chosen when moving between
    // snapshots.
    const QString shown = filePath();
    const QSignalBlocker block(lstSnapshotFiles);
    lstSnapshotFiles->clear();
    int current = -1;
    for (const session::CardHistory::FileRow& row : m_history.files(snapshotIndex())) {
        auto* item = new QListWidgetItem(row.text(), lstSnapshotFiles);
        item->setData(kPathRole, row.path);
        // Choice order: the file shown before, else the first changed file, else the first row.
        if (row.path == shown || (current < 0 && row.state == session::CardHistory::FileState::Changed))
            current = lstSnapshotFiles->count() - 1;
    }
    // With no files the current row is -1, and fileChosen then shows nothing.
    lstSnapshotFiles->setCurrentRow(current < 0 && lstSnapshotFiles->count() ? 0 : current);
    // Restore is possible only with a snapshot chosen.
    cmdRestoreVersion->setEnabled(snapshotIndex() >= 0);
    fileChosen();
}

void frmHistory::fileChosen() {
    const int index = snapshotIndex();
    const QString path = filePath();
    // Cleared first, so the table is empty whenever no snapshot or file is chosen.
    tblCompare->setRowCount(0);
    if (index >= 0 && !path.isEmpty()) {
        tblCompare->setHorizontalHeaderLabels(
            {u"%1 on %2"_s.arg(path, when(m_history.snapshots()[index].time)), u"Now (on the card)"_s});
        const QList<backup::ComparedLine> lines = m_history.compare(index, path);
        tblCompare->setRowCount(int(lines.size()));
        for (int r = 0; r < lines.size(); ++r) {
            auto* then = new QTableWidgetItem(lines[r].then);
            auto* now = new QTableWidgetItem(lines[r].now);
            // The colour is shared by both cells, so a whole row reads as changed, removed or
            // added.
            if (const QColor c = shade(lines[r].kind); c.isValid()) {
                then->setBackground(c);
                now->setBackground(c);
            }
            tblCompare->setItem(r, 0, then);
            tblCompare->setItem(r, 1, now);
        }
        optRestoreFile->setText(u"The file shown (%1)"_s.arg(path));
    } else {
        optRestoreFile->setText(u"The file shown"_s);
    }
    // Without a file only the whole version can be restored.
    optRestoreFile->setEnabled(!path.isEmpty());
    if (path.isEmpty())
        optRestoreSnapshot->setChecked(true);
}

void frmHistory::restoreVersion() {
    const int index = snapshotIndex();
    if (index < 0)
        return;
    // An empty path tells restore and playlistsChanged to act on the whole snapshot.
    const bool oneFile = optRestoreFile->isChecked() && !filePath().isEmpty();
    const QString path = oneFile ? filePath() : QString();
    // The file list can show a path the snapshot does not hold; there is nothing of it to put
    // back.
    if (oneFile && !m_history.snapshots()[index].files.contains(path)) {
        ui::critical(this,
                     u"%1 was not on the card then, so there is no version of it to put back."_s.arg(path));
        return;
    }
    // The question below is asked only when the main window's playlist is unsaved and the restore
    // would change it.
    session::PlaylistModel& playlist = *m_session.playlist();
    if (!playlist.isSaved() && m_history.playlistsChanged(index, path).contains(playlist.number()) &&
        !ui::askYesNo(this,
                      u"Playlist %1 has unsaved changes in the main window. Restoring replaces it on the "
                      u"card, and the main window then shows the restored playlist (Edit → Undo "
                      u"brings your changes back). Restore?"_s.arg(playlist.number())))
        return;
    // Read before restoring, as reload afterwards can shift the indexes.
    const QString time = when(m_history.snapshots()[index].time);
    // restore returns a status that is set only on failure; the window reloads either way so it
    // shows what the card now holds.
    if (const card::CardStatus error = m_history.restore(index, path)) {
        ui::critical(this, u"The version was not restored.\n"_s + error->text());
        reload();
        return;
    }
    const QString done = oneFile
                             ? u"%1 restored as it was on %2"_s.arg(path, time)
                             : u"The card's playlists and settings restored as they were on %1"_s.arg(time);
    reload();
    // Set after reload, which clears this label.
    lblHistoryState->setText(done + u"."_s);
    m_session.showStatus(done);
}
