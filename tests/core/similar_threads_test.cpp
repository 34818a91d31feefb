// The search for similar entries where its helper threads get no memory or
// cannot start at all: out of memory, or the same groups found by one
// thread, never an abort. A binary of its own, since it replaces operator
// new: while armed, every allocation on a thread other than the test's own
// fails.
#include "filter/similar/similar_groups.hpp"
#include "filter/similar/typos.hpp"
#include "filter/walk/scan_layout.hpp"
#include "filter/walk/threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> gHelpersRefused{false};
std::thread::id gTestThread;

} // namespace

// The replacements below pair malloc with free; GCC sees free inlined where
// a delete of its own new would stand.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    if (gHelpersRefused.load(std::memory_order_acquire) &&
        std::this_thread::get_id() != gTestThread) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace lk {
namespace {

// Refuses memory to the helper threads while it lives.
class HelpersRefused
{
public:
    HelpersRefused()
    {
        gTestThread = std::this_thread::get_id();
        gHelpersRefused.store(true, std::memory_order_release);
    }
    ~HelpersRefused() { gHelpersRefused.store(false, std::memory_order_release); }
    HelpersRefused(const HelpersRefused&) = delete;
    HelpersRefused& operator=(const HelpersRefused&) = delete;
};

// Lines that group by every method, enough for both halves to have some.
std::string List()
{
    std::string list;
    for (int i = 0; i < 40; ++i) {
        const std::string n = std::to_string(i);
        list += "Bernhard Kurz " + n + "\nBernahrd Kurz " + n + "\nMeier Hans " + n +
                "\nHans Meier " + n + "\n";
    }
    return list;
}

// Refuses the helpers memory from the stage named on.
class RefusingObserver final : public SimilarObserver
{
public:
    explicit RefusingObserver(SimilarStage from) : from_(from) {}
    bool OnSimilarProgress(SimilarStage stage, uint64_t, uint64_t) override
    {
        if (stage == from_ && !refused_) {
            refused_.emplace();
        }
        return true;
    }

private:
    SimilarStage from_;
    std::optional<HelpersRefused> refused_;
};

TEST(SimilarThreads, MemoryRunningOutOnAHelperIsOutOfMemory)
{
    if (!SecondCoreFree()) {
        GTEST_SKIP() << "one processor: no helper thread to fail";
    }
    const std::string list = List();
    // Keys: the words are formed on two threads; Typos: the slips are
    // looked up on two.
    for (const SimilarStage stage : {SimilarStage::Keys, SimilarStage::Typos}) {
        SCOPED_TRACE(static_cast<int>(stage));
        RefusingObserver observer(stage);
        const SimilarFound found = FindSimilarLines(list, ScanLayout(list), {}, observer);
        EXPECT_EQ(found.result, SimilarResult::OutOfMemory);
        EXPECT_TRUE(found.groups.empty());
    }
    // The same for the slips alone, as the search calls them.
    std::vector<std::string_view> keys = {"bernhard kurz", "bernahrd kurz", "hans meier",
                                          "hans meiner"};
    const HelpersRefused refused;
    EXPECT_THROW(FindTypos(
                     keys, [](uint32_t, uint32_t) {}, [](uint64_t) { return true; }),
                 std::bad_alloc);
}

// Address space for a few megabytes more than the process holds: no room
// for a thread's stack, room for a small search.
bool NoRoomForAThread()
{
    pthread_attr_t attr;
    size_t stack = 0;
    if (pthread_getattr_default_np(&attr) != 0 || pthread_attr_getstacksize(&attr, &stack) != 0) {
        return false;
    }
    pthread_attr_destroy(&attr);
    unsigned long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) {
        return false;
    }
    std::fclose(statm);
    const rlim_t limit = pages * 4096 + stack / 2;
    const rlimit address{limit, limit};
    return stack >= (size_t{4} << 20) && setrlimit(RLIMIT_AS, &address) == 0;
}

TEST(SimilarThreadsDeathTest, NoThreadToBeHadFindsTheSameGroupsOnOne)
{
    if (!SecondCoreFree()) {
        GTEST_SKIP() << "one processor: no helper thread is started";
    }
    // A fresh process, whose thread library keeps no stack of an earlier
    // thread to start a new one on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!NoRoomForAThread()) {
                std::_Exit(2);
            }
            SimilarObserver observer;
            const std::string list = List();
            const SimilarFound found = FindSimilarLines(list, ScanLayout(list), {}, observer);
            // Lines 1 and 2, 3 and 4, ... of each number: 80 groups of two.
            bool same = found.result == SimilarResult::Found && found.groups.size() == 80;
            for (size_t g = 0; same && g < found.groups.size(); ++g) {
                same = found.groups[g].lines.size() == 2 &&
                       found.groups[g].lines[0].line == 2 * g + 1 &&
                       found.groups[g].lines[1].line == 2 * g + 2;
            }
            std::_Exit(same ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace lk
