// Deciding a run in parts: one part file after the other is read front to
// back and its keys looked up in a table of that part's keys alone. Every
// key falls into one part, and a part's records come in line order, so the
// first record of a key is the first line with it in the whole list.
#pragma once

#include "filter/removed_lines.hpp"

#include <cstdint>
#include <vector>

namespace lk {

// What the decisions over all parts found: per line whether an earlier line
// has its key and, when that is recorded, where each such line's kept line
// starts.
class Decisions
{
public:
    Decisions(uint64_t lineCount, bool recordKept);

    bool Duplicate(uint64_t line) const { return (bits_[line / 64] >> (line % 64)) & 1U; }
    // The kept lines of the duplicates, in line order: call once, after all
    // parts are decided.
    const std::vector<RemovedAt>& KeptInLineOrder();

    // Reads one part's file of bytes and records, front to back, and decides
    // it: the first record of every key is kept, every later one marked.
    // False when the file could not be read (error says why).
    bool DecidePart(int fd, uint64_t bytes, uint64_t records, int& error);

private:
    void MarkDuplicate(uint64_t line, uint64_t keptStart);

    std::vector<uint64_t> bits_;
    bool recordKept_;
    std::vector<RemovedAt> kept_; // line (from 1) and where its kept line starts
};

} // namespace lk
