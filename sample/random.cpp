/*
 * Implements a Mersenne Twister source seeded from the time of day, rounding that sends halfway
 * values to the even neighbour, and random capital letters built from the two.
 */
#include "sample/random.hpp"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>

namespace lk {

namespace {

// The seconds since local midnight, with the fraction of the current second.
double SecondsSinceMidnight()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    const double whole = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    // The nanoseconds give the fraction of the second, so seeds differ within one second.
    return whole + static_cast<double>(now.tv_nsec) / 1e9;
}

std::atomic<uint32_t> g_reseeds{0};

} // namespace

UniformRandom::UniformRandom()
{
    Reseed();
}

UniformRandom::UniformRandom(uint32_t seed) : engine_(seed) {}

void UniformRandom::Reseed()
{
    const double seconds = SecondsSinceMidnight();
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof seconds);
    // Copying the double's bit pattern lets both 32-bit halves feed the seed, including the low
    // bits that carry the fraction.
    std::memcpy(&bits, &seconds, sizeof bits);
    // Relaxed order suffices because only the distinctness of each count matters, not its ordering
    // against other memory.
    const uint32_t use = g_reseeds.fetch_add(1, std::memory_order_relaxed);
    std::seed_seq seq{static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), use};
    engine_.seed(seq);
}

float UniformRandom::Next()
{
    // 24 bits fill a float's significand exactly: the largest value is
    // 1 - 2^-24, so 1.0f cannot come out.
    return static_cast<float>(engine_() >> 8) * 0x1p-24f;
}

double RoundHalfEven(double x)
{
    const double below = std::floor(x);
    const double rest = x - below;
    if (rest > 0.5) {
        return below + 1.0;
    }
    if (rest < 0.5) {
        return below;
    }
    // Halfway case: an even floor stays and an odd one goes up. So 2.5 gives 2, 3.5 gives 4, and
    // -0.5 (floor -1, fmod -1) gives 0.
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

int32_t ScaledRound(float value, double scale, double offset)
{
    return static_cast<int32_t>(RoundHalfEven(static_cast<double>(value) * scale + offset));
}

std::string RandomLetters(int32_t count, RandomSource& random)
{
    std::string text;
    if (count <= 0) {
        return text;
    }
    text.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // r = 0 gives 65 ('A'); r = 0.5 gives 77.5, which rounds to the even 78 ('N').
        text += static_cast<char>(ScaledRound(random.Next(), 25.0, 65.0));
    }
    return text;
}

} // namespace lk
