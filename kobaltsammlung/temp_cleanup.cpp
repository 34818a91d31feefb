#include "temp_cleanup.hpp"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace lk {
namespace {

// A run has one temporary file at a time; a few more slots spare.
constexpr int kSlots = 8;

enum SlotState : int
{
    kFree,
    kFilling,
    kArmed,
};

struct Slot
{
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

Slot gSlots[kSlots];

// Only calls that are safe in a signal handler: unlink, rmdir, sigaction,
// raise.
void RemoveAndResignal(int signal)
{
    for (Slot& slot : gSlots) {
        if (slot.state.load(std::memory_order_acquire) == kArmed) {
            // A run's temporary folder holds only files without names by
            // now: it goes as an empty folder.
            if (::unlink(slot.path) != 0) {
                ::rmdir(slot.path);
            }
        }
    }
    struct sigaction fallback
    {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal); // delivered when the handler returns: the process ends by it
}

} // namespace

void RemoveTempFilesOnSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : {SIGINT, SIGHUP, SIGTERM}) {
            struct sigaction old
            {
            };
            if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
                continue;
            }
            struct sigaction action
            {
            };
            action.sa_handler = RemoveAndResignal;
            sigemptyset(&action.sa_mask);
            for (const int other : {SIGINT, SIGHUP, SIGTERM}) {
                sigaddset(&action.sa_mask, other); // one handler at a time
            }
            ::sigaction(signal, &action, nullptr);
        }
    });
}

int RememberTempFile(const std::string& path)
{
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (gSlots[i].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
            gSlots[i].state.store(kArmed, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

InterruptionsHeld::InterruptionsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGHUP, SIGTERM}) {
        sigaddset(&held, signal);
    }
    ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

InterruptionsHeld::~InterruptionsHeld()
{
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void ForgetTempFile(int ticket)
{
    if (ticket >= 0 && ticket < kSlots) {
        gSlots[ticket].state.store(kFree, std::memory_order_release);
    }
}

} // namespace lk
