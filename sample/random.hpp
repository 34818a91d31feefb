// Uniform random values for the sample list and the letter routine built on them.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace lk {

// A source of uniform single-precision values in [0, 1). Tests replace it to
// fix the sequence of draws.
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    // Starts a new sequence from the time of day.
    virtual void Reseed() = 0;
    // The next value; never 1.0f.
    virtual float Next() = 0;
};

// The generator the program uses: a Mersenne Twister whose values are cut to
// 24 bits, so every value is exactly k / 2^24 with k < 2^24.
class UniformRandom : public RandomSource
{
public:
    // Seeded from the time of day.
    UniformRandom();
    // A fixed sequence, for tests and benchmarks.
    explicit UniformRandom(uint32_t seed);

    // Seeds from the seconds since local midnight, fraction included; a
    // counter of uses is mixed in as well, so two reseeds within one tick of
    // the clock still give different sequences.
    void Reseed() override;
    float Next() override;

private:
    std::mt19937 engine_;
};

// x rounded to the nearest integer, a value exactly halfway going to the even
// neighbour, whatever the floating-point rounding mode is.
double RoundHalfEven(double x);

// round(value * scale + offset), computed in double precision.
int32_t ScaledRound(float value, double scale, double offset);

// `count` random capital letters "A" to "Z", one draw per letter in order; the
// empty text for a count of 0 or less. The code of a letter is
// round(r * 25 + 65), so "A" and "Z" come half as often as the others.
std::string RandomLetters(int32_t count, RandomSource& random);

} // namespace lk
