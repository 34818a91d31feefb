// Windows-1252 text as UTF-8, for keys compared as text. The five bytes the
// code page leaves unassigned stand for the C1 controls of the same number,
// as web browsers read them, so that no line loses a byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lk {

inline void AppendWindows1252AsUtf8(std::string_view bytes, std::string& out)
{
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80) {
            out += byte;
            continue;
        }
        const uint32_t c = b < 0xA0 ? kHigh[b - 0x80] : b;
        if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace lk
