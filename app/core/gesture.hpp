// The hidden gesture on the side picture that writes a sample list.
#pragma once

#include <cstdint>

namespace lk {

// Mouse button codes: 1 left, 2 right, 4 middle.
inline constexpr int16_t kLeftButton = 1;
inline constexpr int16_t kRightButton = 2;
inline constexpr int16_t kMiddleButton = 4;
// Modifier codes, summed: 1 Shift, 2 Ctrl, 4 Alt.
inline constexpr int16_t kShiftKey = 1;
inline constexpr int16_t kCtrlKey = 2;
inline constexpr int16_t kAltKey = 4;

// True only for the left button with Shift and Ctrl held and Alt not held.
constexpr bool IsSampleListGesture(int16_t button, int16_t shift)
{
    return button == kLeftButton && shift == (kShiftKey | kCtrlKey);
}

} // namespace lk
