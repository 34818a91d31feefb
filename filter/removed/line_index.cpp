/*
 * Builds a sparse index of line starts over content without copying it. One pass counts line ends
 * as the layout cuts them (LF, CR or CR LF) and keeps the start of every kStride-th line. Line
 * jumps to the kept start of a number's block and steps forward with NextLineStart. NumberAt goes
 * the other way: it binary-searches the kept starts and counts line ends from the nearest one.
 */
#include "filter/removed/line_index.hpp"

#include "filter/lines/line_ends.hpp"
#include "filter/removed/record.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace lk {

// For CrLf an LF ends a line only when a CR sits right before it and that CR lies at or after
// from; other LFs are stepped over. For example, "a\nb\r\nc" from 0 skips the LF at 1 and returns
// 5.
size_t NextLineStart(std::string_view content, size_t from, LineEnd lineEnd)
{
    if (lineEnd == LineEnd::None) {
        return std::string_view::npos;
    }
    if (lineEnd == LineEnd::Cr) {
        const size_t cr = content.find('\r', from);
        return cr == std::string_view::npos ? cr : cr + 1;
    }
    for (size_t at = from; at < content.size();) {
        const void* lf = std::memchr(content.data() + at, '\n', content.size() - at);
        if (lf == nullptr) {
            return std::string_view::npos;
        }
        const size_t i = static_cast<size_t>(static_cast<const char*>(lf) - content.data());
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
    // Empty content has no lines and no starts, so NumberAt returns 0 and Line returns empty for
    // every number.
    if (content.empty()) {
        return;
    }
    starts_.push_back(0);
    lineCount_ = 1;
    if (lineEnd == LineEnd::None) {
        return;
    }
    // lineCount_ before the increment is the new line's 0-based index; a multiple of kStride keeps
    // it, so with 64 the 65th line becomes starts_[1].
    const auto lineStartsAt = [&](size_t at) {
        if (lineCount_ % kStride == 0) {
            starts_.push_back(at);
        }
        ++lineCount_;
    };
    if (lineEnd == LineEnd::Cr) {
        // Lists cut at CR alone are rare and small: no need for the wide loop.
        for (size_t at = 0; (at = content.find('\r', at)) != std::string_view::npos;) {
            lineStartsAt(++at);
        }
        return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(content.data());
    const size_t size = content.size();
    const bool crlf = lineEnd == LineEnd::CrLf;
    // A line starts behind every line end; every kStride-th start is kept.
    if (!crlf && p[0] == '\n') {
        lineStartsAt(1);
    }
    // From byte 1 on, so that the byte before is there to look at.
    size_t i = 1;
#if defined(__SSE2__)
    // Sixteen bytes at a time, most of them without a line start to keep.
    for (; i + 16 <= size; i += 16) {
        unsigned mask = LineEndMask16(p + i, crlf);
        if (mask == 0) {
            continue;
        }
        const auto count = static_cast<uint64_t>(std::popcount(mask));
        // The new lines' indexes lineCount_ .. lineCount_ + count - 1 hold
        // no multiple of kStride.
        const uint64_t into = lineCount_ % kStride;
        // For example, at lineCount_ 70 (into 6) with 5 line ends, the new indexes 70..74 reach no
        // multiple of 64, so only the count grows. At into 0, or when the batch crosses a
        // multiple, each bit is handled singly.
        if (into != 0 && into + count <= kStride) {
            lineCount_ += count;
            continue;
        }
        for (; mask != 0; mask &= mask - 1) {
            lineStartsAt(i + static_cast<size_t>(std::countr_zero(mask)) + 1);
        }
    }
#endif
    // Takes the bytes left over after the 16-byte blocks, or every byte when SSE2 is absent.
    for (; i < size; ++i) {
        if (p[i] == '\n' && (!crlf || p[i - 1] == '\r')) {
            lineStartsAt(i + 1);
        }
    }
}

uint64_t LineIndex::NumberAt(size_t offset) const
{
    if (starts_.empty()) {
        return 0;
    }
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const auto block = static_cast<size_t>(after - starts_.begin()) - 1;
    return block * kStride + 1 + CountLineEnds(content_, starts_[block], offset, lineEnd_);
}

std::string_view LineIndex::Line(uint64_t number) const
{
    if (number == 0 || number > lineCount_) {
        return {};
    }
    size_t start = starts_[(number - 1) / kStride];
    // Steps over the lines between the block's kept start and the wanted line; npos means the
    // content holds fewer lines than were counted.
    for (uint64_t skip = (number - 1) % kStride; skip > 0; --skip) {
        start = NextLineStart(content_, start, lineEnd_);
        if (start == std::string_view::npos) {
            return {};
        }
    }
    const size_t next = NextLineStart(content_, start, lineEnd_);
    if (next == std::string_view::npos) {
        return content_.substr(start);
    }
    // The slice stops before the line end, which is two bytes for CR LF and one otherwise; a last
    // line without an end runs to the content's end.
    const size_t endLength = lineEnd_ == LineEnd::CrLf ? 2 : 1;
    return content_.substr(start, next - start - endLength);
}

} // namespace lk
