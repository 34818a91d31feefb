// Taking a run back among other processes: a run and an undo at each other's
// worst moments refuse each other, and another user's undo is refused without
// a trace. The undo or run under test runs in this process, paused at a
// chosen system call while the other process comes in. (An undo killed at
// each step: undo_faults_test.cpp.)
#include "fault_table.hpp"
#include "filter/backup/undo.hpp"
#include "filter/run.hpp"
#include "process.hpp"
#include "support/recording_observer.hpp"

#include <functional>
#include <utility>

namespace lk::faults {
namespace {

const std::string kList = "Apfel\r\nBirne\r\nAPFEL\r\n";
const std::string kFiltered = "Apfel\r\nBirne\r\n";

// A moment in an operation: right before the index-th call (from 0) of a kind.
struct Moment
{
    const char* label;
    Call call;
    int index;
};

// While it lives, action runs once, at the moment, in the calling thread.
class AtMoment
{
public:
    AtMoment(const Moment& moment, std::function<void()> action)
    {
        State& s = state();
        s.moment = moment;
        s.seen = 0;
        s.came = false;
        s.action = std::move(action);
        s.real = sys::Current();
        sys::Ops& os = sys::Current();
        os.unlink = [](const char* p) {
            Arrive(Call::Unlink);
            return state().real.unlink(p);
        };
        os.link = [](const char* a, const char* b) {
            Arrive(Call::Link);
            return state().real.link(a, b);
        };
        os.rename = [](const char* a, const char* b) {
            Arrive(Call::Rename);
            return state().real.rename(a, b);
        };
        os.exchange = [](const char* a, const char* b) {
            Arrive(Call::Exchange);
            return state().real.exchange(a, b);
        };
        os.rename2 = [](const char* a, const char* b, unsigned flags) {
            Arrive(Call::Rename2);
            return state().real.rename2(a, b, flags);
        };
        os.fsetxattr = [](int fd, const char* name, const void* value, size_t size, int flags) {
            Arrive(Call::Fsetxattr);
            return state().real.fsetxattr(fd, name, value, size, flags);
        };
    }
    ~AtMoment() { state().action = nullptr; }
    AtMoment(const AtMoment&) = delete;
    AtMoment& operator=(const AtMoment&) = delete;

    // Whether the moment came.
    bool came() const { return state().came; }

private:
    struct State
    {
        Moment moment{};
        int seen = 0;
        bool came = false;
        std::function<void()> action;
        sys::Ops real{};
    };
    static State& state()
    {
        static State s;
        return s;
    }
    static void Arrive(Call call)
    {
        State& s = state();
        if (call == s.moment.call && s.seen++ == s.moment.index && s.action) {
            s.came = true;
            std::exchange(s.action, nullptr)();
        }
    }

    sys::ScopedOps restore_;
};

int NoExchange(const char*, const char*)
{
    errno = EINVAL;
    return -1;
}

std::string LockedText(const std::string& list)
{
    return "Fehler:\n\nDie Datei \"" + list +
           "\" wird gerade von einem anderen Filterlauf bearbeitet.\n\nEs wurde nichts "
           "verändert.\n";
}

std::string UndoLockedText(const std::string& list)
{
    return "Rückgängig machen nicht möglich:\n\nDie Datei \"" + list +
           "\" wird gerade von einem anderen Filterlauf bearbeitet.\n\nEs wurde nichts "
           "verändert.\n";
}

// A filtered list, its backup and the run's record, as a run leaves them.
void Filter(const test::TempDir& dir)
{
    dir.write("kunden.txt", kList);
    test::RecordingObserver observer;
    ASSERT_EQ(RunFilter(dir.file("kunden.txt"), {}, observer).outcome, RunOutcome::Written);
}

// The loss this guards against: before the undo took the run's lock, an
// undo while a run was about to remove the older backup swapped that under
// the list's name, and the run then removed the original, by then under the
// backup's name.
TEST(UndoAmongProcesses, AnUndoDuringARunIsRefusedAndTheRunGoesOn)
{
    struct Case
    {
        Moment moment;
        const char* held; // the name that leads to the run's list then
    };
    for (const Case& c :
         {Case{{"putting the older backup aside", Call::Rename2, 0}, "kunden.txt"},
          Case{{"making the backup", Call::Link, 0}, "kunden.txt"},
          Case{{"the new list taking the list's name", Call::Rename2, 1}, "kunden.txt"},
          Case{{"removing the original's second name", Call::Unlink, 0}, "kunden.txt.BAK"},
          Case{{"removing the older backup", Call::Unlink, 1}, "kunden.txt.BAK"},
          Case{{"recording the run", Call::Fsetxattr, 0}, "kunden.txt.BAK"}}) {
        SCOPED_TRACE(c.moment.label);
        test::TempDir dir;
        dir.write("kunden.txt", kList);
        dir.write("kunden.txt.BAK", "ältere Sicherung\r\n");
        Result undo;
        AtMoment at(c.moment, [&] { undo = RunCli({{"--undo", "kunden.txt"}, dir.path()}); });
        test::RecordingObserver observer;
        const RunReport run = RunFilter(dir.file("kunden.txt"), {}, observer);
        ASSERT_TRUE(at.came());
        EXPECT_EQ(undo.status, 5);
        EXPECT_EQ(undo.err, UndoLockedText(c.held));
        EXPECT_EQ(run.outcome, RunOutcome::Written);
        EXPECT_EQ(test::TempDir::read(dir.file("kunden.txt")), kFiltered);
        EXPECT_EQ(test::TempDir::read(dir.file("kunden.txt.BAK")), kList);
    }
}

TEST(UndoAmongProcesses, ARunOrUndoDuringAnUndoIsRefusedAndTheUndoGoesOn)
{
    struct Case
    {
        Moment moment;
        bool exchange; // the file system swaps two names in one step
    };
    for (const Case& c :
         {Case{{"keeping the record", Call::Fsetxattr, 0}, true},
          Case{{"swapping", Call::Exchange, 0}, true},
          Case{{"giving the filtered list a second name", Call::Link, 0}, false},
          Case{{"the backup taking the list's name", Call::Rename, 0}, false},
          Case{{"the second name becoming the backup's", Call::Rename, 1}, false}}) {
        SCOPED_TRACE(c.moment.label);
        test::TempDir dir;
        ASSERT_NO_FATAL_FAILURE(Filter(dir));
        std::vector<Result> others;
        AtMoment at(c.moment, [&] {
            for (const char* option : {"--quiet", "--undo"}) {
                others.push_back(RunCli({{option, "kunden.txt"}, dir.path()}));
            }
        });
        if (!c.exchange) {
            sys::Current().exchange = NoExchange;
        }
        EXPECT_EQ(UndoRun(dir.file("kunden.txt")).result, UndoResult::Done);
        ASSERT_TRUE(at.came());
        ASSERT_EQ(others.size(), 2u);
        EXPECT_EQ(others[0].status, 5);
        EXPECT_EQ(others[0].err, LockedText("kunden.txt"));
        EXPECT_EQ(others[1].status, 5);
        EXPECT_EQ(others[1].err, UndoLockedText("kunden.txt"));
        EXPECT_EQ(test::TempDir::read(dir.file("kunden.txt")), kList);
        EXPECT_EQ(test::TempDir::read(dir.file("kunden.txt.BAK")), kFiltered);
        EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"kunden.txt", "kunden.txt.BAK"}));
    }
}

// Another user's list, in a folder of theirs or a shared one: the undo is
// refused and leaves every name, inode and byte as it was.
TEST(UndoAmongProcesses, AnotherUsersUndoIsRefusedWithoutATrace)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to other users";
    }
    struct Case
    {
        const char* label;
        mode_t folder;
        mode_t files;
    };
    for (const Case& c : {Case{"a folder the user may only read", 0755, 0644},
                          Case{"lists the user may not read", 0755, 0600},
                          Case{"a shared folder with the sticky bit", 01777, 0644}}) {
        SCOPED_TRACE(c.label);
        test::TempDir base;
        ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
        const std::string folder = base.file("ordner");
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_TRUE(WriteFile(folder + "/kunden.txt", kList, c.files));
        test::RecordingObserver observer;
        ASSERT_EQ(RunFilter(folder + "/kunden.txt", {}, observer).outcome, RunOutcome::Written);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder), 0);
        const std::vector<EntryState> before = FolderState(folder);

        const Result r = RunCli({{"--undo", "kunden.txt"}, folder, true});
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("Fehler:\n\nDie Datei \"kunden.txt\" konnte nicht aus der "
                                      "Sicherungskopie \"kunden.txt.BAK\" wiederhergestellt"))
            << r.err;
        EXPECT_EQ(FolderState(folder), before);
    }
}

} // namespace
} // namespace lk::faults
