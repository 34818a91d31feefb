#include "filter/parts/work_in_parts.hpp"

#include "filter/lines/encoding.hpp"
#include "filter/parts/stream_examine.hpp"
#include "kobaltsammlung/resources.hpp"
#include "kobaltsammlung/sys.hpp"

#include <algorithm>
#include <string>
#include <sys/stat.h>

namespace lk {
namespace {

// What holding the list open as fd in memory takes, perLine bytes for each
// of its lines, into need; false when its size is not known.
bool HoldingNeeds(int fd, uint64_t perLine, uint64_t& need)
{
    struct stat st = {};
    if (sys::Current().fstat(fd, &st) != 0) {
        return false;
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    const bool utf16 = IsUtf16(MarkOfFile(fd, size));
    need += size + perLine * EstimateLines(fd, size) + (utf16 ? size / 2 * 3 : 0);
    return true;
}

} // namespace

uint64_t EstimateLines(int fd, uint64_t size)
{
    std::string sample(size_t{1} << 20, '\0');
    const ssize_t n = sys::Current().pread(fd, sample.data(), sample.size(), 0);
    if (n <= 0) {
        return 1;
    }
    sample.resize(static_cast<size_t>(n));
    const auto ends = static_cast<uint64_t>(std::count(sample.begin(), sample.end(), '\n'));
    return ends * size / sample.size() + 1;
}

uint64_t MemoryPerLine(KeepRule keep, bool countKeys, bool recordRemoved)
{
    const bool follows = keep != KeepRule::First;
    if (follows && recordRemoved) {
        return 40;
    }
    return follows || countKeys || recordRemoved ? 32 : 16;
}

bool WorkInParts(int fd, uint64_t limit, uint64_t perLine, const std::vector<int>& others)
{
    uint64_t need = 0;
    if (!HoldingNeeds(fd, perLine, need)) {
        return true; // a size not known is not held: the run in parts reports the failure
    }
    if (limit == 0) {
        limit = UsableMemory();
    }
    if (limit == 0) {
        return false; // nothing known: as ever
    }
    // The other lists' keys stand in the list's key table.
    for (const int other : others) {
        if (!HoldingNeeds(other, kMemoryPerOtherLine, need)) {
            return true;
        }
    }
    return need > limit;
}

uint64_t RoomForParts(uint64_t size, uint64_t lines, bool utf16, bool newList, bool recordRemoved,
                      bool countKeys)
{
    const uint64_t copy = utf16 ? size / 2 * 3 : 0;
    // A repeated key has two lines at least.
    const uint64_t counts = countKeys ? 12 * lines : 0;
    const uint64_t parts = copy + size + 32 * lines + counts;
    const uint64_t decided = 16 * lines * (recordRemoved ? 2 : 1) + counts;
    return std::max(parts, copy + decided + (newList ? size : 0));
}

} // namespace lk
