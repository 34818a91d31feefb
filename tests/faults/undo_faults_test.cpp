// Taking a run back: every call the undo makes, failed in turn, leaves the
// swap done (the original under the list's name, the filtered list under the
// backup's, and a record the next undo accepts) or both names exactly as they
// were. In one step, in the steps of a file system without an exchange of
// names, and with the record in a file beside the backup where the file
// system keeps no user attributes.
#include "fault_table.hpp"
#include "filter/run.hpp"
#include "filter/undo.hpp"
#include "support/recording_observer.hpp"
#include "support/temp_dir.hpp"

#include <iostream>

namespace lk::faults {
namespace {

const std::string kList = "Apfel\r\nBirne\r\nAPFEL\r\n";
const std::string kFiltered = "Apfel\r\nBirne\r\n";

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
                    // alone
};

TEST(UndoFaults, EveryFailedCallLeavesTheSwapDoneOrNothingChanged)
{
    struct Variant
    {
        const char* label;
        bool exchange;   // the file system swaps two names in one step
        bool attributes; // it keeps user attributes
        Killed killed;   // what an undo in steps killed before left
        Call shown;      // a call only this variant makes, to prove its rows ran
    };
    for (const Variant& v : {
             Variant{"in one step", true, true, Killed::Never, Call::Exchange},
             Variant{"in steps", false, true, Killed::Never, Call::Rename},
             Variant{"record beside the backup", true, false, Killed::Never, Call::Open},
             Variant{"in steps after one killed at its first step", false, true,
                     Killed::AfterFirstStep, Call::Unlink},
             Variant{"finishing an undo killed between its renames", true, true,
                     Killed::BetweenRenames, Call::Link},
         }) {
        SCOPED_TRACE(v.label);
        sys::ScopedOps ops;
        if (!v.exchange) {
            sys::Current().exchange = NoExchange;
        }
        if (!v.attributes) {
            sys::Current().fsetxattr = NoAttributeSet;
            sys::Current().fgetxattr = NoAttributeGet;
        }
        test::TempDir dir;
        const std::string path = dir.file("kunden.txt");
        const std::string backup = path + ".BAK";
        const std::string secondName = dir.file(".kunden.txt.rueckgaengig");
        std::vector<EntryState> before;
        std::vector<EntryState> beforeWithout;
        int done = 0;
        int refused = 0;
        const auto setup = [&] {
            for (const std::string& name :
                 {path, backup, secondName, dir.file(".kunden.txt.BAK.lauf")}) {
                ::unlink(name.c_str());
            }
            dir.write("kunden.txt", kList);
            test::RecordingObserver observer;
            ASSERT_EQ(RunFilter(path, {}, observer).outcome, RunOutcome::Written);
            if (v.killed != Killed::Never) {
                ASSERT_EQ(::link(path.c_str(), secondName.c_str()), 0);
            }
            if (v.killed == Killed::BetweenRenames) {
                ASSERT_EQ(::rename(backup.c_str(), path.c_str()), 0);
            }
            before = FolderState(dir.path());
            // A leftover second name of the list may go without the undo.
            beforeWithout = before;
            std::erase_if(beforeWithout, [&v](const EntryState& e) {
                return e.name == ".kunden.txt.rueckgaengig" && v.killed == Killed::AfterFirstStep;
            });
        };
        const auto undo = [&] { return UndoRun(path); };
        setup();
        EXPECT_GT(CountCalls(undo)[static_cast<size_t>(v.shown)], 0);
        const int rows =
            ForEachFailedCall(setup, undo, [&](const FailedCall&, const UndoReport& r) {
                if (r.result != UndoResult::Done) {
                    ++refused;
                    const std::vector<EntryState> now = FolderState(dir.path());
                    EXPECT_TRUE(now == before || now == beforeWithout)
                        << ::testing::PrintToString(now);
                    return;
                }
                ++done;
                EXPECT_EQ(test::TempDir::read(path), kList);
                EXPECT_EQ(test::TempDir::read(backup), kFiltered);
                EXPECT_LE(dir.entryCount(), 3u) << "nothing beside them but a record";
                // The next undo, from another process as it were, finds the record.
                const UndoReport back = UndoRun(path);
                EXPECT_EQ(back.result, UndoResult::Done);
                EXPECT_EQ(test::TempDir::read(path), kFiltered);
            });
        std::cout << "[ note ] " << v.label << ": " << rows << " rows, " << done << " done, "
                  << refused << " refused\n";
        EXPECT_GT(rows, 20);
        EXPECT_GT(done, 0);
        EXPECT_GT(refused, 0);
    }
}

} // namespace
} // namespace lk::faults
