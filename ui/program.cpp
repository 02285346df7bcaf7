/*
 * Supplies the fixed title string that captions message boxes.
 */
#include "ui/program.h"

using namespace Qt::StringLiterals;

namespace ui {

QString programTitle() {
    return u"Veltrio Setup"_s;
}

} // namespace ui
