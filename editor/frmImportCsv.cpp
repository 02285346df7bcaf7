/*
 * A dialog for a parsed CSV: file-level problems first, then one line per row that has problems,
 * its first problem on the line and the rest beneath it. A row's tick means it is skipped;
 * chosen() collects the rows whose tick was cleared and passes them to CsvImport::kept. Every tick
 * change recounts the entries in the summary, and Import is disabled while that count is zero.
 */
#include "editor/frmImportCsv.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Only row lines carry a row number here, which tells them apart from file problem lines.
constexpr int kRowRole = Qt::UserRole + 1;

} // namespace

frmImportCsv::frmImportCsv(QWidget* parent, const QString& fileName, card::CsvImport imported)
    : QDialog(parent), m_imported(std::move(imported)) {
    setObjectName(u"frmImportCsv"_s);
    setWindowTitle(u"Import Playlist from CSV"_s);
    auto* layout = new QVBoxLayout(this);
    auto* lblFile = new QLabel(QFileInfo(fileName).fileName(), this);
    lblFile->setObjectName(u"lblImportFile"_s);
    layout->addWidget(lblFile);
    lblImportSummary = new QLabel(this);
    lblImportSummary->setObjectName(u"lblImportSummary"_s);
    lblImportSummary->setWordWrap(true);
    layout->addWidget(lblImportSummary);

    lstImportProblems = new QTreeWidget(this);
    lstImportProblems->setObjectName(u"lstImportProblems"_s);
    lstImportProblems->setHeaderLabels({u"Skip row"_s, u"Column"_s, u"Problem"_s});
    lstImportProblems->setRootIsDecorated(true);
    lstImportProblems->setWordWrap(true);
    lstImportProblems->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    // File problems have no check box; they cannot be skipped or kept.
    for (const card::CsvProblem& p : m_imported.fileProblems)
        new QTreeWidgetItem(lstImportProblems, {u"File"_s, p.column, p.text});
    for (const card::CsvImportRow& row : m_imported.rows) {
        if (row.problems.isEmpty())
            continue;
        auto* item = new QTreeWidgetItem(lstImportProblems, {u"Row %1"_s.arg(row.row)});
        item->setData(0, kRowRole, row.row);
        // Ticked means skipped, so rows with problems are left out unless the user clears their
        // tick.
        item->setCheckState(0, Qt::Checked);
        if (!row.importable()) {
            // Nothing the device could read would come of it.
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable & ~Qt::ItemIsEnabled);
            item->setToolTip(0, u"This row cannot become an entry."_s);
        }
        item->setText(1, row.problems.first().column);
        item->setText(2, row.problems.first().text);
        // Problems after the first become child lines with an empty first column.
        for (qsizetype i = 1; i < row.problems.size(); ++i)
            new QTreeWidgetItem(item, {QString(), row.problems[i].column, row.problems[i].text});
        item->setExpanded(true);
    }
    lstImportProblems->resizeColumnToContents(0);
    // Hidden when nothing is listed; the dialog is then sized short below.
    lstImportProblems->setVisible(lstImportProblems->topLevelItemCount() > 0);
    layout->addWidget(lstImportProblems, 1);

    auto* buttons = new QDialogButtonBox(this);
    cmdImport = buttons->addButton(u"Import"_s, QDialogButtonBox::AcceptRole);
    cmdImport->setObjectName(u"cmdImport"_s);
    cmdCancel = buttons->addButton(u"Cancel"_s, QDialogButtonBox::RejectRole);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the lines are built, so building them does not recount the summary.
    connect(lstImportProblems, &QTreeWidget::itemChanged, this, &frmImportCsv::updateSummary);
    layout->addWidget(buttons);
    updateSummary();
    resize(720, lstImportProblems->isVisibleTo(this) ? 420 : 160);
}

QStringList frmImportCsv::chosen() const {
    QList<int> keep;
    for (int i = 0; i < lstImportProblems->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lstImportProblems->topLevelItem(i);
        // Only row lines whose skip tick was cleared go into keep.
        if (item->data(0, kRowRole).isValid() && item->checkState(0) == Qt::Unchecked)
            keep.append(item->data(0, kRowRole).toInt());
    }
    return m_imported.kept(keep);
}

void frmImportCsv::updateSummary() {
    // rows counts every parsed row and entries counts what kept returns; with 1 row and it kept
    // the text reads "1 of 1 row".
    const int rows = int(m_imported.rows.size());
    const int entries = int(chosen().size());
    QString text = u"%1 of %2 %3 become entries of the playlist being edited, in place of its entries now."_s
                       .arg(entries)
                       .arg(rows)
                       .arg(rows == 1 ? u"row"_s : u"rows"_s);
    // The note about ticks is added only when some row has problems.
    if (m_imported.problemRows())
        text += u" Rows with problems are skipped while their tick is set."_s;
    text += u" Undo brings the entries back; nothing is written to the card until Save."_s;
    lblImportSummary->setText(text);
    // Importing is not possible when no row would become an entry.
    cmdImport->setEnabled(entries > 0);
}
