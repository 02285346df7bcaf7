#include "editor/drive_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>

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
