// Whether a whole list is UTF-8, which decides how its keys are lower-cased.
#pragma once

#include "filter/walk/engine.hpp"

#include <string_view>

namespace lk {

enum class Utf8Answer
{
    Utf8,
    NotUtf8,
    Stopped, // the observer said to stop before the answer was known
};

// Checks content a few megabytes at a time and asks observer.OnPreparing()
// between the pieces. A large list is checked in two halves at once when
// twoThreads allows it.
Utf8Answer CheckListIsUtf8(std::string_view content, bool twoThreads, WalkObserver& observer);

} // namespace lk
