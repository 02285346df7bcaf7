/*
 * Routes every message box through showBox, which the other functions call with a fixed icon and
 * buttons.
 */
#include "ui/message_box.h"

#include "ui/program.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace ui {

QMessageBox::StandardButton showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                    const BoxOptions& options) {
    // A negative maxLength keeps the whole text; kShortTextLength keeps the first 127 characters,
    // and 0 leaves an empty text.
    const QString shown = options.maxLength >= 0 ? text.left(options.maxLength) : text;
    QMessageBox box(icon, programTitle(), shown, options.buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // With NoButton the default is left to QMessageBox.
    if (options.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(options.defaultButton);
    if (!options.informative.isEmpty()) {
        box.setInformativeText(options.informative);
        // QMessageBox has no format setting for this label; a system reason may hold '<'.
        if (auto* label = box.findChild<QLabel*>(u"qt_msgbox_informativelabel"_s))
            label->setTextFormat(Qt::PlainText);
    }
    // exec returns the standard button that closed the box.
    return QMessageBox::StandardButton(box.exec());
}

void information(QWidget* parent, const QString& text, const BoxOptions& options) {
    showBox(parent, QMessageBox::Information, text, options);
}

void critical(QWidget* parent, const QString& text, const BoxOptions& options) {
    showBox(parent, QMessageBox::Critical, text, options);
}

void note(QWidget* parent, const QString& text) {
    showBox(parent, QMessageBox::NoIcon, text);
}

bool askYesNo(QWidget* parent, const QString& text) {
    BoxOptions options;
    options.buttons = QMessageBox::Yes | QMessageBox::No;
    options.defaultButton = QMessageBox::No; // Enter alone neither deletes nor overwrites
    return showBox(parent, QMessageBox::NoIcon, text, options) == QMessageBox::Yes;
}

} // namespace ui
