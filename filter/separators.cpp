/*
 * Looks up the kSeparators table by character code or by name, and gives the name to show for a
 * code. Each lookup scans the table in order and returns a copy of the first match.
 */
#include "filter/separators.hpp"

#include <algorithm>

namespace lk {
namespace {

// Only A to Z are lowered, so bytes outside ASCII, UTF-8 umlauts included, must match exactly;
// unequal lengths fail at once.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::optional<SeparatorInfo> SeparatorByCode(int32_t code)
{
    for (const SeparatorInfo& entry : kSeparators) {
        if (entry.code() == code) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<SeparatorInfo> SeparatorByName(std::string_view name)
{
    for (const SeparatorInfo& entry : kSeparators) {
        // Either language matches, so "SEMICOLON" and "semikolon" both give the ';' entry.
        if (EqualsIgnoringAsciiCase(name, entry.englishName) ||
            EqualsIgnoringAsciiCase(name, entry.germanName)) {
            return entry;
        }
    }
    return std::nullopt;
}

std::string SeparatorDisplayName(int32_t code)
{
    if (const auto entry = SeparatorByCode(code)) {
        return std::string(entry->germanName);
    }
    // A code no entry has shows as itself, e.g. 124 as "124".
    return std::to_string(code);
}

} // namespace lk
