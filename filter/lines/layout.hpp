// How a list is cut into lines: its line end and what a scan found, and the
// question every long step asks whether to go on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace lk {

// How a file's lines are cut, and which line end the kept lines get.
enum class LineEnd
{
    CrLf, // the file holds a CR LF: cut at every CR LF, write CR LF
    Lf,   // no CR LF but LF: a list made on Linux, cut at LF, write LF
    Cr,   // CR alone, neither CR LF nor LF: an old Macintosh list, cut at CR, write CR
    None, // no line end at all: the whole file is one line, written with CR LF
};

// The bytes a kept line gets after it.
inline std::string_view LineEndBytes(LineEnd lineEnd)
{
    switch (lineEnd) {
    case LineEnd::Lf:
        return "\n";
    case LineEnd::Cr:
        return "\r";
    case LineEnd::CrLf:
    case LineEnd::None:
        break;
    }
    return "\r\n";
}

// True when content's last line has its line end, so that a scan counted
// the empty piece after it as a line.
inline bool EndsWithLineEnd(std::string_view content, LineEnd lineEnd)
{
    return lineEnd != LineEnd::None && content.ends_with(LineEndBytes(lineEnd));
}

struct FileLayout
{
    LineEnd lineEnd = LineEnd::None;
    uint64_t lineCount = 0;     // 0 for an empty file
    uint64_t nonEmptyLines = 0; // lines that hold at least one byte
    bool complete = true;       // false when the scan was stopped
    // In a CR LF list, LFs without a CR before them: they end no line, so
    // the rows they part are one line. Counted so the user can be told.
    uint64_t loneLfs = 0;
    uint64_t firstLoneLfLine = 0; // the line, from 1, with the first of them; 0 for none
    bool holdsNul = false;        // a NUL byte stands somewhere: no 8-bit text
};

// Work over a whole list takes a while; such steps ask every few megabytes
// whether to go on, so that a window can stay responsive meanwhile.
using KeepGoing = std::function<bool()>;
inline constexpr size_t kKeepGoingStride = size_t{8} << 20;

} // namespace lk
