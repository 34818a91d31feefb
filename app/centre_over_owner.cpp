#include "app/centre_over_owner.hpp"

#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace lk::gui {

void CentreOverOwner(QWidget& window)
{
    QWidget* parent = window.parentWidget();
    if (parent == nullptr) {
        return;
    }
    QWidget* owner = parent->window();
    // The owner may still grow to fit what a run just put in it.
    if (QLayout* layout = owner->layout()) {
        layout->activate();
    }
    // move() places the frame: the window's own is not known before it is
    // shown, so it is taken to be as wide as the owner's.
    const QSize frame = owner->frameGeometry().size() - owner->geometry().size();
    QRect placed(QPoint(), window.size() + frame);
    placed.moveCenter(owner->frameGeometry().center());
    if (const QScreen* shown = parent->screen()) {
        const QRect area = shown->availableGeometry();
        placed.moveLeft(
            std::max(area.left(), std::min(placed.left(), area.right() - placed.width() + 1)));
        placed.moveTop(
            std::max(area.top(), std::min(placed.top(), area.bottom() - placed.height() + 1)));
    }
    window.move(placed.topLeft());
}

} // namespace lk::gui
