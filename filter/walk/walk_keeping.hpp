// The walk when the last line of a key stays, or only the lines of keys that
// occur once, or when keys are counted (see walk_keeping.cpp).
#pragma once

#include "filter/walk/engine.hpp"

namespace lk {

// As FilterLines, which hands such runs here.
WalkReport FilterKeeping(std::string_view content, const FileLayout& layout,
                         const FilterOptions& options, WalkObserver& observer, LineSink& sink,
                         const WalkSettings& settings);

} // namespace lk
