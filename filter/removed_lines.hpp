// The lines a run removed: for each, its line number and the number of the
// kept line it duplicates. Recorded during the walk, 16 bytes per removed
// line and nothing more: the walk notes where the kept line starts (the key
// table knows it), and one pass after the walk turns those places into line
// numbers.
#pragma once

#include "filter/engine.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lk {

struct RemovedLine
{
    uint64_t line;     // 1-based
    uint64_t keptLine; // 1-based; 0 for an empty line, which duplicates nothing
};

class RemovedLines
{
public:
    // What the walk notes for an empty line in place of a kept line's start.
    static constexpr uint64_t kEmpty = ~uint64_t{0};

    RemovedLines() = default;
    ~RemovedLines();
    RemovedLines(const RemovedLines&) = delete;
    RemovedLines& operator=(const RemovedLines&) = delete;

    // Room for up to maxLines lines. The room is address space only: memory
    // comes as the lines are added. False when not even that is there.
    bool Reserve(uint64_t maxLines);

    // During the walk, in line order: line (1-based) was removed; keptAt is
    // where the kept line it duplicates starts in the content, or kEmpty.
    void Add(uint64_t line, uint64_t keptAt) { lines_[size_++] = {line, keptAt}; }

    // After the walk: turns the kept lines' starts into their line numbers,
    // counting line ends as the layout cuts the content.
    void Resolve(std::string_view content, LineEnd lineEnd);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const RemovedLine& operator[](size_t i) const { return lines_[i]; }
    const RemovedLine* begin() const { return lines_; }
    const RemovedLine* end() const { return lines_ + size_; }

    // How the list's lines end; the removed lines are saved with it.
    LineEnd lineEnd() const { return lineEnd_; }

private:
    RemovedLine* lines_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    LineEnd lineEnd_ = LineEnd::CrLf;
};

// How many lines start in [from, to) after the one at from: the line ends
// there, as the layout cuts. from and to are line starts.
uint64_t CountLineEnds(std::string_view content, size_t from, size_t to, LineEnd lineEnd);

} // namespace lk
