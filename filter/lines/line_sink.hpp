// Where kept lines go: a sink takes them in pieces of any size.
#pragma once

#include <cstddef>

namespace lk {

// Receives the filtered list: the kept lines in file order, each followed by
// its line end, in pieces of any size.
class LineSink
{
public:
    virtual ~LineSink() = default;
    virtual void Append(const char* bytes, size_t size) = 0;
    // Whether the sink may still refer to bytes it was given: a sink may take
    // them by reference and write them later. Until it says no, they must
    // stay as they are.
    virtual bool HoldsBytes() const { return true; }
};

// Takes the lines and forgets them: a dry run, and a walk that only counts.
class DiscardingSink final : public LineSink
{
public:
    void Append(const char*, size_t) override {}
    bool HoldsBytes() const override { return false; }
};

} // namespace lk
