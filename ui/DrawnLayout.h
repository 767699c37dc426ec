// Forms are drawn in pixels at 96 dots per inch: their .ui files give each
// control its place. Laid out as drawn, a form shows exactly those places,
// margins and gaps while its font and style fit them, and grows where they
// need more room: a control that needs more pushes the ones right of it
// and below it along, and its container with them. It is a real Qt layout,
// so it follows later changes of font, style and text by itself.
#pragma once

#include <QSize>

#include <vector>

class QLayout;
class QWidget;

struct DrawnLayoutOptions {
    // The container's size as drawn, for a container whose own size is not
    // it yet (a panel that its window's layout places). Left invalid: the
    // container's size now, or, for a container that a layout places, just
    // around its controls.
    QSize drawnSize = QSize();
    // Controls anchored left and right: they take the width the container
    // gains over its drawn size, and give it back down to their least size.
    std::vector<QWidget*> stretching = {};
    // Controls that keep their distance from the right edge: the gap left of
    // the leftmost of them takes the width the container gains.
    std::vector<QWidget*> keptRight = {};
    // Controls as large as their text, at their drawn top left (labels
    // that size themselves to their caption).
    std::vector<QWidget*> sizedToText = {};
};

// Puts the controls of `container` that stand where the form drew them
// into a grid whose lines are their drawn edges; each control keeps at
// least its drawn size, and a control that needs more widens the last of
// its columns (or rows). Plain containers among them (panels, pages of a
// notebook) are laid out the same way. A window drawn with a fixed size
// stays fixed, at the size its controls need. Like every layout it acts
// when the container is shown; until then the controls stand as drawn.
QLayout* LayOutAsDrawn(QWidget& container, const DrawnLayoutOptions& options = {});
