// The separators a multi-column list may use: one table for the window's
// drop-down list and the command line's --separator names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lk {

struct SeparatorInfo
{
    std::string_view germanName;  // the entry of the window's list, e.g. "Semikolon"
    std::string_view englishName; // the command line's name, e.g. "semicolon"
    char character;
    constexpr int32_t code() const { return static_cast<unsigned char>(character); }
};

// In the order the window lists them.
inline constexpr std::array<SeparatorInfo, 5> kSeparators = {{
    {"Tabulator", "tab", '\t'},
    {"Komma", "comma", ','},
    {"Semikolon", "semicolon", ';'},
    {"Doppelpunkt", "colon", ':'},
    {"Leerzeichen", "space", ' '},
}};

// Preselected in the window, and used when nothing else is chosen.
inline constexpr SeparatorInfo kDefaultSeparator = kSeparators[0];

// The entry for a character code; nullopt for a code no entry has.
std::optional<SeparatorInfo> SeparatorByCode(int32_t code);

// The entry whose German or English name equals name, in any case (ASCII).
std::optional<SeparatorInfo> SeparatorByName(std::string_view name);

// The German name for a code, or the code in decimal for one no entry has.
std::string SeparatorDisplayName(int32_t code);

} // namespace lk
