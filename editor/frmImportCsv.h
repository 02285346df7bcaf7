#pragma once
// The look before a spreadsheet becomes the playlist being edited: each problem by row and column,
// each row with problems skipped unless its tick is taken away. Nothing here writes to the card.

#include "card/playlist_csv.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;

class frmImportCsv : public QDialog {
    Q_OBJECT
public:
    frmImportCsv(QWidget* parent, const QString& fileName, card::CsvImport imported);

    // The advanced strings to import, as the ticks stand.
    QStringList chosen() const;

    QTreeWidget* lstImportProblems = nullptr; // one item per row with problems, its problems under it
    QLabel* lblImportSummary = nullptr;
    QPushButton* cmdImport = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void updateSummary();

    card::CsvImport m_imported;
};
