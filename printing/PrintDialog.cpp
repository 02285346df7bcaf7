/*
 * Lets the user choose a printer and copies, and carries that choice over to the one program-wide
 * printer. SelectPrinter checks that a printer is installed and shows the dialog on a printer of
 * its own. RecordFromDialog turns the confirmed dialog into a device-mode record, and
 * TakeOverDialogResult matches its name against the installed printers and applies its
 * orientation, paper size and quality through the Apply functions. The record goes through its
 * fixed 32-byte name field, so names longer than 31 bytes are matched by their first 31.
 */
#include "printing/PrintDialog.h"

#include "ui/message_box.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace PrintDialog {

void DevModeCopy::setDeviceName(const QByteArray& name) {
    // Cleared first so no byte of an earlier, longer name survives; the 31-byte cap keeps the last
    // byte NUL, so a 40-byte name is stored as its first 31 bytes.
    dmDeviceName.fill('\0');
    std::memcpy(dmDeviceName.data(), name.constData(), size_t(std::min<qsizetype>(name.size(), 31)));
}

QByteArray DevModeCopy::deviceName() const {
    // std::find gives end() when no NUL is there, which yields all 32 bytes.
    const auto end = std::find(dmDeviceName.begin(), dmDeviceName.end(), '\0');
    return QByteArray(dmDeviceName.data(), end - dmDeviceName.begin());
}

QStringList SystemPrinterList::names() const {
    return QPrinterInfo::availablePrinterNames();
}

QPrinter& currentPrinter() {
    struct Current {
        Current() { printer.setFullPage(true); }
        QPrinter printer{QPrinter::HighResolution};
    };
    // Made on the first call, with full-page mode set before any caller gets the printer.
    static Current current;
    return current.printer;
}

bool SelectPrinter(QWidget* owner, qint16& copies, qint32& flags) {
    return SelectPrinter(owner, copies, flags, SystemPrinterList());
}

bool SelectPrinter(QWidget* owner, qint16& copies, qint32& flags, const PrinterList& printers) {
    // The dialog is not shown at all; the caller's copies and flags stay untouched.
    if (printers.names().isEmpty()) {
        ui::information(owner, u"No printer is installed. Add a printer to the system, then try again."_s);
        return false;
    }

    // A printer of its own, so the dialog opens on the default printer's defaults and a
    // cancelled dialog leaves the current printer as it was.
    QPrinter chosen(QPrinter::HighResolution);
    // Preset from the caller's flag, so the dialog opens with collation as the caller had it.
    chosen.setCollateCopies((flags & PD_COLLATE) != 0);
    QPrintDialog dialog(&chosen, owner);
    QAbstractPrintDialog::PrintDialogOptions options =
        QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize;
    // Either flag takes the file option away.
    if (!(flags & (PD_DISABLEPRINTTOFILE | PD_HIDEPRINTTOFILE)))
        options |= QAbstractPrintDialog::PrintToFile;
    if (!(flags & PD_NOSELECTION))
        options |= QAbstractPrintDialog::PrintSelection;
    dialog.setOptions(options);
    // Always opens on all pages, whatever range an earlier dialog chose.
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    if (dialog.exec() != QDialog::Accepted)
        return false;

    const PrintDlgResult result = RecordFromDialog(chosen, flags);
    TakeOverDialogResult(result, printers.names(), currentPrinter(), copies, flags);
    return true;
}

PrintDlgResult RecordFromDialog(const QPrinter& chosen, qint32 flagsIn) {
    PrintDlgResult r;
    // Only the collate bit follows the dialog; every other flag passes through from flagsIn.
    r.Flags = chosen.collateCopies() ? (flagsIn | PD_COLLATE) : (flagsIn & ~PD_COLLATE);
    // A count of 0 becomes 1 and anything above 32767 becomes 32767, so the value fits both
    // fields.
    const int count = std::clamp(chosen.copyCount(), 1, int(std::numeric_limits<qint16>::max()));
    r.nCopies = quint16(count);
    r.devMode.setDeviceName(chosen.printerName().toLocal8Bit());
    r.devMode.dmOrientation =
        chosen.pageLayout().orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    r.devMode.dmPaperSize = qint16(chosen.pageLayout().pageSize().windowsId());
    r.devMode.dmCopies = qint16(count);
    // The quality the printer offers: its working resolution when the printer lists it, else the
    // best it lists; printers that list none keep their working resolution.
    const QList<int> offered = QPrinterInfo(chosen).supportedResolutions();
    int dpi = chosen.resolution();
    if (!offered.isEmpty() && !offered.contains(dpi))
        dpi = *std::max_element(offered.begin(), offered.end());
    // Capped so a high value cannot wrap into the negative quality codes.
    r.devMode.dmPrintQuality = qint16(std::min(dpi, int(std::numeric_limits<qint16>::max())));
    return r;
}

int TakeOverDialogResult(const PrintDlgResult& dlg, const QStringList& installed, QPrinter& current,
                         qint16& copies, qint32& flags) {
    const QByteArray deviceName = dlg.devMode.deviceName();
    int match = -1;
    for (qsizetype i = 0; i < installed.size(); ++i) {
        // Only the installed name's first bytes, as many as the record holds, are compared: an
        // installed name longer than 31 bytes still matches its cut record.
        if (installed.at(i).toLocal8Bit().left(deviceName.size()) == deviceName) {
            match = int(i);
            break;
        }
    }
    if (match >= 0)
        current.setPrinterName(installed.at(match));
    // Applied to the current printer whether or not a name matched.
    ApplyOrientation(current, dlg.devMode.dmOrientation);
    ApplyPaperSize(current, dlg.devMode.dmPaperSize);
    ApplyPrintQuality(current, dlg.devMode.dmPrintQuality);
    flags = dlg.Flags;
    // With collation the copies come from nCopies, otherwise from the device-mode copies;
    // RecordFromDialog fills both with the same clamped count.
    copies = (dlg.Flags & PD_COLLATE) ? qint16(dlg.nCopies) : dlg.devMode.dmCopies;
    return match;
}

void ApplyOrientation(QPrinter& printer, qint16 dmOrientation) {
    if (dmOrientation == DMORIENT_PORTRAIT)
        printer.setPageOrientation(QPageLayout::Portrait);
    else if (dmOrientation == DMORIENT_LANDSCAPE)
        printer.setPageOrientation(QPageLayout::Landscape);
}

void ApplyPaperSize(QPrinter& printer, qint16 dmPaperSize) {
    // A code with no matching size maps to Custom, which leaves the page size as it was.
    const QPageSize::PageSizeId id = QPageSize::id(int(dmPaperSize));
    if (id != QPageSize::Custom)
        printer.setPageSize(QPageSize(id));
}

void ApplyPrintQuality(QPrinter& printer, qint16 dmPrintQuality) {
    // A positive code is a resolution in dots per inch.
    if (dmPrintQuality > 0) {
        printer.setResolution(dmPrintQuality);
        return;
    }
    // Zero and codes outside -4..-1 leave the resolution unchanged.
    if (dmPrintQuality < DMRES_HIGH || dmPrintQuality > DMRES_DRAFT)
        return;
    // Draft to high quality: the printer's lowest to highest resolution.
    QList<int> offered = QPrinterInfo(printer).supportedResolutions();
    std::sort(offered.begin(), offered.end());
    if (offered.isEmpty())
        return;
    // Draft and low take the lowest; for example, with 300, 600 and 1200 offered, high takes 1200
    // and medium index 1, which is 600.
    qsizetype at = 0;
    if (dmPrintQuality == DMRES_HIGH)
        at = offered.size() - 1;
    else if (dmPrintQuality == DMRES_MEDIUM)
        at = offered.size() / 2;
    printer.setResolution(offered.at(at));
}

} // namespace PrintDialog
