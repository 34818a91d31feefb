// How the engine's two threads work together: whether a second thread can
// help at all, and a latch on which one waits for the other's progress.
#pragma once

#include <atomic>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lk {

// Whether this process may run on more than one processor. On one, a second
// thread would only take turns with the first, and waiting for it would cost.
bool SecondCoreFree();

// Sets stop when it goes out of scope, however that happens: a helper that
// looks at stop ends then instead of finishing work nobody takes any more.
class StopOnLeave
{
public:
    explicit StopOnLeave(std::atomic<bool>& stop) : stop_(stop) {}
    ~StopOnLeave() { stop_.store(true); }
    StopOnLeave(const StopOnLeave&) = delete;
    StopOnLeave& operator=(const StopOnLeave&) = delete;

private:
    std::atomic<bool>& stop_;
};

// How far one thread has come, for another to wait on: it spins a little
// first, since sleeping and waking again take a virtual machine's processor a
// good while, and then sleeps until the count changes.
class alignas(64) Progress
{
public:
    void Set(uint64_t count)
    {
        count_.store(count, std::memory_order_release);
        count_.notify_all();
    }

    // Wakes the waiting thread to look at the stop flag.
    void Wake()
    {
        count_.fetch_or(kWoken, std::memory_order_acq_rel);
        count_.notify_all();
    }

    bool Reached(uint64_t atLeast) const
    {
        return (count_.load(std::memory_order_acquire) & ~kWoken) >= atLeast;
    }

    // Waits until the count reaches atLeast; false when stop is set first.
    bool WaitFor(uint64_t atLeast, const std::atomic<bool>& stop) const
    {
        for (int spin = 0;; ++spin) {
            const uint64_t now = count_.load(std::memory_order_acquire);
            if (stop.load(std::memory_order_acquire)) {
                return false;
            }
            if ((now & ~kWoken) >= atLeast) {
                return true;
            }
            if (spin < kSpins) {
#if defined(__SSE2__)
                _mm_pause();
#endif
                continue;
            }
            count_.wait(now, std::memory_order_acquire);
        }
    }

private:
    static constexpr uint64_t kWoken = uint64_t{1} << 63;
    static constexpr int kSpins = 4000;
    alignas(64) std::atomic<uint64_t> count_{0};
};

} // namespace lk
