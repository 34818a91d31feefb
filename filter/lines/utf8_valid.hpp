// Whether text is UTF-8: whole sequences, no overlong forms, no surrogates,
// nothing past U+10FFFF. Decides how a list's keys are lower-cased and how a
// line is shown.
#pragma once

#include <string_view>

namespace lk {

bool IsValidUtf8(std::string_view text);

} // namespace lk
