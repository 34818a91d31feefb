// A write-back that runs out of space on a small tmpfs: the filtered file
// does not fit, and nothing changes, no backup is made, an older one stays.
#include "fault_table.hpp"
#include "process.hpp"

namespace lk::faults {
namespace {

// 10 % duplicates: the result is far larger than the space left.
std::string CustomerList()
{
    std::string input;
    for (int i = 0; i < 24000; ++i) {
        input += "Kunde " + std::to_string(i % 10 == 9 ? i - 1 : i) + ";Musterstraße 1;Köln\r\n";
    }
    return input;
}

TEST(DiskFull, WriteFailureNamesTheBackupAndLosesNothing)
{
    const std::string input = CustomerList();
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
        EXPECT_EQ(result.err, WriteFailedText(list + ".BAK", "kein Platz mehr auf dem Datenträger",
                                              list, false));
        EXPECT_EQ(Entries(fs.path()), std::vector<std::string>{"liste.txt"});
    }
}

// A second run, with other options, after other files filled the disk: the
// backup of the first run holds the only copy of the original. The run does
// not fit, and the list and that backup stay exactly as they were.
TEST(DiskFull, ASecondRunThatDoesNotFitKeepsTheOlderBackup)
{
    Tmpfs fs("2m");
    if (!fs.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << fs.error() << "); needs root";
    }
    // Of every ten lines the ninth repeats the eighth, which the first run
    // removes, and the tenth the eighth in capitals, which only the second
    // run, ignoring case, removes.
    std::string input;
    for (int i = 0; i < 24000; ++i) {
        const int n = i % 10 == 8 ? i - 1 : i % 10 == 9 ? i - 2 : i;
        input +=
            (i % 10 == 9 ? "KUNDE " : "Kunde ") + std::to_string(n) + ";Musterstraße 1;Köln\r\n";
    }
    ASSERT_TRUE(WriteFile(fs.file("l.txt"), input));
    ASSERT_EQ(RunCli(Launch{{"-c", "l.txt"}, fs.path(), false}).status, 0);
    ASSERT_TRUE(ReadFile(fs.file("l.txt.BAK")) == input);
    ASSERT_TRUE(WriteFile(fs.file("anderes.dat"), std::string(size_t{400} << 10, 'x')));
    const std::vector<EntryState> before = FolderState(fs.path());

    const Result second = RunCli(Launch{{"l.txt"}, fs.path(), false});
    EXPECT_EQ(second.status, 4);
    EXPECT_EQ(second.err,
              WriteFailedText("l.txt.BAK", "kein Platz mehr auf dem Datenträger", "l.txt", true));
    EXPECT_EQ(FolderState(fs.path()), before);
}

} // namespace
} // namespace lk::faults
