#pragma once
// The cue sheet on paper: a page header (playlist, card, date), one block per entry with its
// timeline strip, page numbers, and the totals at the end. Entries are never cut across pages.

#include "card/cue_sheet.h"

#include <QDate>
#include <QPageSize>
#include <QString>

#include <optional>

class QPagedPaintDevice;

namespace printing {

// A4, or Letter where the locale measures in inches.
QPageSize::PageSizeId defaultCueSheetPageSize();

// Paints the sheet on a device that has its page layout set (a QPdfWriter or a QPrinter); the
// number of pages, or nullopt when the device could not be painted on.
std::optional<int> paintCueSheet(QPagedPaintDevice& device, const card::CueSheet& sheet, const QDate& date);

// Writes the sheet as a PDF, portrait, to path (replaced whole or not at all); an error text on failure.
std::optional<QString> writeCueSheetPdf(const QString& path, const card::CueSheet& sheet,
                                        QPageSize::PageSizeId pageSize, const QDate& date);

} // namespace printing
