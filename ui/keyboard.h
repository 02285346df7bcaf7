#pragma once
// Keyboard helps every window shares: the focused list shows a frame, Enter presses the focused button.

class QWidget;

namespace ui {

// A frame around whichever list of the window has the focus: its lists as they are now.
void showFocusFrames(QWidget* window);
// Enter (and the keypad's) presses the push button that has the focus, as Space does.
void pressButtonsOnEnter(QWidget* window);

} // namespace ui
