// Single lines of a large list by their number, without a copy of the
// lines: the start of every 64th line, found in one pass, and from there a
// few dozen lines at most to skip (2 MiB for a list of 18 million lines).
#pragma once

#include "filter/lines/layout.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace lk {

// Where the line after the one starting at from starts, cut as the layout
// cuts; npos after the last line.
size_t NextLineStart(std::string_view content, size_t from, LineEnd lineEnd);

class LineIndex
{
public:
    static constexpr uint64_t kStride = 64;

    LineIndex() = default;
    // content must stay in place as long as the index is used.
    LineIndex(std::string_view content, LineEnd lineEnd);

    // Lines as the run counted them, the empty piece after a last line end
    // included.
    uint64_t lineCount() const { return lineCount_; }

    // Line number (1-based) without its line end; empty past the last line,
    // and where the content no longer holds as many lines (a file cut short).
    std::string_view Line(uint64_t number) const;

    // The number of the line that starts at offset.
    uint64_t NumberAt(size_t offset) const;

    std::string_view content() const { return content_; }
    LineEnd lineEnd() const { return lineEnd_; }

private:
    std::string_view content_;
    LineEnd lineEnd_ = LineEnd::CrLf;
    uint64_t lineCount_ = 0;
    std::vector<uint64_t> starts_; // of the lines 1, 1 + kStride, 1 + 2 * kStride, ...
};

} // namespace lk
