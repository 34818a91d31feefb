// The hidden gesture on the side picture that writes a sample list.
#pragma once

#include <Qt>

namespace lk::gui {

// True only for the left button with Shift and Ctrl held and Alt not held.
// Other modifiers (Meta, the keypad flag) are not looked at.
constexpr bool IsSampleListGesture(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    constexpr Qt::KeyboardModifiers counted =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    return button == Qt::LeftButton &&
           (modifiers & counted) == (Qt::ShiftModifier | Qt::ControlModifier);
}

} // namespace lk::gui
