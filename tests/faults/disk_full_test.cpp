// A write-back that runs out of space: on a small tmpfs the backup costs
// nothing (it is a second name of the list), the filtered file does not fit.
#include "process.hpp"

namespace lk::faults {
namespace {

TEST(DiskFull, WriteFailureNamesTheBackupAndLosesNothing)
{
    std::string input;
    for (int i = 0; i < 24000; ++i) {
        // 10 % duplicates: the result is far larger than the space left.
        input += "Kunde " + std::to_string(i % 10 == 9 ? i - 1 : i) + ";Musterstraße 1;Köln\r\n";
    }
    struct Case
    {
        const char* label;
        const char* options; // of the tmpfs
        bool absolutePath;
        int status;
    };
    for (const Case& c : {Case{"no blocks left", "1m", false, 4},
                          Case{"no blocks left, absolute path", "1m", true, 4},
                          Case{"no inode left for the new file", "8m,nr_inodes=3", false, 4},
                          // Found out before the walk, by creating the new file.
                          Case{"no inode left at all", "8m,nr_inodes=2", false, 5}}) {
        SCOPED_TRACE(c.label);
        Tmpfs fs(c.options);
        if (!fs.mounted()) {
            GTEST_SKIP() << "cannot mount a tmpfs here (" << fs.error() << "); needs root";
        }
        ASSERT_GT(input.size(), size_t{700} << 10);
        ASSERT_TRUE(WriteFile(fs.file("liste.txt"), input));

        Launch launch;
        launch.cwd = fs.path();
        launch.args = {c.absolutePath ? fs.file("liste.txt") : "liste.txt"};
        const Result result = RunCli(launch);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        // Nothing partial under the list's name: it still holds the original.
        EXPECT_TRUE(ReadFile(fs.file("liste.txt")) == input);
        if (c.status == 5) {
            EXPECT_EQ(result.err, FolderRefusedText("liste.txt", fs.path(),
                                                    "kein Platz mehr auf dem Datenträger"));
            EXPECT_EQ(Entries(fs.path()), std::vector<std::string>{"liste.txt"});
            continue;
        }
        const std::string list = c.absolutePath ? fs.file("liste.txt") : "liste.txt";
        EXPECT_EQ(result.err,
                  WriteFailedText(list + ".BAK", "kein Platz mehr auf dem Datenträger", list));
        EXPECT_TRUE(ReadFile(fs.file("liste.txt.BAK")) == input);
        EXPECT_EQ(Entries(fs.path()), (std::vector<std::string>{"liste.txt", "liste.txt.BAK"}));
    }
}

} // namespace
} // namespace lk::faults
