/*
 * Finds the lines of a content without storing every start. The constructor walks the content once
 * with NextLineStart and keeps only every kStride-th line start. Line reaches any other line by
 * stepping forward from the nearest kept start with that same function.
 */
#include "line_index.hpp"

#include <cstring>

namespace lk {

size_t NextLineStart(std::string_view content, size_t from, LineEnd lineEnd)
{
    if (lineEnd == LineEnd::None) {
        return std::string_view::npos;
    }
    for (size_t at = from; at < content.size();) {
        const void* lf = std::memchr(content.data() + at, '\n', content.size() - at);
        if (lf == nullptr) {
            return std::string_view::npos;
        }
        const size_t i = static_cast<size_t>(static_cast<const char*>(lf) - content.data());
        // For CrLf, an LF ends a line only when a CR at or after from stands right before it; a
        // lone LF is stepped over.
        if (lineEnd == LineEnd::Lf || (i > from && content[i - 1] == '\r')) {
            return i + 1;
        }
        at = i + 1;
    }
    return std::string_view::npos;
}

LineIndex::LineIndex(std::string_view content, LineEnd lineEnd)
    : content_(content), lineEnd_(lineEnd)
{
    if (content.empty()) {
        return;
    }
    uint64_t line = 0; // lines started before at
    // A content that ends in its line end counts an empty last line: "a\nb\n" with Lf gives starts
    // 0, 2 and 4, then npos, so three lines.
    for (size_t at = 0; at != std::string_view::npos; at = NextLineStart(content, at, lineEnd)) {
        if (line % kStride == 0) {
            starts_.push_back(at);
        }
        ++line;
    }
    lineCount_ = line;
}

std::string_view LineIndex::Line(uint64_t number) const
{
    if (number == 0 || number > lineCount_) {
        return {};
    }
    size_t start = starts_[(number - 1) / kStride];
    for (uint64_t skip = (number - 1) % kStride; skip > 0; --skip) {
        start = NextLineStart(content_, start, lineEnd_);
    }
    const size_t next = NextLineStart(content_, start, lineEnd_);
    if (next == std::string_view::npos) {
        return content_.substr(start);
    }
    const size_t endLength = lineEnd_ == LineEnd::CrLf ? 2 : 1;
    return content_.substr(start, next - start - endLength);
}

} // namespace lk
