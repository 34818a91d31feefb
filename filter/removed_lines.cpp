#include "removed_lines.hpp"

#include <algorithm>
#include <sys/mman.h>

namespace lk {

RemovedLines::~RemovedLines()
{
    if (lines_ != nullptr) {
        ::munmap(lines_, capacity_ * sizeof(RemovedLine));
    }
}

bool RemovedLines::Reserve(uint64_t maxLines)
{
    if (maxLines == 0) {
        maxLines = 1;
    }
    // Reserved without being counted against the system's memory: a list of
    // very short lines may reserve several times its own size, of which only
    // the removed lines' share is ever touched.
    void* block = ::mmap(nullptr, maxLines * sizeof(RemovedLine), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) {
        return false;
    }
    lines_ = static_cast<RemovedLine*>(block);
    capacity_ = maxLines;
    size_ = 0;
    return true;
}

uint64_t CountLineEnds(std::string_view content, size_t from, size_t to, LineEnd lineEnd)
{
    const auto* p = reinterpret_cast<const unsigned char*>(content.data());
    uint64_t count = 0;
    switch (lineEnd) {
    case LineEnd::Lf:
        for (size_t i = from; i < to; ++i) {
            count += p[i] == '\n';
        }
        break;
    case LineEnd::CrLf:
        // A line start follows a CR LF, so the LF at from, if any, is not one.
        for (size_t i = from == 0 ? 1 : from; i < to; ++i) {
            count += static_cast<unsigned>(p[i] == '\n') & static_cast<unsigned>(p[i - 1] == '\r');
        }
        break;
    case LineEnd::None:
        break;
    }
    return count;
}

void RemovedLines::Resolve(std::string_view content, LineEnd lineEnd)
{
    lineEnd_ = lineEnd;
    RemovedLine* const first = lines_;
    RemovedLine* const last = lines_ + size_;
    if (first == last) {
        return;
    }
    // In the order of the kept lines, one pass over the content numbers them;
    // empty lines (kEmpty) come last.
    std::sort(first, last,
              [](const RemovedLine& a, const RemovedLine& b) { return a.keptLine < b.keptLine; });
    uint64_t line = 1;
    size_t at = 0;
    for (RemovedLine* r = first; r != last; ++r) {
        if (r->keptLine == kEmpty) {
            r->keptLine = 0;
            continue;
        }
        const size_t start = static_cast<size_t>(r->keptLine);
        line += CountLineEnds(content, at, start, lineEnd);
        at = start;
        r->keptLine = line;
    }
    std::sort(first, last,
              [](const RemovedLine& a, const RemovedLine& b) { return a.line < b.line; });
}

} // namespace lk
