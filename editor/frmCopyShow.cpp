/*
 * Lists the drive list's cards (without the source card), works out a copy plan for each ticked
 * card on a one-thread pool, and hands the ticked cards to a backup::ShowCopier when Copy is
 * pressed. A plan comes back to the window's thread through a queued call and is dropped if
 * m_planRun has moved on since it was asked for, so a change to Make identical, a refresh or a
 * started copy makes older plans void. While copying, the copier's signals drive the tree lines,
 * the progress bar and the status label, and ticking a card adds it to the running copier instead
 * of planning it. copyDone makes the cards tickable again and reports how many cards took the
 * show.
 */
#include "editor/frmCopyShow.h"

#include "card/card_formats.h"
#include "card/name_plan.h"
#include "ui/widget_kit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace {

// Holds the normalized root on list items and on top-level tree items; lookups compare this value,
// not the shown text, because a tree line's text becomes "root: plan" or "root: report".
constexpr int kRootRole = Qt::UserRole;

// Every root goes through this before it is stored or compared, so roots from the drive list, the
// file dialog and the source are matched in one form.
QString normalized(const QString& root) {
    return card::normalizedRoot(root);
}

} // namespace

// sourceRoot and cards are called again on every refresh, so the window follows the main window's
// current choice.
frmCopyShow::frmCopyShow(std::function<QString()> sourceRoot, Roots cards, QWidget* parent)
    : QWidget(parent, Qt::Window), m_sourceRoot(std::move(sourceRoot)), m_cards(std::move(cards)) {
    setObjectName(u"frmCopyShow"_s);
    setWindowTitle(u"Copy Show to Other Cards"_s);
    // One thread: plans are made one after another, never several cards read at once.
    m_planner.setMaxThreadCount(1);

    lblCopySource = ui::plainLabel(this, "lblCopySource", {});
    lblCopySource->setWordWrap(true);
    lstCopyCards = ui::named<QListWidget>(this, "lstCopyCards");
    lstCopyCards->setToolTip(
        u"Tick the cards that get the show. Cards ticked while it copies join the copy."_s);
    cmdAddCard = ui::button(this, "cmdAddCard", u"&Other Folder…"_s,
                            u"Adds a card or folder that is not in the drive list."_s);
    chkMakeIdentical = ui::named<QCheckBox>(this, "chkMakeIdentical", u"Make &identical"_s);
    chkMakeIdentical->setToolTip(u"Also removes the tracks, settings files and playlists the source card "
                                 u"does not have."_s);
    treeCopyPlan = ui::named<QTreeWidget>(this, "treeCopyPlan");
    treeCopyPlan->setHeaderHidden(true);
    treeCopyPlan->setColumnCount(1);
    // A card's line is long (its path, then its plan or report): scrolled sideways, never cut.
    treeCopyPlan->header()->setStretchLastSection(false);
    treeCopyPlan->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    prgCopyShow = ui::named<QProgressBar>(this, "prgCopyShow");
    prgCopyShow->setTextVisible(true);
    // Per mille, so the progress handler below can map any byte total onto it.
    prgCopyShow->setRange(0, 1000);
    prgCopyShow->setValue(0);
    lblCopyStatus = ui::plainLabel(this, "lblCopyStatus", {});
    lblCopyStatus->setWordWrap(true);
    cmdCopyShow = ui::button(this, "cmdCopyShow", u"&Copy"_s, u"Copies the show onto every ticked card."_s);
    cmdCancelCopy = ui::button(this, "cmdCancelCopy", u"C&ancel"_s,
                               u"Stops after the file being copied; every file on the cards stays whole."_s);
    cmdClose = ui::button(this, "cmdClose", u"Close"_s);

    auto* cardsLabel = new QLabel(u"&Cards:"_s, this);
    cardsLabel->setBuddy(lstCopyCards);
    auto* left = new QVBoxLayout;
    left->addWidget(cardsLabel);
    left->addWidget(lstCopyCards, 1);
    left->addWidget(cmdAddCard);
    left->addWidget(chkMakeIdentical);
    auto* planLabel = new QLabel(u"&What each card gets:"_s, this);
    planLabel->setBuddy(treeCopyPlan);
    auto* right = new QVBoxLayout;
    right->addWidget(planLabel);
    right->addWidget(treeCopyPlan, 1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left, 2);
    middle->addLayout(right, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(prgCopyShow, 1);
    buttons->addWidget(cmdCopyShow);
    buttons->addWidget(cmdCancelCopy);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblCopySource);
    layout->addLayout(middle, 1);
    layout->addWidget(lblCopyStatus);
    layout->addLayout(buttons);
    resize(860, 520);

    connect(lstCopyCards, &QListWidget::itemChanged, this, &frmCopyShow::itemChanged);
    connect(cmdAddCard, &QPushButton::clicked, this, &frmCopyShow::cmdAddCard_Click);
    connect(chkMakeIdentical, &QCheckBox::toggled, this, &frmCopyShow::replanAll);
    connect(cmdCopyShow, &QPushButton::clicked, this, &frmCopyShow::startCopy);
    // Only asks the copier to stop; the window keeps its state until the copier reports that it is
    // done.
    connect(cmdCancelCopy, &QPushButton::clicked, this, [this] {
        if (m_copier)
            m_copier->cancel();
    });
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    // Fills the list and plans the ticked cards, of which there are none yet.
    refresh();
}

frmCopyShow::~frmCopyShow() {
    // The planner's queued tasks are dropped, and only the one already running is waited for; its
    // reply checks a QPointer to this window before touching it.
    delete m_copier; // waits for the card being written
    m_planner.clear();
    m_planner.waitForDone();
}

bool frmCopyShow::isCopying() const {
    // m_copier is a QPointer, so it reads null once the copier is gone; a copier that exists but
    // has stopped counts as not copying, which copyDone relies on.
    return m_copier && m_copier->isRunning();
}

void frmCopyShow::refresh() {
    // While copying, the list's locked check boxes belong to the copy, so the list is not rebuilt.
    if (isCopying())
        return;
    m_source = normalized(m_sourceRoot());
    lblCopySource->setText(m_source.isEmpty()
                               ? u"Choose the card whose show is copied in the main window first."_s
                               : u"The show on %1 is copied onto the ticked cards."_s.arg(m_source));
    const QStringList ticked = tickedCards();
    QStringList roots;
    for (const QString& root : m_cards())
        roots << normalized(root);
    // Cards ticked by hand stay in the list even when the drive list no longer names them.
    for (const QString& root : ticked)
        if (!roots.contains(root))
            roots << root;
    // Without the blocker, each created item would fire itemChanged and be planned one by one;
    // replanAll below plans them all once instead.
    QSignalBlocker block(lstCopyCards);
    lstCopyCards->clear();
    treeCopyPlan->clear();
    for (const QString& root : std::as_const(roots)) {
        // Empty roots and the source card itself are never offered as targets.
        if (root.isEmpty() || root == m_source)
            continue;
        auto* item = new QListWidgetItem(root, lstCopyCards);
        item->setData(kRootRole, root);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(ticked.contains(root) ? Qt::Checked : Qt::Unchecked);
    }
    lblCopyStatus->clear();
    prgCopyShow->setValue(0);
    // The counts only matter for the next copyDone, which follows a copy started afresh.
    m_copied = m_failed = 0;
    replanAll();
}

void frmCopyShow::tickCard(const QString& root) {
    const QString wanted = normalized(root);
    // Empty roots and the source card are not offered, just as in refresh.
    if (wanted.isEmpty() || wanted == m_source)
        return;
    for (int i = 0; i < lstCopyCards->count(); ++i) {
        if (lstCopyCards->item(i)->data(kRootRole).toString() == wanted) {
            // Not blocked: itemChanged plans the card, or adds it to the running copy.
            lstCopyCards->item(i)->setCheckState(Qt::Checked);
            return;
        }
    }
    // Made unticked and ticked only after addItem: ticking an item that is not yet in the list
    // would send no itemChanged, and the card would be neither planned nor joined to a copy.
    auto* item = new QListWidgetItem(wanted);
    item->setData(kRootRole, wanted);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
    lstCopyCards->addItem(item);
    item->setCheckState(Qt::Checked);
}

// Roots in list order, as stored under kRootRole.
QStringList frmCopyShow::tickedCards() const {
    QStringList roots;
    for (int i = 0; i < lstCopyCards->count(); ++i)
        if (lstCopyCards->item(i)->checkState() == Qt::Checked)
            roots << lstCopyCards->item(i)->data(kRootRole).toString();
    return roots;
}

// Finds or makes the card's tree line; making one is a side effect, so calling this for a card
// adds its line if it has none.
QTreeWidgetItem* frmCopyShow::cardItem(const QString& root) {
    for (int i = 0; i < treeCopyPlan->topLevelItemCount(); ++i)
        if (treeCopyPlan->topLevelItem(i)->data(0, kRootRole).toString() == root)
            return treeCopyPlan->topLevelItem(i);
    auto* item = new QTreeWidgetItem(treeCopyPlan, {root});
    item->setData(0, kRootRole, root);
    return item;
}

// Unlike cardItem, this normalizes its argument and never makes a line; it returns an empty string
// for a card with no line.
QString frmCopyShow::cardLine(const QString& root) const {
    const QString wanted = normalized(root);
    for (int i = 0; i < treeCopyPlan->topLevelItemCount(); ++i)
        if (treeCopyPlan->topLevelItem(i)->data(0, kRootRole).toString() == wanted)
            return treeCopyPlan->topLevelItem(i)->text(0);
    return {};
}

void frmCopyShow::itemChanged(QListWidgetItem* item) {
    const QString root = item->data(kRootRole).toString();
    if (item->checkState() != Qt::Checked) {
        // While copying, lines stay so that reports already shown are not lost.
        if (!isCopying())
            delete cardItem(root);
        updateButtons();
        return;
    }
    // Once accepted by the copier, the card's check box is removed so it cannot be unticked during
    // the copy.
    if (m_copier && isCopying()) {
        if (m_copier->add(root)) {
            cardItem(root)->setText(0, u"%1: waiting for its turn"_s.arg(root));
            // Changing the flags would fire itemChanged again.
            const QSignalBlocker block(lstCopyCards);
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        }
        return;
    }
    // Plans only this card without bumping m_planRun, so the other cards' plans still on their way
    // are still shown.
    plan(root);
    updateButtons();
}

void frmCopyShow::cmdAddCard_Click() {
    // An empty result means the dialog was cancelled.
    const QString folder = QFileDialog::getExistingDirectory(this, u"Other Card or Folder"_s);
    if (!folder.isEmpty())
        tickCard(folder);
}

void frmCopyShow::replanAll() {
    // Bumped first: any plan still on its way, made for an earlier source or Make identical
    // setting, no longer matches and is dropped when it arrives.
    ++m_planRun;
    for (const QString& root : tickedCards())
        plan(root);
    updateButtons();
}

void frmCopyShow::plan(const QString& root) {
    QTreeWidgetItem* item = cardItem(root);
    // The old plan's lines go at once, so a stale plan is never shown under the new heading.
    qDeleteAll(item->takeChildren());
    item->setText(0, u"%1: looking at the card…"_s.arg(root));
    // With no source the line stays at "looking at the card…" and no plan is made.
    if (m_source.isEmpty())
        return;
    // Captured now, compared on arrival: a plan asked for before a later replanAll or startCopy is
    // thrown away.
    const int run = m_planRun;
    const bool identical = chkMakeIdentical->isChecked();
    // Lets the reply see whether the window still exists when it arrives.
    QPointer<frmCopyShow> self(this);
    // Copied into the task so the pool thread reads no member of the window.
    const QString source = m_source;
    // Planning compares tracks byte by byte: off the window's thread.
    QtConcurrent::run(&m_planner, [=] {
        const backup::CopyShowPlan made = backup::planShowCopy(source, root, identical);
        // Queued onto the window's thread, where the widgets may be touched.
        QMetaObject::invokeMethod(
            self.data(),
            [self, run, made] {
                if (self && run == self->m_planRun && !self->isCopying())
                    self->showPlan(made);
            },
            Qt::QueuedConnection);
    });
}

// Also the slot for the copier's cardPlanned, so during a copy every plan is shown.
void frmCopyShow::showPlan(const backup::CopyShowPlan& plan) {
    // Outside a copy, a plan for a card unticked since it was asked for is ignored; cardItem would
    // otherwise bring its line back.
    if (!tickedCards().contains(plan.target) && !isCopying())
        return;
    QTreeWidgetItem* item = cardItem(plan.target);
    qDeleteAll(item->takeChildren());
    item->setText(0, u"%1: %2"_s.arg(plan.target, plan.summary()));
    item->setToolTip(0, item->text(0));
    // Dark red marks a plan with a problem; otherwise the palette's normal text colour.
    item->setForeground(0, plan.problem.isEmpty() ? palette().text() : QBrush(Qt::darkRed));
    for (const QString& line : plan.lines())
        new QTreeWidgetItem(item, {line});
}

void frmCopyShow::updateButtons() {
    const bool copying = isCopying();
    // Copy needs a source card and at least one ticked card.
    cmdCopyShow->setEnabled(!copying && !m_source.isEmpty() && !tickedCards().isEmpty());
    cmdCancelCopy->setEnabled(copying);
    chkMakeIdentical->setEnabled(!copying);
    // Stays enabled while copying, because tickCard then joins the card to the copy.
    cmdAddCard->setEnabled(true);
}

void frmCopyShow::startCopy() {
    // Guards the same conditions as the Copy button, for callers that start the copy directly.
    if (isCopying() || m_source.isEmpty() || tickedCards().isEmpty())
        return;
    ++m_planRun; // plans still on their way are the copier's to make now
    m_copied = m_failed = 0;
    // Any earlier copier has stopped by now, since isCopying was false above.
    delete m_copier;
    m_copier = new backup::ShowCopier(m_source, this);
    m_copier->setIdentical(chkMakeIdentical->isChecked());
    // All signals are connected before any card is added to the copier.
    connect(m_copier, &backup::ShowCopier::cardStarted, this, [this](const QString& root) {
        lblCopyStatus->setText(u"Copying the show onto %1…"_s.arg(root));
    });
    connect(m_copier, &backup::ShowCopier::cardPlanned, this, &frmCopyShow::showPlan);
    connect(m_copier, &backup::ShowCopier::progress, this, [this](qint64 done, qint64 total) {
        // done * 1000 is worked in qint64; for example 250 MB of 1000 MB gives 250, shown as a
        // quarter of the bar; a zero total shows 0.
        prgCopyShow->setValue(total > 0 ? int(done * 1000 / total) : 0);
        prgCopyShow->setFormat(u"%1 of %2"_s.arg(card::sizeText(done), card::sizeText(total)));
    });
    connect(m_copier, &backup::ShowCopier::cardFinished, this, &frmCopyShow::showReport);
    connect(m_copier, &backup::ShowCopier::finished, this, &frmCopyShow::copyDone);
    // Removing the check box flag below would otherwise fire itemChanged for each card.
    const QSignalBlocker block(lstCopyCards);
    for (const QString& root : tickedCards()) {
        if (m_copier->add(root)) {
            cardItem(root)->setText(0, u"%1: waiting for its turn"_s.arg(root));
            // The accepted card's check box is removed so it cannot be unticked mid-copy.
            for (int i = 0; i < lstCopyCards->count(); ++i)
                if (lstCopyCards->item(i)->data(kRootRole).toString() == root)
                    lstCopyCards->item(i)->setFlags(lstCopyCards->item(i)->flags() &
                                                    ~Qt::ItemIsUserCheckable);
        }
    }
    updateButtons();
}

void frmCopyShow::showReport(const backup::CopyShowReport& report) {
    // Replaces the plan's heading with the report; the plan's lines stay beneath it.
    QTreeWidgetItem* item = cardItem(report.target);
    item->setText(0, u"%1: %2"_s.arg(report.target, report.message));
    item->setToolTip(0, item->text(0));
    item->setForeground(0, report.ok ? palette().text() : QBrush(Qt::darkRed));
    // A failed snapshot is shown as an extra line under the card; the card's ok state alone sets
    // its colour.
    if (!report.snapshotError.isEmpty())
        new QTreeWidgetItem(item, {u"The card's history could not be kept: "_s + report.snapshotError});
    (report.ok ? m_copied : m_failed) += 1;
}

void frmCopyShow::copyDone() {
    if (isCopying())
        return;                               // a card was added as the last one ended: the copy goes on
    const QSignalBlocker block(lstCopyCards); // the reports stay until the user ticks again
    // Every card becomes tickable again, including those the copier did not accept.
    for (int i = 0; i < lstCopyCards->count(); ++i)
        lstCopyCards->item(i)->setFlags(lstCopyCards->item(i)->flags() | Qt::ItemIsUserCheckable);
    // For example cards(1) gives "1 card" and cards(3) gives "3 cards".
    const auto cards = [](int n) { return n == 1 ? u"1 card"_s : u"%1 cards"_s.arg(n); };
    lblCopyStatus->setText(m_failed == 0
                               ? u"Done: the show is on %1."_s.arg(cards(m_copied))
                               : u"Done: the show is on %1; %2 did not take it "
                                 u"(see their lines above)."_s.arg(cards(m_copied), cards(m_failed)));
    updateButtons();
    // Sent only once the copy has truly ended, not when a card that joined late keeps it running.
    emit copyFinished();
}

void frmCopyShow::closeEvent(QCloseEvent* event) {
    // The window closes at once; the copier is only asked to stop and finishes its current file.
    if (m_copier)
        m_copier->cancel();
    event->accept();
}
