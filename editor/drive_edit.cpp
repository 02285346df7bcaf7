#include "editor/drive_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>

bool DriveEdit::event(QEvent* event) {
    // Ctrl+Shift+Right adds every file of the card, here as anywhere else in the window; a path
    // has Shift+End to select to its end.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->keyCombination() ==
            QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Right)) {
        event->ignore();
        return true;
    }
    return QLineEdit::event(event);
}

void DriveEdit::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept(); // handled here only: no returnPressed, no activation, no default button
        emit chosen();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DriveEdit::focusOutEvent(QFocusEvent* event) {
    m_losingFocus = true;
    QLineEdit::focusOutEvent(event);
    m_losingFocus = false;
    if (event->reason() != Qt::PopupFocusReason)
        emit left();
}
