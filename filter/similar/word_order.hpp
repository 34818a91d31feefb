// The order words are sorted in for a line's fingerprint and sound: that of
// std::string_view (bytes as unsigned), decided by the first byte where it
// can be, since most words of a line differ there and a call to compare
// the rest costs more than the comparison.
#pragma once

#include <string_view>

namespace lk {

inline bool WordBefore(std::string_view a, std::string_view b)
{
    if (!a.empty() && !b.empty() && a[0] != b[0]) {
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    }
    return a < b;
}

} // namespace lk
