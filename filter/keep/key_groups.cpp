#include "filter/keep/key_groups.hpp"

#include "filter/keep/sort_in_two.hpp"

#include <algorithm>

namespace lk {
namespace {

// The keys that other lists have, from repeats[from] on, grouped by the
// place they name: every line of the list with such a key is noted, so a
// group of two lines or more is a repeated key whose first line is noted too.
void CountFound(const std::vector<Removal>& repeats, size_t from, std::vector<KeyCount>& counts)
{
    for (size_t a = from; a < repeats.size();) {
        size_t b = a + 1;
        while (b < repeats.size() && repeats[b].citedStart == repeats[a].citedStart) {
            ++b;
        }
        if (b - a > 1) {
            counts.push_back({b - a, repeats[a].start});
        }
        a = b;
    }
}

} // namespace

void DecideRemovals(std::vector<Removal>& repeats, KeepRule keep, std::vector<KeyCount>* counts,
                    uint64_t foundFrom, bool twoThreads)
{
    if (keep == KeepRule::First && counts == nullptr) {
        return; // as the walk noted them
    }
    // Grouped by key, each group in file order: the first line's start
    // names the key.
    SortInTwo(
        repeats, 0, repeats.size(), [](const Removal& r) { return r.citedStart; },
        [](const Removal& a, const Removal& b) {
            return a.citedStart != b.citedStart ? a.citedStart < b.citedStart : a.start < b.start;
        },
        twoThreads);
    // The keys of other lists name places after every line of the list:
    // their groups come last, and all their lines are noted already.
    const size_t n = static_cast<size_t>(
        std::partition_point(repeats.begin(), repeats.end(),
                             [foundFrom](const Removal& r) { return r.citedStart < foundFrom; }) -
        repeats.begin());
    if (counts != nullptr) {
        CountFound(repeats, n, *counts);
    }
    size_t groups = 0;
    for (size_t a = 0; a < n;) {
        size_t b = a + 1;
        while (b < n && repeats[b].citedStart == repeats[a].citedStart) {
            ++b;
        }
        ++groups;
        if (counts != nullptr) {
            counts->push_back({b - a + 1, repeats[a].citedStart});
        }
        if (keep == KeepRule::Last) {
            // The first line and every line but the last go, naming the last.
            const uint64_t last = repeats[b - 1].start;
            for (size_t j = b - 1; j > a; --j) {
                repeats[j] = {repeats[j - 1].start, last};
            }
            repeats[a] = {repeats[a].citedStart, last};
        }
        a = b;
    }
    if (counts != nullptr && n < repeats.size()) {
        std::sort(counts->begin(), counts->end(),
                  [](const KeyCount& a, const KeyCount& b) { return a.firstStart < b.firstStart; });
    }
    if (keep == KeepRule::UniqueOnly) {
        // The later lines name the first, as the repeats say; the first
        // lines go too, each naming its key's second line. The found lines
        // move back to make room.
        const size_t found = repeats.size() - n;
        repeats.resize(repeats.size() + groups);
        std::move_backward(repeats.begin() + static_cast<std::ptrdiff_t>(n),
                           repeats.begin() + static_cast<std::ptrdiff_t>(n + found), repeats.end());
        size_t extra = n;
        for (size_t a = 0; a < n; ++a) {
            if (a == 0 || repeats[a].citedStart != repeats[a - 1].citedStart) {
                repeats[extra++] = {repeats[a].citedStart, repeats[a].start};
            }
        }
    }
    SortInTwo(
        repeats, 0, repeats.size(), [](const Removal& r) { return r.start; },
        [](const Removal& a, const Removal& b) { return a.start < b.start; }, twoThreads);
}

void SortByFrequency(std::vector<KeyCount>& counts)
{
    std::sort(counts.begin(), counts.end(), [](const KeyCount& a, const KeyCount& b) {
        return a.count != b.count ? a.count > b.count : a.line < b.line;
    });
}

} // namespace lk
