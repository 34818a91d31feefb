// Writing a whole file in place of another (the sample list, a saved list):
// every call it makes, failed in turn, leaves the old file exactly as it was
// and nothing beside it; a write that reports success left the new bytes.
#include "fault_table.hpp"
#include "kobaltsammlung/new_file.hpp"
#include "support/temp_dir.hpp"

namespace lk::faults {
namespace {

TEST(WholeFileFaults, EveryFailedCallLeavesTheOldFileAsItWas)
{
    test::TempDir dir;
    const std::string path = dir.file("liste.txt");
    std::vector<EntryState> before;
    int refused = 0;
    const int rows = ForEachFailedCall(
        [&] {
            dir.write("liste.txt", "alt\r\n");
            ::chmod(path.c_str(), 0640);
            before = FolderState(dir.path());
        },
        [&] { return WriteWholeFile(path, "neu\r\n"); },
        [&](const FailedCall&, const FileError& error) {
            if (error) {
                ++refused;
                EXPECT_EQ(FolderState(dir.path()), before);
                return;
            }
            EXPECT_EQ(test::TempDir::read(path), "neu\r\n");
            EXPECT_EQ(dir.entryCount(), 1u);
        });
    // open, write, fchmod, fsync, close, rename at least.
    EXPECT_GE(rows, 6);
    EXPECT_GT(refused, 0);
}

} // namespace
} // namespace lk::faults
