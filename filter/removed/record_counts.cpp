#include "filter/removed/record_counts.hpp"

#include "filter/removed/line_index.hpp"

#include <algorithm>

namespace lk {
namespace {

// A line whose key an other list has: the place it names, and its number.
struct FoundLine
{
    uint64_t place;
    uint64_t line;
};

// The keys that other lists have and the list has more than once, with their
// first lines' starts: found in line order.
void CountFound(std::vector<FoundLine>& found, std::string_view content, LineEnd lineEnd,
                std::vector<KeyCount>& counts)
{
    std::sort(found.begin(), found.end(), [](const FoundLine& a, const FoundLine& b) {
        return a.place != b.place ? a.place < b.place : a.line < b.line;
    });
    const size_t from = counts.size();
    for (size_t a = 0; a < found.size();) {
        size_t b = a + 1;
        while (b < found.size() && found[b].place == found[a].place) {
            ++b;
        }
        if (b - a > 1) {
            counts.push_back({b - a, 0, found[a].line});
        }
        a = b;
    }
    if (counts.size() == from) {
        return;
    }
    // The record names lines by number only; an index finds where they start.
    const LineIndex index(content, lineEnd);
    for (size_t i = from; i < counts.size(); ++i) {
        counts[i].firstStart =
            static_cast<uint64_t>(index.Line(counts[i].line).data() - content.data());
    }
}

} // namespace

std::vector<KeyCount> CountRecordedKeys(const RemovedLines& removed, std::string_view content,
                                        LineEnd lineEnd, uint64_t foundFrom)
{
    std::vector<uint64_t> cited; // the first line's start, once per later line of its key
    std::vector<FoundLine> found;
    for (const RemovedAt& line : removed) {
        if (line.keptAt == RemovedLines::kEmpty) {
            continue;
        }
        if (line.keptAt >= foundFrom) {
            found.push_back({line.keptAt, line.line});
        } else {
            cited.push_back(line.keptAt);
        }
    }
    std::sort(cited.begin(), cited.end());
    std::vector<KeyCount> counts;
    uint64_t number = 1;
    size_t at = 0;
    for (size_t a = 0; a < cited.size();) {
        size_t b = a + 1;
        while (b < cited.size() && cited[b] == cited[a]) {
            ++b;
        }
        // In the order of their starts, one pass over the content numbers them.
        const auto start = static_cast<size_t>(cited[a]);
        number += CountLineEnds(content, at, start, lineEnd);
        at = start;
        counts.push_back({b - a + 1, cited[a], number});
        a = b;
    }
    CountFound(found, content, lineEnd, counts);
    SortByFrequency(counts);
    return counts;
}

} // namespace lk
