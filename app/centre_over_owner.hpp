// Where a window of the program's own first appears: centred over the window
// that opened it, within the screen's free area.
#pragma once

class QWidget;

namespace lk::gui {

// Moves window, not yet shown, so that it stands centred over the window of
// its parent widget; should that stand near the screen's edge, window stays
// within the screen's free area.
void CentreOverOwner(QWidget& window);

} // namespace lk::gui
