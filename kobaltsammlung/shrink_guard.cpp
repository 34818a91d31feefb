/*
 * Lets a reader survive a mapped file being cut short, using a fixed table of 16 slots of atomics
 * that the SIGBUS handler reads without locks. WatchMapping installs the handler once and claims a
 * slot, MappingCut reports whether a read hit the cut part, and UnwatchMapping frees the slot. On
 * a fault inside a watched range, the handler maps zero pages from the faulting page to the
 * range's end and sets the slot's flag. Faults anywhere else go to the previous handler.
 */
#include "shrink_guard.hpp"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace lk {
namespace {

constexpr int kSlots = 16;

struct Watched
{
    std::atomic<uintptr_t> base{0}; // 0: the slot is free
    std::atomic<size_t> size{0};
    std::atomic<bool> cut{false};
};

Watched gWatched[kSlots];
uintptr_t gPageSize = 4096;
struct sigaction gPrevious
{
};

// Only a system call and atomics here: safe in a signal handler.
void OnBus(int signal, siginfo_t* info, void* context)
{
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Watched& w : gWatched) {
        const uintptr_t base = w.base.load(std::memory_order_acquire);
        const size_t size = w.size.load(std::memory_order_acquire);
        // Unsigned arithmetic makes this one range test: with base 0x1000 and size 0x2000, an
        // address of 0x2fff is inside and 0x3000 is not.
        if (base == 0 || at < base || at - base >= size) {
            continue;
        }
        // Rounds down to the page start: with 4096-byte pages, 0x2345 becomes 0x2000. MAP_FIXED
        // then replaces the file's pages from there to the range's end.
        const uintptr_t page = at & ~(gPageSize - 1);
        if (::mmap(reinterpret_cast<void*>(page), base + size - page, PROT_READ,
                   MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) {
            w.cut.store(true, std::memory_order_release);
            return; // the read is repeated and finds zeros
        }
    }
    // Not a mapping of ours: whoever handled SIGBUS before decides.
    if ((gPrevious.sa_flags & SA_SIGINFO) != 0 && gPrevious.sa_sigaction != nullptr) {
        // The earlier handler wanted siginfo, so it is called with the same arguments.
        gPrevious.sa_sigaction(signal, info, context);
        return;
    }
    ::sigaction(SIGBUS, &gPrevious, nullptr);
    // Returning repeats the read, which now meets the earlier handling.
}

void Install()
{
    // Read before the handler is installed, so the handler's rounding uses the real page size.
    gPageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action
    {
    };
    action.sa_sigaction = OnBus;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &gPrevious);
}

} // namespace

int WatchMapping(const void* base, size_t size)
{
    static std::once_flag once;
    std::call_once(once, Install);
    for (int i = 0; i < kSlots; ++i) {
        uintptr_t expected = 0;
        // The placeholder base of 1 keeps other callers off this slot while it is filled. The
        // handler skips such a slot, because its size is still 0.
        if (gWatched[i].size.load() == 0 && gWatched[i].base.compare_exchange_strong(expected, 1)) {
            gWatched[i].cut.store(false);
            // Size is stored before base, so a handler that sees the new base also sees its size.
            gWatched[i].size.store(size, std::memory_order_release);
            gWatched[i].base.store(reinterpret_cast<uintptr_t>(base), std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void UnwatchMapping(int ticket)
{
    if (ticket >= 0 && ticket < kSlots) {
        // Size is cleared before base, and base goes back to 0 last. The slot therefore counts as
        // free again only after both are cleared.
        gWatched[ticket].size.store(0, std::memory_order_release);
        gWatched[ticket].base.store(0, std::memory_order_release);
    }
}

bool MappingCut(int ticket)
{
    return ticket >= 0 && ticket < kSlots && gWatched[ticket].cut.load(std::memory_order_acquire);
}

} // namespace lk
