/*
 * Runs the dialog that shows, for each chosen file, its name on the card, what will happen and
 * why, its loudness and its gain change, and then yields the copy jobs. The constructor builds a
 * NameSource per path, reads the card's listing and free space, and lays out the widgets. It plans
 * once and then starts a thread that decodes every file; each result returns on the GUI thread as
 * a queued call to checked. Every user change edits m_sources and calls replan, which rebuilds
 * m_plan through card::planNames, refills the table and updates the Copy button. Copy is enabled
 * only when all checks are done, no typed name has problems and the plan can copy.
 */
#include "editor/add_files_dialog.h"

#include "card/card_folder.h"
#include "preview/track_scan.h"
#include "ui/widget_kit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// Function-local static, so setFreeSpaceSource affects every dialog built afterwards; left empty,
// QStorageInfo is used.
FreeSpaceSource& freeSpaceSource() {
    static FreeSpaceSource source;
    return source;
}

QString sizeText(qint64 bytes) {
    return card::sizeText(bytes);
}

QString actionText(const card::PlannedFile& f) {
    switch (f.action) {
    case card::PlanAction::Copy:
        return u"Copy"_s;
    case card::PlanAction::Replace:
        return u"Replace %1"_s.arg(f.replaces);
    case card::PlanAction::Skip:
        return u"Skip"_s;
    case card::PlanAction::Refuse:
        return u"Not copied"_s;
    }
    return {};
}
} // namespace

// An empty function restores the QStorageInfo figure.
void frmAddFiles::setFreeSpaceSource(FreeSpaceSource source) {
    freeSpaceSource() = std::move(source);
}

QDoubleSpinBox* levelTargetBox(QWidget* parent) {
    auto* box = ui::named<QDoubleSpinBox>(parent, "spnTarget");
    // The range and default come from the session constants, shown in steps of 1 with one decimal.
    box->setRange(session::kLevelTargetLowest, session::kLevelTargetHighest);
    box->setDecimals(1);
    box->setSingleStep(1.0);
    box->setValue(session::kLevelTargetDefault);
    box->setSuffix(u" LUFS"_s);
    return box;
}

frmAddFiles::frmAddFiles(QWidget* parent, const QString& cardRoot, const QStringList& paths)
    : QDialog(parent), m_root(cardRoot) {
    setObjectName(u"frmAddFiles"_s);
    setWindowTitle(u"Add MP3 Files to Card"_s);

    // Every file starts as not decoding, refused with "Checking…". The plan treats it as refused
    // until its check arrives, and fillTable recognises that exact text.
    for (const QString& path : paths) {
        const QFileInfo info(path);
        card::NameSource s;
        s.path = info.absoluteFilePath();
        s.fileName = info.fileName();
        s.size = info.size();
        s.decodes = false;
        s.refusal = u"Checking…"_s;
        m_sources << s;
    }
    // These lists are indexed by source, so they must have the same length as m_sources.
    m_nameProblems.resize(m_sources.size());
    m_measures.resize(m_sources.size());
    // Hidden files are ours (temporaries) or the system's; the library never lists them.
    m_cardFiles = card::CardFolder::read(cardRoot).value.files();
    const QStorageInfo storage(cardRoot);
    m_clusterBytes = storage.blockSize();
    m_freeBytes = freeSpaceSource() ? freeSpaceSource()(cardRoot) : storage.bytesAvailable();

    auto* intro = ui::plainLabel(this, "lblIntro", u"These files go to the card at %1:"_s.arg(cardRoot));
    tblPlan = ui::named<QTableWidget>(this, "tblPlan", int(m_sources.size()), 6);
    tblPlan->setHorizontalHeaderLabels(
        {u"File"_s, u"Name on the card"_s, u"What happens"_s, u"Why"_s, u"Loudness"_s, u"Change"_s});
    // moveSection moves only visual positions; the logical indexes stay. File, Name, Action, Why,
    // Loudness, Change becomes File, Name, Action, Loudness, Change, Why, so Why ends up last and
    // stretches.
    tblPlan->horizontalHeader()->moveSection(ColLoudness, ColWhy);
    tblPlan->horizontalHeader()->moveSection(ColChange, ColWhy + 1);
    tblPlan->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblPlan->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    tblPlan->horizontalHeader()->setStretchLastSection(true);
    tblPlan->verticalHeader()->hide();
    tblPlan->setToolTip(
        u"Press F2 or double-click a name on the card to change it; untick a file to leave it "
        u"out"_s);

    cmdUseDeviceNames =
        ui::button(this, "cmdUseDeviceNames", u"&Use Player-Safe Names"_s,
                   u"Names of up to 20 letters, digits and blanks, as the player advises, for every file"_s);
    auto* clashLabel = ui::plainLabel(this, "lblClash", u"When a name is already on the &card:"_s);
    clashLabel->setTextFormat(Qt::PlainText);
    cboClash = ui::named<QComboBox>(this, "cboClash");
    cboClash->addItem(u"Keep both: copy as \"Name 2.mp3\" (\"Name (2).mp3\" when not player-safe)"_s,
                      int(card::ClashPolicy::KeepBoth));
    cboClash->addItem(u"Replace the file on the card"_s, int(card::ClashPolicy::Replace));
    cboClash->addItem(u"Skip the file"_s, int(card::ClashPolicy::Skip));
    clashLabel->setBuddy(cboClash);
    lblNameProblem = ui::plainLabel(this, "lblNameProblem", {});
    lblNameProblem->setStyleSheet(u"color: #b00000"_s);
    lblNameProblem->setWordWrap(true);
    lblNameProblem->hide();
    chkLevel = ui::named<QCheckBox>(this, "chkLevel");
    chkLevel->setText(u"&Level loudness to"_s);
    chkLevel->setToolTip(
        u"Change each copy's gain so the tracks play equally loud; your own files stay as they are"_s);
    spnTarget = levelTargetBox(this);
    spnTarget->setToolTip(u"The loudness the copies are brought to (−23 quiet to −14 loud)"_s);
    lblMeasure = ui::plainLabel(this, "lblMeasure", {});
    lblSpace = ui::plainLabel(this, "lblSpace", {});
    lblSpace->setWordWrap(true);
    cmdCopy = ui::button(this, "cmdCopy", u"C&opy"_s, u"Copy the files onto the card"_s);
    cmdCancel = ui::button(this, "cmdCancel", u"Cancel"_s, u"Copy nothing (Esc)"_s);
    cmdCopy->setDefault(true);

    auto* clash = new QHBoxLayout;
    clash->addWidget(clashLabel);
    clash->addWidget(cboClash, 1);
    clash->addWidget(cmdUseDeviceNames);
    auto* level = new QHBoxLayout;
    level->addWidget(chkLevel);
    level->addWidget(spnTarget);
    level->addWidget(lblMeasure, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblSpace, 1);
    buttons->addWidget(cmdCopy);
    buttons->addWidget(cmdCancel);
    auto* page = new QVBoxLayout(this);
    page->addWidget(intro);
    page->addWidget(tblPlan, 1);
    page->addWidget(lblNameProblem);
    page->addLayout(clash);
    page->addLayout(level);
    page->addLayout(buttons);
    resize(760, 420);

    connect(cmdCopy, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdUseDeviceNames, &QPushButton::clicked, this, &frmAddFiles::useDeviceNames);
    // A new clash policy changes the plan, so it replans.
    connect(cboClash, &QComboBox::currentIndexChanged, this, &frmAddFiles::replan);
    // The target affects only the Change column, so refilling the table is enough.
    connect(spnTarget, &QDoubleSpinBox::valueChanged, this, &frmAddFiles::fillTable);
    // cellChanged fires for every text or check state set in code as well; m_filling makes
    // nameEdited ignore those.
    connect(tblPlan, &QTableWidget::cellChanged, this, &frmAddFiles::nameEdited);
    // A click or keyboard activation on a warning takes the player-safe name.
    connect(tblPlan, &QTableWidget::cellClicked, this, &frmAddFiles::whyClicked);
    connect(tblPlan, &QTableWidget::cellActivated, this, &frmAddFiles::whyClicked);

    // Planning first gives the table its rows, showing "Checking…", before any result arrives.
    replan();
    startChecks();
}

frmAddFiles::~frmAddFiles() {
    // The flag ends the loop between files and is also passed to the measurement. The thread's
    // lambda uses this, so it must finish before the dialog goes.
    m_stop = true;
    if (m_checker) {
        m_checker->wait();
        delete m_checker;
    }
}

void frmAddFiles::startChecks() {
    // Counts results not yet back; the loudness label and the Copy button depend on it.
    m_pending = int(m_sources.size());
    // The paths are copied so the thread never reads m_sources, which the GUI thread changes.
    QStringList paths;
    for (const card::NameSource& s : m_sources)
        paths << s.path;
    // Decoding many files takes a while; the dialog stays usable meanwhile.
    m_checker = QThread::create([this, paths] {
        for (int i = 0; i < paths.size() && !m_stop; ++i) {
            bool decodes = false;
            QString reason;
            session::LevelMeasure measure;
            if (!QFileInfo(paths[i]).isFile()) {
                reason = u"It is not a file."_s;
            } else {
                // One decode tells whether it plays and how loud it is.
                measure = session::measureForLevel(paths[i], &m_stop);
                decodes = measure.measured;
                reason = measure.measured ? QString() : measure.reason;
            }
            // A queued call runs checked on the dialog's thread, with every value captured by
            // copy.
            QMetaObject::invokeMethod(
                this, [this, i, decodes, reason, measure] { checked(i, decodes, reason, measure); },
                Qt::QueuedConnection);
        }
    });
    m_checker->start();
    updateCopy();
}

void frmAddFiles::checked(int index, bool decodes, const QString& reason,
                          const session::LevelMeasure& measure) {
    m_measures[index] = measure;
    card::NameSource& s = m_sources[index];
    s.decodes = decodes;
    // A file that decodes loses its refusal; a failure with no reason gets a generic one.
    s.refusal = decodes ? QString() : (reason.isEmpty() ? u"It is not an MP3 file."_s : reason);
    --m_pending;
    // Files that decode quickly one after another replan once per batch, not once each.
    if (m_pending == 0) {
        replan();
    } else if (!m_replanQueued) {
        m_replanQueued = true;
        QTimer::singleShot(100, this, [this] {
            m_replanQueued = false;
            replan();
        });
    }
    updateCopy();
}

// Each replan starts from the current sources, card listing, space and policy, so its result
// depends only on them.
void frmAddFiles::replan() {
    card::NamePlanInput input;
    input.sources = m_sources;
    input.cardFiles = m_cardFiles;
    input.freeBytes = m_freeBytes;
    input.clusterBytes = m_clusterBytes;
    input.policy = card::ClashPolicy(cboClash->currentData().toInt());
    m_plan = card::planNames(input);
    fillTable();
    updateCopy();
}

void frmAddFiles::fillTable() {
    m_filling = true;
    for (int row = 0; row < m_plan.files.size(); ++row) {
        const card::PlannedFile& f = m_plan.files[row];
        const card::NameSource& s = m_sources[f.source];
        // Reuses an existing item so the table is not rebuilt. The flags are set anew each time,
        // so editability follows the current state.
        auto cell = [&](int column, const QString& text, bool editable) {
            QTableWidgetItem* item = tblPlan->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                tblPlan->setItem(row, column, item);
            }
            item->setText(text);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (editable)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            return item;
        };
        QTableWidgetItem* fileItem = cell(ColFile, s.fileName, false);
        fileItem->setToolTip(s.path);
        fileItem->setFlags(fileItem->flags() | Qt::ItemIsUserCheckable);
        fileItem->setCheckState(s.leftOut ? Qt::Unchecked : Qt::Checked);
        const QStringList& problems = m_nameProblems[row];
        // A name the user typed stays as typed until it is mended.
        cell(ColName, problems.isEmpty() ? f.targetName : s.chosenName, s.decodes);
        cell(ColAction, s.refusal == u"Checking…"_s ? u"Checking…"_s : actionText(f), false);
        QStringList why = problems.isEmpty() ? f.reasons : problems;
        // The player's advice warns and never blocks; its proposal is one click on the warning.
        if (problems.isEmpty() && !f.deviceRuleWarning.isEmpty())
            why << u"Warning: "_s + f.deviceRuleWarning + u" Click here to use it."_s;
        QTableWidgetItem* whyItem = cell(ColWhy, why.join(u' '), false);
        whyItem->setToolTip(why.join(u'\n'));
        // Red marks a typed name that cannot be used; otherwise the normal text colour is used.
        whyItem->setForeground(problems.isEmpty() ? palette().text() : QBrush(QColor(0xb0, 0, 0)));
        const session::LevelMeasure& m = m_measures[f.source];
        QTableWidgetItem* loudItem = cell(ColLoudness, session::loudnessCell(m), false);
        loudItem->setToolTip(media::loudnessText(m.loudness));
        QTableWidgetItem* changeItem = cell(ColChange, session::changeCell(m, spnTarget->value()), false);
        changeItem->setToolTip(changeItem->text());
    }
    // The last column in view is left to stretch to the table's edge: fitted to its contents,
    // it would stop short of it.
    const int stretched = tblPlan->horizontalHeader()->logicalIndex(tblPlan->columnCount() - 1);
    for (int c = 0; c < tblPlan->columnCount(); ++c)
        if (c != stretched)
            tblPlan->resizeColumnToContents(c);
    m_filling = false;
    fitColumns();
}

// Widens the dialog so every column fits, capped at the screen's available width minus the window
// frame; it never shrinks the dialog.
void frmAddFiles::fitColumns() {
    // Every column in view, the reasons included, as far as the screen allows; never narrower.
    const QHeaderView* header = tblPlan->horizontalHeader();
    const QAbstractItemView* view = tblPlan;
    const int stretched = header->logicalIndex(tblPlan->columnCount() - 1);
    int columns = 0;
    for (int c = 0; c < tblPlan->columnCount(); ++c)
        columns += c == stretched ? std::max(view->sizeHintForColumn(c), header->sectionSizeHint(c))
                                  : tblPlan->columnWidth(c); // fitted to their contents just before
    const QMargins margins = layout()->contentsMargins();
    const int wanted = columns + 2 * tblPlan->frameWidth() +
                       tblPlan->verticalScrollBar()->sizeHint().width() + margins.left() + margins.right() +
                       2;
    // The parent's screen is preferred; with no screen at all, the full wanted width is used.
    const QScreen* shown = parentWidget() ? parentWidget()->screen() : screen();
    const int room =
        shown ? shown->availableGeometry().width() - (frameGeometry().width() - width()) : wanted;
    const int w = std::min(wanted, room);
    if (w > width())
        resize(w, height());
}

void frmAddFiles::nameEdited(int row, int column) {
    if (m_filling || row < 0 || row >= m_sources.size())
        return;
    // Ticking or unticking the File cell also arrives as cellChanged; it replans only when the
    // left-out state really changes.
    if (column == ColFile) {
        const bool leftOut = tblPlan->item(row, column)->checkState() == Qt::Unchecked;
        if (leftOut != m_sources[row].leftOut) {
            m_sources[row].leftOut = leftOut;
            replan();
        }
        return;
    }
    if (column != ColName)
        return;
    const QString typed = tblPlan->item(row, column)->text();
    card::NameSource& s = m_sources[row];
    // Text that matches the planned name, for example when the editor closes unchanged, is ignored
    // unless a problem is still shown.
    if (typed == m_plan.files[row].targetName && m_nameProblems[row].isEmpty())
        return;
    // Emptied: back to the name made from the file's own.
    s.chosenName = typed.trimmed().isEmpty() ? QString() : typed;
    s.chosenByProgram = false;
    // The plan is remade even when the name has problems; updateCopy keeps Copy disabled while any
    // problem remains.
    m_nameProblems[row] = s.chosenName.isEmpty() ? QStringList() : card::checkCardName(typed);
    replan();
}

void frmAddFiles::useDeviceNames() {
    for (int i = 0; i < m_sources.size(); ++i) {
        // Takes each file's player-safe proposal from the current plan and clears all typed-name
        // problems.
        m_sources[i].chosenName = m_plan.files[i].deviceSafeName;
        m_sources[i].chosenByProgram = true;
        m_nameProblems[i].clear();
    }
    replan();
}

void frmAddFiles::whyClicked(int row, int column) {
    // Acts only on the Why cell of a row that has a player warning and no typed-name problem.
    if (column != ColWhy || row < 0 || row >= m_plan.files.size() || !m_nameProblems[row].isEmpty() ||
        m_plan.files[row].deviceRuleWarning.isEmpty())
        return;
    m_sources[row].chosenName = m_plan.files[row].deviceSafeName;
    m_sources[row].chosenByProgram = true;
    replan();
}

void frmAddFiles::updateCopy() {
    QStringList problems;
    for (int i = 0; i < m_nameProblems.size(); ++i)
        if (!m_nameProblems[i].isEmpty())
            problems << u"\"%1\" cannot be used: %2"_s.arg(m_sources[i].chosenName,
                                                           m_nameProblems[i].join(u' '));
    // Shows for example "3 of 10 files done" while checks are pending, and nothing after that.
    lblMeasure->setText(m_pending > 0
                            ? u"Measuring loudness: %1 of %2 files done"_s.arg(m_sources.size() - m_pending)
                                  .arg(m_sources.size())
                            : QString());
    lblNameProblem->setText(problems.join(u'\n'));
    lblNameProblem->setVisible(!problems.isEmpty());

    // When bytes are missing, the plan's refusal is shown in red instead of the space summary.
    if (m_plan.bytesMissing > 0)
        lblSpace->setText(m_plan.refusal);
    else
        lblSpace->setText(u"The files take %1 of the %2 free on the card."_s.arg(sizeText(m_plan.bytesNeeded),
                                                                                 sizeText(m_freeBytes)));
    lblSpace->setStyleSheet(m_plan.bytesMissing > 0 ? u"color: #b00000"_s : QString());
    // Copy needs all checks back, no unusable typed name and a plan that can copy.
    cmdCopy->setEnabled(m_pending == 0 && problems.isEmpty() && m_plan.canCopy());
}

QList<drives::CopyJob> frmAddFiles::jobs() const {
    QList<drives::CopyJob> jobs = drives::copyJobs(m_plan, m_sources);
    if (!chkLevel->isChecked())
        return jobs;
    for (drives::CopyJob& job : jobs)
        for (int i = 0; i < m_sources.size(); ++i)
            if (m_sources[i].path == job.source) {
                job.transform =
                    session::levelTransform(session::levelStepsFor(m_measures[i], spnTarget->value()));
                break;
            }
    return jobs;
}
