/*
 * Lists the card's files, measures their loudness on a worker thread and rewrites the ticked ones
 * through drives::CardCopy with a gain change toward the spin box's target. Measurement results
 * come back to the GUI thread one row at a time through queued calls, which update m_measures, the
 * table and m_pending. Levelling is enabled only after every pending measurement has arrived. When
 * a copy run finishes, only the rows it covered are measured again, so the table shows what is now
 * on the card.
 */
#include "editor/frmLevelCard.h"

#include "card/card_folder.h"
#include "drives/card_copy.h"
#include "editor/add_files_dialog.h"
#include "session/card_session.h"
#include "session/playlist_loudness.h"
#include "ui/message_box.h"
#include "ui/widget_kit.h"

#include <QAction>
#include <QBoxLayout>
#include <QDir>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>

#include <cmath>

using namespace Qt::StringLiterals;

frmLevelCard::frmLevelCard(session::CardSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_root(session.root()) {
    setObjectName(u"frmLevelCard"_s);
    setWindowTitle(u"Level Card Files"_s);
    // The file list is read once, when the window opens; m_measures keeps one entry per row, in
    // the same order.
    m_files = card::CardFolder::read(m_root).value.files();
    m_measures.resize(m_files.size());

    auto* intro = ui::plainLabel(
        this, "lblIntro",
        u"The ticked files on the card at %1 get the change shown; nothing is decoded again."_s.arg(m_root));
    intro->setWordWrap(true);
    tblTracks = ui::named<QTableWidget>(this, "tblTracks", int(m_files.size()), 4);
    tblTracks->setHorizontalHeaderLabels({u"File"_s, u"Loudness"_s, u"Peak"_s, u"Change"_s});
    tblTracks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblTracks->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblTracks->horizontalHeader()->setStretchLastSection(true);
    tblTracks->verticalHeader()->hide();
    auto* targetLabel = ui::plainLabel(this, "lblTarget", u"Level loudness &to"_s);
    spnTarget = levelTargetBox(this);
    targetLabel->setBuddy(spnTarget);
    lblStatus = ui::plainLabel(this, "lblStatus", {});
    lblStatus->setWordWrap(true);
    prgLevel = ui::named<QProgressBar>(this, "prgLevel");
    prgLevel->hide();
    cmdLevel = ui::button(this, "cmdLevel", u"&Level"_s,
                          u"Rewrite the ticked files on the card with their change"_s);
    cmdCancel = ui::button(this, "cmdCancel", u"Close"_s, u"Stop levelling, or close the window (Esc)"_s);

    auto* target = new QHBoxLayout;
    target->addWidget(targetLabel);
    target->addWidget(spnTarget);
    target->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(prgLevel, 1);
    buttons->addStretch(1);
    buttons->addWidget(cmdLevel);
    buttons->addWidget(cmdCancel);
    auto* page = new QVBoxLayout(this);
    page->addWidget(intro);
    page->addWidget(tblTracks, 1);
    page->addLayout(target);
    page->addWidget(lblStatus);
    page->addLayout(buttons);
    resize(640, 460);

    // A new target only changes the Change column, which fillRow works out from the stored
    // measures, so nothing is decoded again.
    connect(spnTarget, &QDoubleSpinBox::valueChanged, this, &frmLevelCard::fillTable);
    connect(cmdLevel, &QPushButton::clicked, this, &frmLevelCard::level);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLevelCard::cancelOrClose);

    m_copy = new drives::CardCopy(this);
    // The bar is scaled to 0–1000 so that large byte counts fit in an int; for example, 3 of 12 MB
    // done gives 250.
    connect(m_copy, &drives::CardCopy::progress, this, [this](qint64 done, qint64 total, qint64) {
        prgLevel->setMaximum(1000);
        prgLevel->setValue(total > 0 ? int(done * 1000 / total) : 0);
    });
    connect(m_copy, &drives::CardCopy::fileStarted, this, [this](int index, int count, const QString& name) {
        lblStatus->setText(u"Levelling %1 (%2 of %3)…"_s.arg(name).arg(index + 1).arg(count));
    });
    connect(m_copy, &drives::CardCopy::finished, this, &frmLevelCard::finished);

    // Every row starts as "Measuring…", because measure resets its measure before the thread
    // starts.
    fillTable();
    QList<int> all;
    for (int i = 0; i < m_files.size(); ++i)
        all << i;
    measure(all);
}

frmLevelCard::~frmLevelCard() {
    // Both the measuring loop and measureForLevel watch m_stop. The thread is joined before
    // deletion because its lambda captures this.
    m_stop = true;
    if (m_measurer) {
        m_measurer->wait();
        delete m_measurer;
    }
}

bool frmLevelCard::levelling() const {
    return m_copy->isRunning();
}

void frmLevelCard::measure(const QList<int>& rows) {
    // An earlier measuring thread is joined first, so only one thread ever posts results.
    if (m_measurer) {
        m_measurer->wait();
        delete m_measurer;
    }
    // m_pending counts down as results arrive, and m_measuring keeps the total for the status
    // text.
    m_pending = int(rows.size());
    m_measuring = m_pending;
    QStringList paths;
    for (int row : rows) {
        paths << QDir(m_root).filePath(m_files[row]);
        m_measures[row] = {};
        fillRow(row);
    }
    // Decoding every track takes a while; the window stays usable meanwhile.
    m_measurer = QThread::create([this, rows, paths] {
        // rows and paths are captured by value, so the thread never reads m_files or the table;
        // the loop ends early once m_stop is set.
        for (int i = 0; i < rows.size() && !m_stop; ++i) {
            const session::LevelMeasure m = session::measureForLevel(paths[i], &m_stop);
            const int row = rows[i];
            // The result is handed to the GUI thread, so m_measures and the widgets are only ever
            // touched there. Because this is the context object, Qt drops the call if the window
            // is already gone.
            QMetaObject::invokeMethod(
                this, [this, row, m] { measured(row, m); }, Qt::QueuedConnection);
        }
    });
    m_measurer->start();
    updateButtons();
}

// When m_pending reaches zero, updateButtons enables Level and shows m_note in place of the
// progress text.
void frmLevelCard::measured(int row, const session::LevelMeasure& m) {
    m_measures[row] = m;
    --m_pending;
    fillRow(row);
    tblTracks->resizeColumnsToContents();
    updateButtons();
}

void frmLevelCard::fillTable() {
    for (int row = 0; row < m_files.size(); ++row)
        fillRow(row);
    tblTracks->resizeColumnsToContents();
}

void frmLevelCard::fillRow(int row) {
    const session::LevelMeasure& m = m_measures[row];
    // Cells are created on first use and are not editable; the tooltip repeats the text, so a
    // cut-off cell can still be read.
    auto cell = [&](int column, const QString& text) {
        QTableWidgetItem* item = tblTracks->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            tblTracks->setItem(row, column, item);
        }
        item->setText(text);
        item->setToolTip(text);
        return item;
    };
    QTableWidgetItem* file = cell(ColFile, m_files[row]);
    // The tick is set only the first time the cell becomes checkable, so later refills keep the
    // user's choice.
    if (!(file->flags() & Qt::ItemIsUserCheckable)) {
        file->setFlags(file->flags() | Qt::ItemIsUserCheckable);
        file->setCheckState(Qt::Checked);
    }
    // An empty measure with no reason means the row is still waiting; a reason without a measure
    // is shown as the failure.
    const bool pending = !m.measured && m.reason.isEmpty();
    cell(ColLoudness, pending ? u"Measuring…"_s : m.measured ? session::loudnessCell(m) : m.reason);
    QString peak;
    if (m.measured)
        peak = media::loudnessText(m.loudness).section(u"peak "_s, 1);
    cell(ColPeak, peak);
    cell(ColChange,
         session::changeCell(m, spnTarget->value()).replace(u" It is copied as it is."_s, QString()));
}

void frmLevelCard::updateButtons() {
    const bool busy = levelling();
    // Level needs no copy running, no measurement pending and at least one file.
    cmdLevel->setEnabled(!busy && m_pending == 0 && !m_files.isEmpty());
    spnTarget->setEnabled(!busy);
    tblTracks->setEnabled(!busy);
    cmdCancel->setText(busy ? u"Cancel"_s : u"Close"_s);
    prgLevel->setVisible(busy);
    // While busy, the status belongs to the fileStarted handler; otherwise it shows measuring
    // progress (10 files with 3 left gives "7 of 10") or the last note.
    if (!busy)
        lblStatus->setText(
            m_pending > 0
                ? u"Measuring loudness: %1 of %2 files done"_s.arg(m_measuring - m_pending).arg(m_measuring)
                : m_note);
}

void frmLevelCard::level() {
    QList<drives::CopyJob> jobs;
    // m_levelledRows records exactly the rows sent to the copy, so finished can measure them again
    // and report against their count.
    m_levelledRows.clear();
    for (int row = 0; row < m_files.size(); ++row) {
        if (tblTracks->item(row, ColFile)->checkState() != Qt::Checked)
            continue;
        // Rows whose measure calls for zero steps are skipped, as are unticked rows.
        const int steps = session::levelStepsFor(m_measures[row], spnTarget->value());
        if (steps == 0)
            continue;
        // The card file is its own source: it is read whole, changed in memory, and replaced
        // only once the changed copy has been read back.
        drives::CopyJob job(QDir(m_root).filePath(m_files[row]), m_files[row], true);
        job.transform = session::levelTransform(steps);
        jobs << job;
        m_levelledRows << row;
    }
    if (jobs.isEmpty()) {
        m_note = u"No ticked file needs a change for this target."_s;
        updateButtons();
        return;
    }
    // History is kept both before the rewrite and again in finished, around the change to the
    // card.
    m_session.keepHistory(m_root);
    m_copy->start(m_root, jobs);
    updateButtons();
}

void frmLevelCard::finished() {
    m_session.keepHistory(m_root);
    const drives::CopyResult result = m_copy->result();
    int done = 0;
    QStringList failed;
    for (const drives::CopyFileResult& f : result.files) {
        if (f.ok)
            ++done;
        else
            failed << f.targetName + u": "_s + f.reason;
    }
    // The total is the number of rows queued, so a cancelled run reads, for example, "2 of 5 files
    // levelled."
    QString text = u"%1 of %2 files levelled."_s.arg(done).arg(m_levelledRows.size());
    if (result.stop == drives::CopyStop::Cancelled)
        text += u" Cancelled: the other files are as they were."_s;
    else if (!result.ok() && !result.message.isEmpty())
        text += u" "_s + result.message;
    if (!failed.isEmpty())
        text += u"\n"_s + failed.join(u'\n');
    // Measured anew from the card, so the table shows what is there now.
    m_note = text;
    // The note is set before measuring starts; updateButtons shows it once the new measures are
    // all in.
    measure(m_levelledRows);
    emit levelled();
}

void frmLevelCard::cancelOrClose() {
    if (levelling()) {
        m_copy->cancel();
        lblStatus->setText(u"Cancelling…"_s);
    } else {
        reject();
    }
}

QAction* addLevelCardMenu(session::CardSession& session, QWidget* window, QMenu* fileMenu) {
    QAction* action = ui::action(window, "mnuLevelCard", u"Level Card Files…"_s);
    action->setToolTip(u"Bring the card's tracks to one loudness by changing their gain"_s);
    fileMenu->addAction(action);
    QObject::connect(action, &QAction::triggered, window, [&session, window] {
        // Without a chosen card there is nothing to list, so no window opens.
        if (session.root().isEmpty()) {
            ui::critical(window, u"No SD card is chosen. Choose the card in the drive box first."_s);
            return;
        }
        // A new window is built on each trigger. The lambda holds session by reference, so the
        // session must outlive the action.
        auto* form = new frmLevelCard(session, window);
        // The playlist's loudness marks follow the files' new levels.
        QObject::connect(form, &frmLevelCard::levelled, &session,
                         [&session] { session.playlistLoudness()->remeasure(); });
        // The window deletes itself when closed, and its destructor stops the measuring thread.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->setWindowModality(Qt::WindowModal);
        form->open();
    });
    return action;
}
