#pragma once
// The printer choice and the program's one current printer.

#include <QtGlobal>

class QPrinter;
class QWidget;

namespace PrintDialog {

inline constexpr qint32 PD_NOSELECTION = 0x4;
inline constexpr qint32 PD_COLLATE = 0x10;
inline constexpr qint32 PD_DISABLEPRINTTOFILE = 0x80000;

// The program-wide printer: the system's default until SelectPrinter replaces it.
QPrinter& currentPrinter();

// Shows the print dialog over owner. On true, copies and flags hold the user's choice.
bool SelectPrinter(QWidget* owner, qint16& copies, qint32& flags);

} // namespace PrintDialog
