// The lines a run removed: for each, its line number and the kept line it
// duplicates. Recorded during the walk, 16 bytes per removed line and nothing
// more: the walk notes where the kept line starts (the key table knows it).
// Turning those places into line numbers takes a pass over the list and two
// sorts, which would cost a run far more than the walk's notes; it is done
// when the numbers are wanted: for all lines at once (Numbered), or for a
// few at a time through a line index (filter/removed/line_index.hpp).
#pragma once

#include "filter/lines/layout.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lk {

struct RemovedLine
{
    uint64_t line;     // 1-based
    uint64_t keptLine; // 1-based; 0 for an empty line, which duplicates nothing
    // 0: keptLine is a line of the list; else the line stands in the other
    // list of this number (from 1), and keptLine is the line of it with the key.
    uint32_t otherList = 0;
};

// As the walk notes it.
struct RemovedAt
{
    uint64_t line;   // 1-based
    uint64_t keptAt; // where the kept line starts in the walked content; kEmpty for an empty line
};

class RemovedLines
{
public:
    // What the walk notes for an empty line in place of a kept line's start.
    static constexpr uint64_t kEmpty = ~uint64_t{0};

    // A line whose key an other list has names that list (from 0) and the
    // line there (from 1) in place of a kept line's start: the top bit set,
    // the list above the 40 bits that a place in a list takes.
    static constexpr uint64_t Found(uint32_t otherList, uint64_t line)
    {
        return kFoundBit | (uint64_t{otherList} << 40) | line;
    }
    static constexpr bool IsFound(uint64_t keptAt)
    {
        return keptAt != kEmpty && (keptAt & kFoundBit) != 0;
    }
    static constexpr uint32_t FoundList(uint64_t keptAt)
    {
        return static_cast<uint32_t>((keptAt & ~kFoundBit) >> 40);
    }
    static constexpr uint64_t FoundLine(uint64_t keptAt) { return keptAt & kLineMask; }

    RemovedLines() = default;
    ~RemovedLines();
    RemovedLines(const RemovedLines&) = delete;
    RemovedLines& operator=(const RemovedLines&) = delete;

    // Room for up to maxLines lines of a list whose lines end in lineEnd.
    // The room is address space only: memory comes as the lines are added.
    // False when not even that is there.
    bool Reserve(uint64_t maxLines, LineEnd lineEnd);

    // Takes count lines, written from the start of the file open as fd as
    // RemovedAt one after the other, mapped from there rather than read: a
    // run in parts keeps them on the disk. False when that cannot be done.
    bool MapFile(int fd, size_t count, LineEnd lineEnd);

    // During the walk, in line order: line (1-based) was removed; keptAt is
    // where the kept line it duplicates starts in the content, or kEmpty.
    void Add(uint64_t line, uint64_t keptAt) { lines_[size_++] = {line, keptAt}; }
    // After the walk: the i-th removed line names keptAt instead.
    void Rename(size_t i, uint64_t keptAt) { lines_[i].keptAt = keptAt; }

    // The file names of the other lists that Found places name, in their order.
    void SetOtherLists(std::vector<std::string> names) { otherLists_ = std::move(names); }
    const std::vector<std::string>& otherLists() const { return otherLists_; }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const RemovedAt& operator[](size_t i) const { return lines_[i]; }
    const RemovedAt* begin() const { return lines_; }
    const RemovedAt* end() const { return lines_ + size_; }

    // All of them with the kept lines' numbers, counting line ends in the
    // walked content as the layout cut it. A copy: 16 more bytes per line
    // while it is used.
    std::vector<RemovedLine> Numbered(std::string_view content) const;

    // How the list's lines end; the removed lines are saved with it.
    LineEnd lineEnd() const { return lineEnd_; }

private:
    static constexpr uint64_t kFoundBit = uint64_t{1} << 63;
    static constexpr uint64_t kLineMask = (uint64_t{1} << 40) - 1;

    RemovedAt* lines_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    LineEnd lineEnd_ = LineEnd::CrLf;
    std::vector<std::string> otherLists_;
};

// How many lines start in [from, to) after the one at from: the line ends
// there, as the layout cuts. from and to are line starts.
uint64_t CountLineEnds(std::string_view content, size_t from, size_t to, LineEnd lineEnd);

} // namespace lk
