// The run in parts (forced by a tiny memory limit): every call it makes,
// failed in turn, leaves the complete result or the list's folder exactly as
// it was, and no part folder beside the list or in $TMPDIR. The one
// exception is the removal of the emptied part folder itself: a failed rmdir
// leaves it, empty, for the next run to take.
#include "fault_table.hpp"
#include "filter/run.hpp"
#include "kobaltsammlung/temp_folder.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace lk::faults {
namespace {

// A few hundred lines with duplicates, so that every pass has work.
std::string Input()
{
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "Kunde " + std::to_string(i % 170) + (i % 170 % 3 == 0 ? ";Alt" : ";Neu") + "\r\n";
    }
    return text;
}

std::string Filtered()
{
    std::string text;
    for (int i = 0; i < 170; ++i) {
        text += "Kunde " + std::to_string(i) + (i % 170 % 3 == 0 ? ";Alt" : ";Neu") + "\r\n";
    }
    return text;
}

// The last line of each key: lines 131 to 300.
std::string FilteredLast()
{
    std::string text;
    for (int i = 130; i < 300; ++i) {
        text += "Kunde " + std::to_string(i % 170) + (i % 170 % 3 == 0 ? ";Alt" : ";Neu") + "\r\n";
    }
    return text;
}

// $TMPDIR pointed at a folder of the test's own while it lives.
class TmpdirHere
{
public:
    const test::TempDir& dir() const { return tmp_; }

private:
    test::TempDir tmp_;
    test::ScopedEnv env_{"TMPDIR", tmp_.path()};
};

// Where a failed rmdir left the emptied part folder: the one entry of
// folder whose name has mark, empty; the next run's cleanup takes it.
void ExpectLeftEmptyAndTaken(const std::string& folder, const std::string& mark,
                             const std::string& list)
{
    std::vector<EntryState> parts;
    for (const EntryState& e : FolderState(folder)) {
        if (e.name.find(mark) != std::string::npos) {
            parts.push_back(e);
        }
    }
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(FolderState(folder + "/" + parts[0].name).empty());
    RemoveStaleTempFolders(list);
    EXPECT_FALSE(test::TempDir::exists(folder + "/" + parts[0].name));
}

// The run makes hundreds of calls (a part file for each of up to 128 parts,
// and a write and a close for each): the first few of each kind make rows.
constexpr int kPerKind = 12;

// The table reaches what the run in parts does with its folder and files.
template <typename Operation> void ExpectPartCallsMade(Operation&& operation)
{
    const std::array<int, kCallKinds> counts = CountCalls(operation);
    for (const Call call : {Call::Mkdir, Call::Openat, Call::Pread, Call::Write, Call::Rmdir}) {
        EXPECT_GT(counts[static_cast<size_t>(call)], 0) << NameOf(call);
    }
}

TEST(PartsFaults, EveryFailedCallLeavesTheResultOrTheFolderAsItWas)
{
    test::TempDir dir;
    const TmpdirHere tmp;
    const std::string path = dir.file("liste.txt");
    RunObserver observer;
    std::vector<EntryState> before;
    int refused = 0;
    const int rows = ForEachFailedCall(
        [&] {
            ::unlink((path + ".BAK").c_str());
            dir.write("liste.txt", Input());
            before = FolderState(dir.path());
        },
        [&] { return RunFilter(path, {}, observer, {.recordRemoved = true, .memoryLimit = 1}); },
        [&](const FailedCall& call, const RunReport& report) {
            if (report.outcome != RunOutcome::Written) {
                ++refused;
                EXPECT_EQ(FolderState(dir.path()), before);
            } else {
                EXPECT_EQ(test::TempDir::read(path), Filtered());
                EXPECT_EQ(test::TempDir::read(path + ".BAK"), Input());
                EXPECT_EQ(report.duplicates, 130);
                if (call.call == Call::Rmdir) {
                    ExpectLeftEmptyAndTaken(dir.path(), ".listenkamm-parts-", path);
                }
                // A backup that takes no attribute has the run's record
                // beside it.
                EXPECT_EQ(dir.entryCount(), call.call == Call::Fsetxattr ? 3u : 2u)
                    << ::testing::PrintToString(FolderState(dir.path()));
            }
            EXPECT_EQ(tmp.dir().entryCount(), 0u);
        },
        kPerKind);
    EXPECT_GT(rows, 40);
    ExpectPartCallsMade(
        [&] { return RunFilter(path, {}, observer, {.recordRemoved = true, .memoryLimit = 1}); });
    EXPECT_GT(refused, 0);
}

TEST(PartsFaults, EveryFailedCallOfADryRunLeavesNothingAnywhere)
{
    test::TempDir dir;
    const TmpdirHere tmp;
    const std::string path = dir.file("liste.txt");
    RunObserver observer;
    std::vector<EntryState> before;
    int refused = 0;
    const int rows = ForEachFailedCall(
        [&] {
            dir.write("liste.txt", Input());
            before = FolderState(dir.path());
        },
        [&] {
            return RunFilter(path, {}, observer,
                             {.recordRemoved = true, .dryRun = true, .memoryLimit = 1});
        },
        [&](const FailedCall& call, const RunReport& report) {
            EXPECT_EQ(FolderState(dir.path()), before);
            if (report.outcome != RunOutcome::Previewed) {
                ++refused;
            } else {
                EXPECT_EQ(report.entries, 170);
                EXPECT_EQ(report.duplicates, 130);
                if (call.call == Call::Rmdir) {
                    ExpectLeftEmptyAndTaken(tmp.dir().path(), "listenkamm-parts-", path);
                }
            }
            EXPECT_EQ(tmp.dir().entryCount(), 0u);
        },
        kPerKind);
    EXPECT_GT(rows, 20);
    dir.write("liste.txt", Input());
    ExpectPartCallsMade([&] {
        return RunFilter(path, {}, observer,
                         {.recordRemoved = true, .dryRun = true, .memoryLimit = 1});
    });
    EXPECT_GT(refused, 0);
}

// Keeping the last line of each key and counting the keys, every part is
// read twice and the counts go to a file of their own.
TEST(PartsFaults, KeepingTheLastLineAndCountingEveryFailedCallLeavesTheResultOrTheFolder)
{
    test::TempDir dir;
    const TmpdirHere tmp;
    const std::string path = dir.file("liste.txt");
    RunObserver observer;
    FilterOptions options;
    options.keep = KeepRule::Last;
    const RunSettings settings{.recordRemoved = true, .countKeys = true, .memoryLimit = 1};
    std::vector<EntryState> before;
    int refused = 0;
    const int rows = ForEachFailedCall(
        [&] {
            ::unlink((path + ".BAK").c_str());
            dir.write("liste.txt", Input());
            before = FolderState(dir.path());
        },
        [&] { return RunFilter(path, options, observer, settings); },
        [&](const FailedCall& call, const RunReport& report) {
            if (report.outcome != RunOutcome::Written) {
                ++refused;
                EXPECT_EQ(FolderState(dir.path()), before);
            } else {
                EXPECT_EQ(test::TempDir::read(path), FilteredLast());
                EXPECT_EQ(test::TempDir::read(path + ".BAK"), Input());
                EXPECT_EQ(report.duplicates, 130);
                ASSERT_TRUE(report.counts);
                EXPECT_EQ(report.counts->size(), 130u);
                if (call.call == Call::Rmdir) {
                    ExpectLeftEmptyAndTaken(dir.path(), ".listenkamm-parts-", path);
                }
                EXPECT_EQ(dir.entryCount(), call.call == Call::Fsetxattr ? 3u : 2u)
                    << ::testing::PrintToString(FolderState(dir.path()));
            }
            EXPECT_EQ(tmp.dir().entryCount(), 0u);
        },
        kPerKind);
    EXPECT_GT(rows, 40);
    EXPECT_GT(refused, 0);
}

} // namespace
} // namespace lk::faults
