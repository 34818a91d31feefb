// Taking a run back: every call the undo makes, failed in turn, leaves the
// swap done (the original under the list's name, the filtered list under the
// backup's, and a record the next undo accepts) or both names exactly as they
// were; killed before any call, it leaves a complete list under the list's
// name, loses neither file, and the next undo ends in a complete swap. In one
// step, in the steps of a file system without an exchange of names, and with
// the record in a file beside the backup where the file system keeps no user
// attributes.
#include "fault_table.hpp"
#include "filter/backup/undo.hpp"
#include "filter/run.hpp"
#include "process.hpp"
#include "support/recording_observer.hpp"

#include <iostream>

namespace lk::faults {
namespace {

const std::string kList = "Apfel\r\nBirne\r\nAPFEL\r\n";
const std::string kFiltered = "Apfel\r\nBirne\r\n";
const std::string kSecondName = ".kunden.txt.rueckgaengig";
const std::string kRecordFile = ".kunden.txt.BAK.lauf";

int NoExchange(const char*, const char*)
{
    errno = EINVAL;
    return -1;
}

int NoAttributeSet(int, const char*, const void*, size_t, int)
{
    errno = EOPNOTSUPP;
    return -1;
}

ssize_t NoAttributeGet(int, const char*, void*, size_t)
{
    errno = EOPNOTSUPP;
    return -1;
}

// What an undo in steps, killed, left for the next.
enum class Killed
{
    Never,
    AfterFirstStep, // a second name of the list
    BetweenRenames, // the original under the list's name, the filtered list under the second name
};

struct FileSystem
{
    const char* label;
    bool exchange;   // swaps two names in one step
    bool attributes; // keeps user attributes

    void Limit(sys::Ops& os) const
    {
        if (!exchange) {
            os.exchange = NoExchange;
        }
        if (!attributes) {
            os.fsetxattr = NoAttributeSet;
            os.fgetxattr = NoAttributeGet;
        }
    }
};

constexpr FileSystem kOneStep{"in one step", true, true};
constexpr FileSystem kInSteps{"in steps", false, true};
constexpr FileSystem kRecordBeside{"record beside the backup", true, false};

// A list filtered by a run, and what a killed undo left.
struct Filtered
{
    test::TempDir dir;
    std::string path = dir.file("kunden.txt");
    std::string backup = path + ".BAK";

    void Fill(Killed killed = Killed::Never)
    {
        for (const std::string& name :
             {path, backup, dir.file(kSecondName), dir.file(kRecordFile)}) {
            ::unlink(name.c_str());
        }
        dir.write("kunden.txt", kList);
        test::RecordingObserver observer;
        ASSERT_EQ(RunFilter(path, {}, observer).outcome, RunOutcome::Written);
        if (killed != Killed::Never) {
            ASSERT_EQ(::link(path.c_str(), dir.file(kSecondName).c_str()), 0);
        }
        if (killed == Killed::BetweenRenames) {
            ASSERT_EQ(::rename(backup.c_str(), path.c_str()), 0);
        }
    }

    // The names in the folder but the record beside the backup, and a second
    // name of the backup where a finished undo could not remove it.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names = Entries(dir.path());
        std::erase(names, kRecordFile);
        struct stat second = {};
        struct stat held = {};
        if (::lstat(dir.file(kSecondName).c_str(), &second) == 0 &&
            ::lstat(backup.c_str(), &held) == 0 && second.st_ino == held.st_ino) {
            std::erase(names, kSecondName);
        }
        return names;
    }
};

TEST(UndoFaults, EveryFailedCallLeavesTheSwapDoneOrNothingChanged)
{
    struct Variant
    {
        FileSystem fileSystem;
        Killed killed; // what an undo in steps killed before left
        Call shown;    // a call only this variant makes, to prove its rows ran
        const char* label = fileSystem.label;
        bool throughLink = false; // the list named by a link in another folder
    };
    for (const Variant& v : {
             Variant{kOneStep, Killed::Never, Call::Exchange},
             Variant{kInSteps, Killed::Never, Call::Rename},
             Variant{kRecordBeside, Killed::Never, Call::Open},
             Variant{kInSteps, Killed::AfterFirstStep, Call::Unlink,
                     "in steps after one killed at its first step"},
             Variant{kOneStep, Killed::BetweenRenames, Call::Link,
                     "finishing an undo killed between its renames"},
             Variant{kOneStep, Killed::Never, Call::Exchange, "through a link", true},
         }) {
        SCOPED_TRACE(v.label);
        sys::ScopedOps ops;
        v.fileSystem.Limit(sys::Current());
        Filtered f;
        test::TempDir elsewhere;
        const std::string link = elsewhere.file("zeiger.txt");
        ASSERT_EQ(::symlink(f.path.c_str(), link.c_str()), 0);
        std::vector<EntryState> before;
        std::vector<EntryState> beforeWithout;
        int done = 0;
        int refused = 0;
        const auto setup = [&] {
            f.Fill(v.killed);
            before = FolderState(f.dir.path());
            // A leftover second name of the list may go without the undo.
            beforeWithout = before;
            std::erase_if(beforeWithout, [&v](const EntryState& e) {
                return e.name == kSecondName && v.killed == Killed::AfterFirstStep;
            });
        };
        const auto undo = [&] { return UndoRun(v.throughLink ? link : f.path); };
        setup();
        EXPECT_GT(CountCalls(undo)[static_cast<size_t>(v.shown)], 0);
        const int rows =
            ForEachFailedCall(setup, undo, [&](const FailedCall&, const UndoReport& r) {
                if (r.result != UndoResult::Done) {
                    ++refused;
                    const std::vector<EntryState> now = FolderState(f.dir.path());
                    EXPECT_TRUE(now == before || now == beforeWithout)
                        << ::testing::PrintToString(now);
                    return;
                }
                ++done;
                EXPECT_EQ(test::TempDir::read(f.path), kList);
                EXPECT_EQ(test::TempDir::read(f.backup), kFiltered);
                EXPECT_EQ(f.Names(), (std::vector<std::string>{"kunden.txt", "kunden.txt.BAK"}));
                // The next undo, from another process as it were, finds the record.
                const UndoReport back = UndoRun(f.path);
                EXPECT_EQ(back.result, UndoResult::Done);
                EXPECT_EQ(test::TempDir::read(f.path), kFiltered);
            });
        std::cout << "[ note ] " << v.label << ": " << rows << " rows, " << done << " done, "
                  << refused << " refused\n";
        EXPECT_GT(rows, 20);
        EXPECT_GT(done, 0);
        EXPECT_GT(refused, 0);
    }
}

TEST(UndoFaults, KilledBeforeAnyCallItLosesNothingAndTheNextUndoFinishesIt)
{
    for (const FileSystem& fileSystem : {kOneStep, kInSteps, kRecordBeside}) {
        SCOPED_TRACE(fileSystem.label);
        sys::ScopedOps ops;
        fileSystem.Limit(sys::Current());
        Filtered f;
        const int rows = ForEachKilledCall(
            [&] { f.Fill(); }, [&] { return UndoRun(f.path); },
            [&](const FailedCall&) {
                const std::string listed = test::TempDir::read(f.path);
                EXPECT_TRUE(listed == kList || listed == kFiltered) << listed;
                std::vector<std::string> contents;
                for (const std::string& name : Entries(f.dir.path())) {
                    contents.push_back(test::TempDir::read(f.dir.file(name)));
                }
                for (const std::string& kept : {kList, kFiltered}) {
                    EXPECT_NE(std::find(contents.begin(), contents.end(), kept), contents.end());
                }
                // A complete swap is taken back; one cut short between its
                // renames is finished.
                const bool swapped = test::TempDir::exists(f.backup);
                const std::string expected = swapped ? test::TempDir::read(f.backup) : kList;
                EXPECT_EQ(UndoRun(f.path).result, UndoResult::Done);
                EXPECT_EQ(test::TempDir::read(f.path), expected);
                EXPECT_EQ(f.Names(), (std::vector<std::string>{"kunden.txt", "kunden.txt.BAK"}));
            });
        std::cout << "[ note ] killed " << fileSystem.label << ": " << rows << " rows\n";
        EXPECT_GT(rows, 10);
    }
}

} // namespace
} // namespace lk::faults
