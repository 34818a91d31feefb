// A run against other lists, with every call it makes failed in turn and
// killed before each: it leaves the complete result or the folder exactly as
// it was, and the other lists, which it only reads, are never touched. In
// memory and in parts (forced by a tiny memory limit), where the other list
// is read front to back, a UTF-16 one through a UTF-8 copy of the run's own.
#include "fault_table.hpp"
#include "filter/run.hpp"
#include "support/recording_observer.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>

namespace lk::faults {
namespace {

const std::string kList = "Birne\r\nApfel\r\nBIRNE\r\nKiwi\r\n";
const std::string kFiltered = "Birne\r\nKiwi\r\n";
const std::string kOther = "apfel\nMango\n";
// The same in UTF-16 LE, behind its mark.
const std::string kOtherUtf16("\xFF\xFE"
                              "a\0p\0f\0e\0l\0\n\0M\0a\0n\0g\0o\0\n\0",
                              26);

struct Folder
{
    test::TempDir dir;
    std::string path = dir.file("liste.txt");
    std::string other = dir.file("sperre.txt");
    std::string otherBytes = kOther;
    uint64_t memoryLimit = 0;
    std::vector<EntryState> before;

    void Fill()
    {
        for (const EntryState& e : FolderState(dir.path())) {
            std::filesystem::remove_all(dir.file(e.name));
        }
        dir.write("liste.txt", kList);
        ::chmod(dir.write("sperre.txt", otherBytes).c_str(), 0444);
        before = FolderState(dir.path());
    }

    RunReport Run() const
    {
        FilterOptions options;
        options.excludeLists = {other};
        test::RecordingObserver observer;
        return RunFilter(path, options, observer, {.memoryLimit = memoryLimit});
    }

    // The other list as it was, and the rest all or nothing.
    void Check(bool written) const
    {
        const std::vector<EntryState> after = FolderState(dir.path());
        const auto read = std::find_if(after.begin(), after.end(),
                                       [](const EntryState& e) { return e.name == "sperre.txt"; });
        ASSERT_NE(read, after.end());
        EXPECT_EQ(*read, before[1]);
        if (written) {
            EXPECT_EQ(test::TempDir::read(path), kFiltered);
            EXPECT_EQ(test::TempDir::read(path + ".BAK"), kList);
        } else {
            EXPECT_EQ(after, before);
        }
    }
};

TEST(ExcludeFaults, EveryCallFailedLeavesAllOrNothingAndTheOtherListAsItWas)
{
    struct Way
    {
        const char* name;
        uint64_t memoryLimit;
        std::string other;
        int perKind;
    };
    // A run in parts makes a file for each of many parts: the first few
    // calls of each kind make rows.
    const Way ways[] = {
        {"in memory", 0, kOther, 64},
        {"in parts", 1, kOther, 12},
        {"in parts, the other list UTF-16", 1, kOtherUtf16, 12},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Folder folder;
        folder.memoryLimit = way.memoryLimit;
        folder.otherBytes = way.other;
        int written = 0;
        const int rows = ForEachFailedCall([&] { folder.Fill(); }, [&] { return folder.Run(); },
                                           [&](const FailedCall&, const RunReport& report) {
                                               const bool done =
                                                   report.outcome == RunOutcome::Written;
                                               written += done ? 1 : 0;
                                               if (done && way.memoryLimit != 0) {
                                                   EXPECT_TRUE(report.inParts);
                                               }
                                               folder.Check(done);
                                           },
                                           way.perKind);
        EXPECT_GT(rows, 10);
        EXPECT_LT(written, rows) << "some failures stop the run";
    }
}

TEST(ExcludeFaults, KilledBeforeEveryCallItLosesNothing)
{
    // What a killed run leaves beside the list the next run clears away (see
    // the write-back's tables and the run in parts' own); here: the list is
    // whole, old or new, and the other list as it was.
    for (const uint64_t memoryLimit : {uint64_t{0}, uint64_t{1}}) {
        SCOPED_TRACE(memoryLimit == 0 ? "in memory" : "in parts");
        Folder folder;
        folder.memoryLimit = memoryLimit;
        ForEachKilledCall([&] { folder.Fill(); }, [&] { folder.Run(); },
                          [&](const FailedCall&) {
                              const std::string list = test::TempDir::read(folder.path);
                              EXPECT_TRUE(list == kList || list == kFiltered) << list;
                              const std::vector<EntryState> after = FolderState(folder.dir.path());
                              EXPECT_NE(std::find(after.begin(), after.end(), folder.before[1]),
                                        after.end());
                          },
                          memoryLimit == 0 ? 64 : 12);
    }
}

} // namespace
} // namespace lk::faults
