#include "filter/keep/key_groups.hpp"

#include <algorithm>

namespace lk {

void DecideRemovals(std::vector<Removal>& repeats, KeepRule keep, std::vector<KeyCount>* counts)
{
    if (keep == KeepRule::First && counts == nullptr) {
        return; // as the walk noted them
    }
    // Grouped by key, each group in file order: the first line's start
    // names the key.
    std::sort(repeats.begin(), repeats.end(), [](const Removal& a, const Removal& b) {
        return a.citedStart != b.citedStart ? a.citedStart < b.citedStart : a.start < b.start;
    });
    const size_t n = repeats.size();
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
    if (keep == KeepRule::UniqueOnly) {
        // The later lines name the first, as the repeats say; the first
        // lines go too, each naming its key's second line.
        repeats.resize(n + groups);
        size_t extra = n;
        for (size_t a = 0; a < n; ++a) {
            if (a == 0 || repeats[a].citedStart != repeats[a - 1].citedStart) {
                repeats[extra++] = {repeats[a].citedStart, repeats[a].start};
            }
        }
    }
    std::sort(repeats.begin(), repeats.end(),
              [](const Removal& a, const Removal& b) { return a.start < b.start; });
}

void SortByFrequency(std::vector<KeyCount>& counts)
{
    std::sort(counts.begin(), counts.end(), [](const KeyCount& a, const KeyCount& b) {
        return a.count != b.count ? a.count > b.count : a.line < b.line;
    });
}

} // namespace lk
