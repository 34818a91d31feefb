/*
 * Tests the rounding and random helpers behind the sample list: RoundHalfEven must send exact
 * halves to the even neighbour in any floating-point rounding mode, RandomLetters must turn each
 * draw r into one capital by rounding r * 25 + 65, and UniformRandom must stay in [0, 1), repeat
 * for a fixed seed and change at every Reseed. ListedRandom feeds chosen values so the exact
 * number of draws can be checked.
 */
#include "random_source.hpp"
#include "sample/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <vector>

namespace lk {
namespace {

using test::ListedRandom;

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour)
{
    // Negative halves go to the even neighbour too, and values just off a half round normally;
    // -0.5 expects -0.0, which == treats as equal to 0.0, so the sign of zero is not checked.
    const std::vector<std::pair<double, double>> cases = {
        {0.5, 0.0},   {1.5, 2.0},   {2.5, 2.0},    {3.5, 4.0},    {77.5, 78.0}, {-0.5, -0.0},
        {-1.5, -2.0}, {-2.5, -2.0}, {2.4999, 2.0}, {2.5001, 3.0}, {7.0, 7.0},   {0.0, 0.0},
    };
    for (const auto& [x, expected] : cases) {
        EXPECT_EQ(RoundHalfEven(x), expected) << x;
    }
}

TEST(RoundHalfEven, DoesNotDependOnTheRoundingMode)
{
    const int saved = std::fegetround();
    // Under FE_UPWARD a rounding that followed the mode would give 5 for 4.5, and under
    // FE_TOWARDZERO 5 for 5.5, so both results show the mode is ignored.
    std::fesetround(FE_UPWARD);
    const double up = RoundHalfEven(4.5);
    std::fesetround(FE_TOWARDZERO);
    const double down = RoundHalfEven(5.5);
    // The rounding mode is shared by later code on the thread, so it is put back before the
    // expectations run.
    std::fesetround(saved);
    EXPECT_EQ(up, 4.0);
    EXPECT_EQ(down, 6.0);
}

TEST(RandomLetters, ACountOfZeroOrLessGivesNothingAndDrawsNothing)
{
    // The lowest int32_t is written as -2147483647 - 1 because 2147483648 does not fit an int; an
    // empty ListedRandom throws on any draw.
    for (int32_t count : {0, -1, -2147483647 - 1}) {
        ListedRandom random({});
        EXPECT_EQ(RandomLetters(count, random), "") << count;
        EXPECT_EQ(random.drawn(), 0u);
    }
}

TEST(RandomLetters, EachDrawGivesOneLetterInOrder)
{
    // round(r * 25 + 65): 0 -> A, just under 1 -> Z, 0.5 -> 77.5 -> N (78, even).
    ListedRandom random({0.0f, 0.5f, std::nextafter(1.0f, 0.0f), 0.02f, 0.98f, 0.04f});
    EXPECT_EQ(RandomLetters(6, random), "ANZAZB");
    EXPECT_EQ(random.drawn(), 6u);
}

TEST(RandomLetters, ACountOfOneGivesOneCapitalLetter)
{
    UniformRandom random(7);
    for (int i = 0; i < 1000; ++i) {
        const std::string letter = RandomLetters(1, random);
        ASSERT_EQ(letter.size(), 1u);
        EXPECT_GE(letter[0], 'A');
        EXPECT_LE(letter[0], 'Z');
    }
}

TEST(UniformRandom, ValuesLieInTheHalfOpenUnitInterval)
{
    UniformRandom random(1);
    float low = 1, high = 0;
    for (int i = 0; i < 1000000; ++i) {
        const float r = random.Next();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_LT(low, 0.001f);
    EXPECT_GT(high, 0.999f);
}

TEST(UniformRandom, EveryReseedStartsANewSequence)
{
    UniformRandom random;
    std::vector<std::vector<float>> sequences;
    for (int use = 0; use < 3; ++use) {
        random.Reseed();
        std::vector<float> values;
        for (int i = 0; i < 8; ++i) {
            values.push_back(random.Next());
        }
        sequences.push_back(values);
    }
    EXPECT_NE(sequences[0], sequences[1]);
    EXPECT_NE(sequences[1], sequences[2]);
    EXPECT_NE(sequences[0], sequences[2]);
}

TEST(UniformRandom, AFixedSeedGivesAFixedSequence)
{
    UniformRandom a(42), b(42);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(a.Next(), b.Next());
    }
}

} // namespace
} // namespace lk
