#pragma once
// The printer choice and the program's one current printer.

#include <QStringList>
#include <QtGlobal>

#include <array>

class QPrinter;
class QWidget;

namespace PrintDialog {

inline constexpr qint32 PD_NOSELECTION = 0x4;
inline constexpr qint32 PD_COLLATE = 0x10;
inline constexpr qint32 PD_DISABLEPRINTTOFILE = 0x80000;
inline constexpr qint32 PD_HIDEPRINTTOFILE = 0x100000;

// Setting codes as a device-mode record carries them.
inline constexpr qint16 DMORIENT_PORTRAIT = 1;
inline constexpr qint16 DMORIENT_LANDSCAPE = 2;
inline constexpr qint16 DMPAPER_LETTER = 1;
inline constexpr qint16 DMPAPER_LEGAL = 5;
inline constexpr qint16 DMPAPER_A3 = 8;
inline constexpr qint16 DMPAPER_A4 = 9;
inline constexpr qint16 DMPAPER_A5 = 11;
inline constexpr qint16 DMRES_DRAFT = -1;
inline constexpr qint16 DMRES_LOW = -2;
inline constexpr qint16 DMRES_MEDIUM = -3;
inline constexpr qint16 DMRES_HIGH = -4;

// The program's copy of the chosen printer's device-mode fields.
struct DevModeCopy {
    std::array<char, 32> dmDeviceName{}; // NUL-terminated when shorter than 32
    qint16 dmOrientation = 0;
    qint16 dmPaperSize = 0;
    qint16 dmCopies = 0;
    qint16 dmPrintQuality = 0;

    // Stores name as the field holds it: at most 31 bytes and a NUL.
    void setDeviceName(const QByteArray& name);
    // The characters before the first NUL, all 32 when there is none.
    QByteArray deviceName() const;
};

// What a confirmed print dialog hands back.
struct PrintDlgResult {
    qint32 Flags = 0;
    quint16 nCopies = 0;
    DevModeCopy devMode;
};

// The system's installed printers, in the system's order.
class PrinterList {
public:
    virtual ~PrinterList() = default;
    virtual QStringList names() const = 0;
};

class SystemPrinterList final : public PrinterList {
public:
    QStringList names() const override;
};

// The program-wide printer: the system's default until SelectPrinter replaces it.
// Full-sheet coordinates: its page is the whole sheet, positions count from the sheet's edge.
QPrinter& currentPrinter();

// Shows the print dialog over owner. On true, copies and flags hold the user's choice.
bool SelectPrinter(QWidget* owner, qint16& copies, qint32& flags);
bool SelectPrinter(QWidget* owner, qint16& copies, qint32& flags, const PrinterList& printers);

// The record a dialog confirmed on chosen gives, for the dialog flags flagsIn.
PrintDlgResult RecordFromDialog(const QPrinter& chosen, qint32 flagsIn);

// Takes a confirmed dialog's record over: the first installed printer whose name, cut to the
// record's name length, equals it becomes current; the three settings go to the current printer;
// flags and copies are written. Returns the index of the printer made current, -1 when none matched.
int TakeOverDialogResult(const PrintDlgResult& dlg, const QStringList& installed, QPrinter& current,
                         qint16& copies, qint32& flags);

// The three settings in device-mode codes; a code the printer cannot take leaves it unchanged.
void ApplyOrientation(QPrinter& printer, qint16 dmOrientation);
void ApplyPaperSize(QPrinter& printer, qint16 dmPaperSize);
void ApplyPrintQuality(QPrinter& printer, qint16 dmPrintQuality);

} // namespace PrintDialog
