/*
 * Checks the readers behind UsableMemory and FreeRoom, which find the memory cgroup folder in
 * /proc/self/cgroup text, parse limits and MemAvailable, and report a folder's free disk room. The
 * parsers take text, so each case is fed directly.
 */
#include "kobaltsammlung/resources.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

namespace lk {
namespace {

TEST(UsableMemory, FindsTheMemoryCgroupOfEitherVersion)
{
    struct Case
    {
        const char* procSelfCgroup;
        const char* folder;
    };
    for (const Case& c : {
             // A v1 line whose controller list names memory gives "memory" plus its path, and the
             // v2 "0::" line gives the path as it stands.
             Case{"12:pids:/\n4:memory:/process_api/ab12\n0::/\n", "memory/process_api/ab12"},
             Case{"5:cpu,memory:/user.slice\n", "memory/user.slice"},
             Case{"0::/user.slice/app.scope\n", "/user.slice/app.scope"},
             Case{"3:memory_pressure:/x\n", ""}, // no memory controller of that name
             Case{"", ""},
         }) {
        EXPECT_EQ(MemoryCgroupFolder(c.procSelfCgroup), c.folder) << c.procSelfCgroup;
    }
}

TEST(UsableMemory, ReadsLimitsAndTheAvailableMemory)
{
    EXPECT_EQ(ParseMemoryLimit("536870912\n"), 536870912u);
    EXPECT_EQ(ParseMemoryLimit("max\n"), 0u);
    // Both "max" and this v1 value count as no limit and give 0, as empty text does.
    EXPECT_EQ(ParseMemoryLimit("9223372036854771712\n"), 0u); // version 1: no limit
    EXPECT_EQ(ParseMemoryLimit(""), 0u);
    EXPECT_EQ(ParseMemAvailable("MemTotal:       24000000 kB\nMemFree:  1 kB\n"
                                "MemAvailable:   22000000 kB\n"),
              uint64_t{22000000} * 1024);
    EXPECT_EQ(ParseMemAvailable("MemTotal: 1 kB\n"), 0u);
    EXPECT_GT(UsableMemory(), 0u); // every Linux has /proc/meminfo
}

TEST(FreeRoom, TellsTheRoomOfAFoldersDisk)
{
    test::TempDir dir;
    EXPECT_GT(FreeRoom(dir.path()), 0u);
    // A folder that does not exist gives all bits set.
    EXPECT_EQ(FreeRoom(dir.file("fehlt")), ~uint64_t{0});
}

} // namespace
} // namespace lk
