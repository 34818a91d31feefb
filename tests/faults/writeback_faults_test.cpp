// The write-back at the end of a run (ReplaceWithBackup), alone and as the
// end of a run held in memory and of a run in parts, with an older backup
// beside the list. Every call it makes, failed in turn, leaves either the
// complete result (the new list under the list's name, the list itself under
// the backup's) or the folder exactly as it was, the older backup included,
// and never a temporary file. Killed before any of its calls, it loses
// nothing, and the next write cleans up after it. The same on file systems
// without hard links, without an exchange of names, or without either.
#include "fault_table.hpp"
#include "filter/backup/writeback.hpp"
#include "filter/run.hpp"
#include "support/temp_dir.hpp"

#include <filesystem>

namespace lk::faults {
namespace {

const std::string kList = "Birne\r\nApfel\r\nBIRNE\r\nApfel\r\n";
const std::string kFiltered = "Birne\r\nApfel\r\n";

int Refuse(int error)
{
    errno = error;
    return -1;
}

int RefuseLink(const char*, const char*)
{
    return Refuse(EPERM);
}

// What the file system of a table offers. Its refusals are in the core's
// calls before the table's failures come on top.
struct FileSystem
{
    const char* label;
    void (*limit)(sys::Ops& os);
    bool renamesOnly = false; // the list's name leads nowhere between two renames
};

const FileSystem kFileSystems[] = {
    {"hard links and an exchange of names", [](sys::Ops&) {}},
    {"no hard links (FAT, another user's list under protected_hardlinks)",
     [](sys::Ops& os) { os.link = RefuseLink; }},
    {"no exchange of names (NFS)",
     [](sys::Ops& os) {
         os.rename2 = [](const char* from, const char* to, unsigned flags) {
             return (flags & RENAME_EXCHANGE) != 0 ? Refuse(EINVAL)
                                                   : sys::RealOps().rename2(from, to, flags);
         };
     }},
    {"neither (FAT on older kernels)",
     [](sys::Ops& os) {
         os.link = RefuseLink;
         os.rename2 = [](const char*, const char*, unsigned) { return Refuse(EINVAL); };
     },
     true},
};

bool Written(const WriteBackReport& report)
{
    return report.result == WriteBackResult::Written;
}

bool Written(const RunReport& report)
{
    return report.outcome == RunOutcome::Written;
}

// A read-only older backup beside a list; what the folder held then.
struct Folder
{
    test::TempDir dir;
    std::string path = dir.file("liste.txt");
    std::vector<EntryState> before;

    void Fill()
    {
        for (const EntryState& e : FolderState(dir.path())) {
            std::filesystem::remove_all(dir.file(e.name));
        }
        ::chmod(dir.write("liste.txt", kList).c_str(), 0640);
        ::chmod(dir.write("liste.txt.BAK", "ältere Sicherung\r\n").c_str(), 0444);
        before = FolderState(dir.path());
    }
    const EntryState& list() const { return before[0]; }
    const EntryState& older() const { return before[1]; }
};

const EntryState* Find(const std::vector<EntryState>& entries, const std::string& name)
{
    for (const EntryState& e : entries) {
        if (e.name == name) {
            return &e;
        }
    }
    return nullptr;
}

bool Holds(const EntryState* entry, const EntryState& file)
{
    return entry != nullptr && entry->inode == file.inode && entry->content == file.content &&
           entry->mode == file.mode;
}

// The operation's table on each file system.
template <typename Operation> void EachCallFailedOnEachFileSystem(Operation operation)
{
    for (const FileSystem& fileSystem : kFileSystems) {
        SCOPED_TRACE(fileSystem.label);
        Folder folder;
        sys::ScopedOps restore;
        fileSystem.limit(sys::Current());
        int written = 0;
        int refused = 0;
        ForEachFailedCall([&] { folder.Fill(); }, [&] { return operation(folder.path); },
                          [&](const FailedCall& call, const auto& report) {
                              std::vector<EntryState> after = FolderState(folder.dir.path());
                              // A run in parts whose rmdir of its emptied folder
                              // failed leaves it for the next run (see
                              // parts_faults_test.cpp).
                              std::erase_if(after, [&](const EntryState& e) {
                                  return call.call == Call::Rmdir && S_ISDIR(e.mode) &&
                                         FolderState(folder.dir.file(e.name)).empty();
                              });
                              if (!Written(report)) {
                                  ++refused;
                                  EXPECT_EQ(after, folder.before);
                                  return;
                              }
                              ++written;
                              // A run whose backup refuses the attribute of its
                              // record keeps it beside the backup, privately.
                              std::erase_if(after, [&call](const EntryState& e) {
                                  return call.call == Call::Fsetxattr &&
                                         e.name == ".liste.txt.BAK.lauf" &&
                                         (e.mode & 07777) == 0600;
                              });
                              ASSERT_EQ(after.size(), 2u) << ::testing::PrintToString(after);
                              EXPECT_EQ(after[0].name, "liste.txt");
                              EXPECT_EQ(test::TempDir::read(folder.path), kFiltered);
                              EXPECT_EQ(after[0].mode, folder.list().mode);
                              EXPECT_NE(after[0].inode, folder.list().inode);
                              EXPECT_EQ(after[1].name, "liste.txt.BAK");
                              EXPECT_TRUE(Holds(&after[1], folder.list()));
                          });
        EXPECT_GT(written, 0);
        EXPECT_GT(refused, 0);
    }
}

TEST(WriteBackFaults, EveryFailedCallLeavesTheResultOrTheFolderAsItWas)
{
    EachCallFailedOnEachFileSystem(
        [](const std::string& path) { return ReplaceWithBackup(path, kFiltered); });
}

TEST(WriteBackFaults, ARunHeldInMemoryEndsTheSameWay)
{
    EachCallFailedOnEachFileSystem([](const std::string& path) {
        RunObserver observer;
        return RunFilter(path, {}, observer);
    });
}

TEST(WriteBackFaults, ARunInPartsEndsTheSameWay)
{
    EachCallFailedOnEachFileSystem([](const std::string& path) {
        RunObserver observer;
        const RunReport report = RunFilter(path, {}, observer, {.memoryLimit = 1});
        EXPECT_TRUE(report.inParts || !Written(report));
        return report;
    });
}

// A run with nothing to remove writes nothing: whatever call fails, the
// list, the older backup and the folder stay exactly as they were, in
// memory and in parts.
TEST(WriteBackFaults, ARunThatRemovesNothingLeavesTheFolderAsItWas)
{
    for (const uint64_t memoryLimit : {uint64_t{0}, uint64_t{1}}) {
        SCOPED_TRACE(memoryLimit == 0 ? "in memory" : "in parts");
        test::TempDir dir;
        const std::string path = dir.file("liste.txt");
        std::vector<EntryState> before;
        int unchanged = 0;
        ForEachFailedCall(
            [&] {
                for (const EntryState& e : FolderState(dir.path())) {
                    std::filesystem::remove_all(dir.file(e.name));
                }
                dir.write("liste.txt", kFiltered);
                ::chmod(dir.write("liste.txt.BAK", "ältere Sicherung\r\n").c_str(), 0444);
                before = FolderState(dir.path());
            },
            [&] {
                RunObserver observer;
                return RunFilter(path, {}, observer, {.memoryLimit = memoryLimit});
            },
            [&](const FailedCall& call, const RunReport& report) {
                std::vector<EntryState> after = FolderState(dir.path());
                // As above: an emptied folder of a run in parts whose rmdir failed.
                std::erase_if(after, [&](const EntryState& e) {
                    return call.call == Call::Rmdir && S_ISDIR(e.mode) &&
                           FolderState(dir.file(e.name)).empty();
                });
                // What a failed unlink could not remove stays under a hidden
                // name, as after any run that was not to write.
                if (call.call == Call::Unlink) {
                    std::erase_if(after, [](const EntryState& e) {
                        return e.name.starts_with(".liste.txt.listenkamm-");
                    });
                }
                EXPECT_EQ(after, before) << NameOf(call.call) << ::testing::PrintToString(after);
                unchanged += report.outcome == RunOutcome::Unchanged ? 1 : 0;
            });
        EXPECT_GT(unchanged, 0);
    }
}

// The steps on the names take microseconds, too few for the kills of a real
// run (kill_test.cpp) to aim at each: here each is taken in turn.
TEST(WriteBackFaults, KilledBeforeAnyCallItLosesNothingAndTheNextWriteCleansUp)
{
    for (const FileSystem& fileSystem : kFileSystems) {
        SCOPED_TRACE(fileSystem.label);
        Folder folder;
        sys::ScopedOps restore;
        fileSystem.limit(sys::Current());
        const int rows = ForEachKilledCall(
            [&] { folder.Fill(); }, [&] { return ReplaceWithBackup(folder.path, kFiltered); },
            [&](const FailedCall&) {
                const std::vector<EntryState> after = FolderState(folder.dir.path());
                const EntryState* list = Find(after, "liste.txt");
                const EntryState* backup = Find(after, "liste.txt.BAK");
                const bool done = list != nullptr && test::TempDir::read(folder.path) == kFiltered;
                EXPECT_TRUE(Holds(list, folder.list()) || done ||
                            (list == nullptr && fileSystem.renamesOnly))
                    << ::testing::PrintToString(after);
                // The list is under its name or the backup's; the older
                // backup is kept until the new list and the backup are in
                // place.
                EXPECT_TRUE(Holds(list, folder.list()) || Holds(backup, folder.list()));
                if (done) {
                    EXPECT_TRUE(Holds(backup, folder.list()));
                } else {
                    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const EntryState& e) {
                        return Holds(&e, folder.older());
                    })) << ::testing::PrintToString(after);
                }
                if (list == nullptr) {
                    return;
                }
                const std::string left = test::TempDir::read(folder.path);
                EXPECT_TRUE(Written(ReplaceWithBackup(folder.path, kFiltered)));
                EXPECT_EQ(test::TempDir::read(folder.path + ".BAK"), left);
                EXPECT_EQ(folder.dir.entryCount(), 2u)
                    << ::testing::PrintToString(FolderState(folder.dir.path()));
            });
        EXPECT_GE(rows, 10);
    }
}

} // namespace
} // namespace lk::faults
