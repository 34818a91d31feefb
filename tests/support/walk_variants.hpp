// What the tests of the walk share: an observer that lets every walk go on,
// and walks that take other ways through the same lines.
#pragma once

#include "filter/walk/engine.hpp"

#include <cstdint>
#include <string_view>

namespace lk::test {

class QuietObserver final : public WalkObserver
{
public:
    void OnLine(uint64_t) override {}
    bool OnCheckpoint(uint64_t, int32_t, int32_t) override { return true; }
};

// Every key of a length class collides, so that forming a kept line's key
// again decides every line.
inline uint64_t CollidingHash(std::string_view key)
{
    return key.size() / 24;
}

inline const WalkSettings kWalks[] = {
    {},                       // as runs go
    {0, 0, CollidingHash, 2}, // colliding, small blocks, two threads
    {0, 0, nullptr, 3, 1},    // small blocks, one thread
};

} // namespace lk::test
