#pragma once
// The drive box's edit field. Enter chooses the typed text, like a choice from the list;
// QComboBox would otherwise also "activate" a matching item on Enter and on focus loss,
// so typing alone could list a card.

#include <QLineEdit>

class DriveEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    // True while the field gives up focus: QComboBox's activation from then is no choice.
    bool losingFocus() const { return m_losingFocus; }

signals:
    void chosen();
    // Focus went elsewhere (not to the box's own list) without Enter.
    void left();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_losingFocus = false;
};
