/*
 * Gives a window two keyboard behaviours: a proxy style that widens and colours the frame of a
 * focused list, and an event filter that turns Enter on a focused push button into a click. The
 * style is built once, on first use, and parented to the application so it outlives any window;
 * showFocusFrames sets it on each list the window holds at call time. pressButtonsOnEnter installs
 * one window-owned filter on each push button found then, so controls added later get neither
 * behaviour.
 */
#include "ui/keyboard.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace ui {

namespace {

// Installed on push buttons only; one instance serves every button of a window.
class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    // Takes only a bare Return or keypad Enter: any modifier besides the keypad flag lets the
    // event through, as do disabled buttons and objects that are not push buttons. Returning true
    // after the click stops the event, so the button never sees the key.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->isEnabled())
            return false;
        button->click();
        return true;
    }
};

// The application's style, with a 2 pixel frame on lists that turns the highlight colour while
// the list has the focus. A style sheet did the same, but sent every control of the window through
// the style sheet style, which cost start-up more than all the controls together.
class FocusFrameStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        // Raises only list view frames to at least kWidth: a style reporting 1 gets 2, one
        // reporting 3 keeps 3, so the painted band stays inside the frame.
        return metric == PM_DefaultFrameWidth && qobject_cast<const QListView*>(widget)
                   ? std::max(value, kWidth)
                   : value;
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The base frame is drawn first and the band painted over it, only for a focused list.
        QProxyStyle::drawControl(element, option, painter, widget);
        if (element != CE_ShapedFrame || !(option->state & State_HasFocus) ||
            !qobject_cast<const QListView*>(widget))
            return;
        const QRect r = option->rect;
        const QColor c = option->palette.color(QPalette::Highlight);
        painter->fillRect(r.x(), r.y(), r.width(), kWidth, c);
        // bottom() is y + height - 1, hence the + 1: with y 0 and height 100, bottom is 99 and the
        // strip covers rows 98 and 99.
        painter->fillRect(r.x(), r.bottom() - kWidth + 1, r.width(), kWidth, c);
        painter->fillRect(r.x(), r.y(), kWidth, r.height(), c);
        painter->fillRect(r.right() - kWidth + 1, r.y(), kWidth, r.height(), c);
    }

private:
    static constexpr int kWidth = 2;
};

QStyle* focusFrameStyle() {
    // QPointer turns null if the style is deleted, so the next call builds a new one.
    static QPointer<QStyle> style;
    if (!style) {
        // A fresh base style of the same name is made for the proxy, which takes ownership of it.
        style = new FocusFrameStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(qApp);
    }
    return style;
}

} // namespace

void showFocusFrames(QWidget* window) {
    for (QListView* list : window->findChildren<QListView*>())
        list->setStyle(focusFrameStyle());
}

void pressButtonsOnEnter(QWidget* window) {
    // Parented to the window, so the filter is deleted with it.
    auto* filter = new EnterPresses(window);
    for (QPushButton* b : window->findChildren<QPushButton*>())
        b->installEventFilter(filter);
}

} // namespace ui
