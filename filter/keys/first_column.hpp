// Where the first column of a line ends in a multi-column list. Exports from
// spreadsheets put a field that holds the separator in double quotes, so a
// separator inside such a field does not end the column.
#pragma once

#include <cstddef>
#include <cstring>

namespace lk {

inline constexpr size_t kNoSeparator = ~size_t{0};

// The length of the key of line[0, length): the bytes before the first
// separator, or, when the line begins with a double quote that closes (a
// doubled quote inside stands for a quote), before the first separator after
// the closing quote. The quotes stay part of the key. A quote that never
// closes is an ordinary byte. kNoSeparator when no separator ends the key.
inline size_t FirstColumnLength(const char* line, size_t length, char separator)
{
    size_t from = 0;
    if (length > 0 && line[0] == '"' && separator != '"') {
        for (size_t at = 1; at < length; ++at) {
            const void* quote = std::memchr(line + at, '"', length - at);
            if (quote == nullptr) {
                break;
            }
            at = static_cast<size_t>(static_cast<const char*>(quote) - line);
            if (at + 1 < length && line[at + 1] == '"') {
                ++at; // a doubled quote
                continue;
            }
            from = at + 1;
            break;
        }
    }
    const void* sep = std::memchr(line + from, separator, length - from);
    return sep == nullptr ? kNoSeparator
                          : static_cast<size_t>(static_cast<const char*>(sep) - line);
}

} // namespace lk
