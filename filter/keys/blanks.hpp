// Blanks in keys: space, tab, the no-break space and Unicode's other space
// separators. Lists pad fields and double spaces by hand, so with blanks
// ignored they count only as one space between words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lk {

// Whether the code point c is a blank.
bool IsBlank(uint32_t c);

// Whether the UTF-8 text holds blanks only, the separator not counted as one
// (a line of tabs in a tab-separated list holds empty fields). Empty text is
// blank.
bool IsBlankOnly(std::string_view text, char separator, bool hasSeparator);

// Appends text without blanks at its ends and with every run of blanks
// inside as one space.
void AppendSqueezedBlanks(std::u32string_view text, std::string& out);

} // namespace lk
