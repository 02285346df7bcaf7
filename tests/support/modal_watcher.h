#pragma once
// Answers modal message boxes while a test drives a window: records each box's text, icon and
// buttons, then presses the chosen button. The watcher polls from a timer because the box's
// exec() blocks the test inside the click that opened it.

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QTimer>

#include <functional>

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString informative;
    Qt::TextFormat textFormat = Qt::AutoText;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

class ModalWatcher : public QObject {
public:
    // answer: the button to press on each box (default: the box's escape/default button).
    explicit ModalWatcher(QMessageBox::StandardButton answer = QMessageBox::NoButton) : m_answer(answer) {
        connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::poll);
        m_timer.start(10);
    }
    void setAnswer(QMessageBox::StandardButton answer) { m_answer = answer; }
    // Also answers non-QMessageBox modal dialogs through this callback (e.g. a print dialog).
    void setOtherHandler(std::function<void(QWidget*)> handler) { m_other = std::move(handler); }

    const QList<SeenBox>& boxes() const { return m_boxes; }
    int count() const { return int(m_boxes.size()); }
    const SeenBox& last() const { return m_boxes.last(); }
    void clear() { m_boxes.clear(); }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            if (m_other)
                m_other(modal);
            return;
        }
        if (box->property("veltrioSeen").toBool())
            return;
        box->setProperty("veltrioSeen", true);
        m_boxes.append(
            {box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->informativeText(),
             box->textFormat(),
             box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton});
        QAbstractButton* button = m_answer != QMessageBox::NoButton ? box->button(m_answer) : nullptr;
        if (!button)
            button = box->escapeButton() ? box->escapeButton()
                                         : static_cast<QAbstractButton*>(box->defaultButton());
        if (button)
            button->click();
        else
            box->reject();
    }

    QTimer m_timer;
    QMessageBox::StandardButton m_answer;
    std::function<void(QWidget*)> m_other;
    QList<SeenBox> m_boxes;
};
