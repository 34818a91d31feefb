// The first line of a list, for showing its columns before a run: read from
// the start of the file only, and decoded as the run decodes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace lk {

struct FirstLine
{
    // The line without its end and without a byte-order mark; a UTF-16
    // list's line as UTF-8.
    std::string bytes;
    bool utf8 = true; // false: the line's bytes are Windows-1252
};

// How far the first line is looked for; a longer line is cut there. A header
// is never that long, and a list may be gigabytes.
inline constexpr size_t kFirstLineLimit = size_t{256} << 10;

// The first line of the list at path, or nothing when the file cannot be
// read or is no text. An empty file has one empty line.
std::optional<FirstLine> ReadFirstLine(const std::string& path);

// The same from the first bytes of a list.
std::optional<FirstLine> FirstLineOf(std::string start);

} // namespace lk
