// Windows open where the user can reach them: inside the screen's
// available area (without the panels and task bars), whatever the scale,
// the font or the placement stored from another screen.
#pragma once

class QWidget;

// Moves `window` so that it lies, frame and title bar included, inside the
// available area of the screen it is on; a window that may be resized
// first shrinks to that area, down to its least size. Call it when the
// window is shown: before, its size is not settled. Until the window
// manager has framed the window, the style's title bar and frame stand
// in for the real ones.
void KeepOnScreen(QWidget& window);
