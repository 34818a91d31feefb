// Random sources with a fixed sequence, for tests of the sample list.
#pragma once

#include "sample/random.hpp"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace lk::test {

// UniformRandom with a fixed seed that Reseed returns to. Before the first
// Reseed it gives a different sequence, so a missing reseed shows.
class FixedSeedRandom : public RandomSource
{
public:
    explicit FixedSeedRandom(uint32_t seed) : seed_(seed), inner_(seed ^ 0x5a5a5a5au) {}
    void Reseed() override
    {
        inner_ = UniformRandom(seed_);
        ++reseeds;
    }
    float Next() override { return inner_.Next(); }

    int reseeds = 0;

private:
    uint32_t seed_;
    UniformRandom inner_;
};

// Gives the listed values in order and fails the test when more are drawn.
class ListedRandom : public RandomSource
{
public:
    explicit ListedRandom(std::vector<float> values) : values_(std::move(values)) {}
    void Reseed() override {}
    float Next() override
    {
        if (next_ == values_.size()) {
            throw std::out_of_range("more draws than listed");
        }
        return values_[next_++];
    }
    size_t drawn() const { return next_; }

private:
    std::vector<float> values_;
    size_t next_ = 0;
};

} // namespace lk::test
