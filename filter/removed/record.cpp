#include "filter/removed/record.hpp"

#include "filter/lines/line_ends.hpp"

#include <algorithm>
#include <bit>
#include <sys/mman.h>
#include <system_error>
#include <thread>

namespace lk {

RemovedLines::~RemovedLines()
{
    if (lines_ != nullptr) {
        ::munmap(lines_, capacity_ * sizeof(RemovedAt));
    }
}

bool RemovedLines::Reserve(uint64_t maxLines, LineEnd lineEnd)
{
    lineEnd_ = lineEnd;
    if (maxLines == 0) {
        maxLines = 1;
    }
    // Reserved without being counted against the system's memory: a list of
    // very short lines may reserve several times its own size, of which only
    // the removed lines' share is ever touched.
    void* block = ::mmap(nullptr, maxLines * sizeof(RemovedAt), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (block == MAP_FAILED) {
        return false;
    }
    lines_ = static_cast<RemovedAt*>(block);
    capacity_ = maxLines;
    size_ = 0;
    return true;
}

bool RemovedLines::MapFile(int fd, size_t count, LineEnd lineEnd)
{
    lineEnd_ = lineEnd;
    const size_t capacity = std::max<size_t>(count, 1);
    void* block = ::mmap(nullptr, capacity * sizeof(RemovedAt), PROT_READ, MAP_SHARED, fd, 0);
    if (block == MAP_FAILED) {
        return false;
    }
    lines_ = static_cast<RemovedAt*>(block);
    capacity_ = capacity;
    size_ = count;
    return true;
}

uint64_t CountLineEnds(std::string_view content, size_t from, size_t to, LineEnd lineEnd)
{
    if (lineEnd == LineEnd::None) {
        return 0;
    }
    if (lineEnd == LineEnd::Cr) {
        const std::string_view span = content.substr(from, to - from);
        return static_cast<uint64_t>(std::count(span.begin(), span.end(), '\r'));
    }
    const auto* p = reinterpret_cast<const unsigned char*>(content.data());
    const bool crlf = lineEnd == LineEnd::CrLf;
    // A line start follows a line end, so an LF at from ends no line of a
    // CR LF list; the byte before from is read from there on.
    size_t i = crlf && from == 0 ? 1 : from;
    uint64_t count = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: the LFs, and in a CR LF list those after a CR.
    for (; i + 16 <= to; i += 16) {
        const unsigned mask = LineEndMask16(p + i, crlf);
        count += static_cast<uint64_t>(std::popcount(mask));
    }
#endif
    for (; i < to; ++i) {
        count += p[i] == '\n' && (!crlf || p[i - 1] == '\r');
    }
    return count;
}

namespace {

// Sorts [first, last) on both processors where there are two: split at the
// median, then each half on a thread of its own. No memory beside it.
template <typename Less> void SortOnTwoThreads(RemovedLine* first, RemovedLine* last, Less less)
{
    const auto n = static_cast<size_t>(last - first);
    if (n < (size_t{1} << 16)) {
        std::sort(first, last, less);
        return;
    }
    RemovedLine* middle = first + n / 2;
    std::nth_element(first, middle, last, less);
    std::thread other;
    try {
        other = std::thread([=] { std::sort(first, middle, less); });
    } catch (const std::system_error&) {
        std::sort(first, middle, less);
    }
    std::sort(middle, last, less);
    if (other.joinable()) {
        other.join();
    }
}

} // namespace

std::vector<RemovedLine> RemovedLines::Numbered(std::string_view content) const
{
    std::vector<RemovedLine> numbered(size_);
    for (size_t i = 0; i < size_; ++i) {
        numbered[i] = {lines_[i].line, lines_[i].keptAt};
    }
    if (numbered.empty()) {
        return numbered;
    }
    const LineEnd lineEnd = lineEnd_;
    RemovedLine* const first = numbered.data();
    RemovedLine* const last = first + numbered.size();
    // In the order of the kept lines, one pass over the content numbers them;
    // empty lines (kEmpty) come last.
    SortOnTwoThreads(first, last, [](const RemovedLine& a, const RemovedLine& b) {
        return a.keptLine < b.keptLine;
    });
    uint64_t line = 1;
    size_t at = 0;
    for (RemovedLine* r = first; r != last; ++r) {
        if (r->keptLine == kEmpty) {
            r->keptLine = 0;
            continue;
        }
        if (IsFound(r->keptLine)) {
            r->otherList = FoundList(r->keptLine) + 1;
            r->keptLine = FoundLine(r->keptLine);
            continue;
        }
        const size_t start = static_cast<size_t>(r->keptLine);
        line += CountLineEnds(content, at, start, lineEnd);
        at = start;
        r->keptLine = line;
    }
    SortOnTwoThreads(first, last,
                     [](const RemovedLine& a, const RemovedLine& b) { return a.line < b.line; });
    return numbered;
}

} // namespace lk
