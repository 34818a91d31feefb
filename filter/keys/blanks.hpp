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

// IsBlankOnly of text that begins with a byte that may start a blank.
bool IsBlankOnlyFromStart(std::string_view text, char separator, bool hasSeparator);

// Whether the UTF-8 text holds blanks only, the separator not counted as one
// (a line of tabs in a tab-separated list holds empty fields). Empty text is
// blank. Asked of every line: most begin with a letter or digit, which
// decides it at once.
inline bool IsBlankOnly(std::string_view text, char separator, bool hasSeparator)
{
    if (!text.empty()) {
        const auto first = static_cast<unsigned char>(text[0]);
        if (first < 0x80 && first != ' ' && first != '\t') {
            return false;
        }
    }
    return IsBlankOnlyFromStart(text, separator, hasSeparator);
}

// Appends text without blanks at its ends and with every run of blanks
// inside as one space.
void AppendSqueezedBlanks(std::u32string_view text, std::string& out);

} // namespace lk
