// How a run in parts shares the memory it may use among its buffers and
// tables, so that its peak stays within the limit and the few MiB of the
// program itself, whatever the list's shape: ten million lines of one byte,
// a line of many megabytes, UTF-16. Every buffer grows with the limit up to
// the size that reads and writes well, and has a floor of some kilobytes;
// the floors together stay below a MiB.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace lk {

struct PartBudget
{
    explicit PartBudget(uint64_t bytes) : limit(std::max<uint64_t>(bytes, 1)) {}

    uint64_t limit;

    // A piece of reading the list: the first pass reads and, for UTF-16,
    // converts one (the UTF-8 up to 1.5 times its size); passes 2 and 4 hold
    // one of lines, and the fourth its UTF-16 (up to twice its size) too.
    size_t ReadPiece() const
    {
        return Clamp(limit / 8, size_t{64} << 10, size_t{8} << 20) & ~size_t{1};
    }

    // Lines this long and longer are read in pieces, never held whole.
    size_t LongLineFrom() const { return ReadPiece() / 4; }

    // One part's table of keys, while pass 3 decides it: a part whose keys
    // need more is split into smaller ones.
    uint64_t Table() const { return std::max<uint64_t>(limit / 2, uint64_t{256} << 10); }

    // Reading a part's file, and writing its duplicates.
    size_t PartRead() const { return Clamp(limit / 16, size_t{16} << 10, size_t{4} << 20); }

    // The buffer of the repeated keys that pass 3 counts, when they are.
    size_t CountBuffer() const { return Clamp(limit / 64, size_t{4} << 10, size_t{1} << 20); }

    // So many parts that a part's keys, about the part's share of spill
    // bytes, fit in its table as a rule.
    int PartCount(uint64_t spillBytes) const
    {
        return static_cast<int>(
            std::clamp<uint64_t>(spillBytes / std::max<uint64_t>(limit / 8, 1) + 1, 1, kMaxParts));
    }

    // Each part file's buffer in pass 2: together a quarter of the limit.
    size_t SpillBuffer(int parts) const
    {
        return Clamp(limit / 4 / static_cast<uint64_t>(parts), size_t{4} << 10, size_t{4} << 20);
    }

    // Each part's buffer of duplicates read in pass 4: together an eighth.
    size_t MergeBuffer(int parts) const
    {
        return Clamp(limit / 8 / static_cast<uint64_t>(parts), size_t{4} << 10, size_t{1} << 20);
    }

    // Each of the three blocks the new list is written from, once it is
    // large (see NewFile::SetDirectBlock).
    size_t WriteBlock() const { return Clamp(limit / 16, size_t{256} << 10, size_t{4} << 20); }

    static constexpr int kMaxParts = 128;

private:
    static size_t Clamp(uint64_t value, size_t low, size_t high)
    {
        return static_cast<size_t>(std::clamp<uint64_t>(value, low, high));
    }
};

} // namespace lk
