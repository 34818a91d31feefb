// What other programs and signals do to a run's files: a mapped list cut
// short while it is read, and a process ended by Ctrl+C, logout or kill while
// its temporary file exists.
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/temp_cleanup.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace lk {
namespace {

using test::TempDir;

// Reading the part of a mapping that the file lost would raise SIGBUS: it
// reads zeros instead, and the mapping tells.
TEST(MappedFile, AFileCutShortWhileMappedGivesZerosAndSaysSo)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", std::string(size_t{3} << 20, 'x'));
    EXPECT_EXIT(
        {
            MapResult mapped = MapWholeFile(path);
            if (mapped.error || mapped.file.cut() || ::truncate(path.c_str(), 4096) != 0) {
                std::_Exit(2);
            }
            const std::string_view view = mapped.file.view();
            size_t sum = 0;
            for (size_t at = 0; at < view.size(); at += 4096) {
                sum += static_cast<unsigned char>(view[at]);
            }
            std::_Exit(sum == 'x' && mapped.file.cut() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MappedFile, AnUncutFileIsNotCut)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", std::string(100000, 'y'));
    MapResult mapped = MapWholeFile(path);
    ASSERT_FALSE(mapped.error);
    size_t sum = 0;
    for (const char c : mapped.file.view()) {
        sum += static_cast<unsigned char>(c);
    }
    EXPECT_EQ(sum, size_t{100000} * 'y');
    EXPECT_FALSE(mapped.file.cut());
}

// The signal removes the temporary file and still ends the process, so a
// shell sees 128 + the signal's number.
TEST(NewFile, ASignalThatEndsTheProcessTakesTheTemporaryFileAlong)
{
    for (const int signal : {SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const std::string path = dir.write("liste.txt", "original");
        const pid_t child = ::fork();
        if (child == 0) {
            RemoveTempFilesOnSignals();
            NewFile output;
            if (output.Create(path)) {
                std::_Exit(2);
            }
            output.Append("geheim", 6);
            ::raise(signal);
            std::_Exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(dir.entryCount(), 1u);
        EXPECT_EQ(TempDir::read(path), "original");
    }
}

} // namespace
} // namespace lk
