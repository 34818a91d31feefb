// Taking a run back: the list and its backup swap names, in one step or in
// steps that never leave the list's name empty; refusals change nothing.
#include "filter/run.hpp"
#include "filter/undo.hpp"
#include "kobaltsammlung/sys.hpp"
#include "support/recording_observer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace lk {
namespace {

using test::TempDir;

const std::string kList = "Apfel\r\nBirne\r\nAPFEL\r\n";
const std::string kFiltered = "Apfel\r\nBirne\r\n";

// What is under a name: a file's bytes, or what else it is.
std::string Contents(const std::string& p)
{
    struct stat st
    {
    };
    if (::lstat(p.c_str(), &st) != 0) {
        return "(nichts)";
    }
    if (S_ISDIR(st.st_mode)) {
        return "(Ordner)";
    }
    if (S_ISLNK(st.st_mode)) {
        return "(Verweis)";
    }
    return TempDir::read(p);
}

mode_t ModeOf(const std::string& p)
{
    struct stat st
    {
    };
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// A filtered list and its backup, as a run leaves them.
struct Filtered
{
    TempDir dir;
    std::string path = dir.write("kunden.txt", kList);
    std::string backup = path + ".BAK";
    RunFiles files;

    Filtered()
    {
        ::chmod(path.c_str(), 0640);
        test::RecordingObserver observer;
        const RunReport report = RunFilter(path, {}, observer);
        EXPECT_EQ(report.outcome, RunOutcome::Written);
        files = {report.listAfter, report.backupAfter};
    }
};

// The exchange refused as by a file system that cannot swap.
int NoExchange(const char*, const char*)
{
    errno = EINVAL;
    return -1;
}

TEST(UndoRun, SwapsListAndBackupAndSwapsBackAgain)
{
    for (const bool inSteps : {false, true}) {
        SCOPED_TRACE(inSteps ? "in steps" : "in one step");
        sys::ScopedOps ops;
        if (inSteps) {
            sys::Current().exchange = NoExchange;
        }
        Filtered f;
        const mode_t filteredMode = ModeOf(f.path);
        const mode_t backupMode = ModeOf(f.backup);
        EXPECT_EQ(UndoRun(f.path, &f.files).result, UndoResult::Done);
        EXPECT_EQ(TempDir::read(f.path), kList);
        EXPECT_EQ(TempDir::read(f.backup), kFiltered);
        EXPECT_EQ(ModeOf(f.path), backupMode) << "each file keeps its permissions";
        EXPECT_EQ(ModeOf(f.backup), filteredMode);
        EXPECT_EQ(f.dir.entryCount(), 2u);

        // Redo: the same once more, with the files as they are now.
        EXPECT_EQ(UndoRun(f.path).result, UndoResult::Done);
        EXPECT_EQ(TempDir::read(f.path), kFiltered);
        EXPECT_EQ(TempDir::read(f.backup), kList);
        EXPECT_EQ(f.dir.entryCount(), 2u);
    }
}

TEST(UndoRun, RefusesAndChangesNothing)
{
    struct Case
    {
        const char* label;
        std::function<void(Filtered&)> arrange;
        bool withRunFiles;
        UndoResult result;
    };
    const Case cases[] = {
        {"no backup", [](Filtered& f) { ::unlink(f.backup.c_str()); }, false, UndoResult::NoBackup},
        {"a folder under the backup's name",
         [](Filtered& f) {
             ::unlink(f.backup.c_str());
             ::mkdir(f.backup.c_str(), 0700);
         },
         false, UndoResult::NotRegular},
        {"a link under the list's name",
         [](Filtered& f) {
             ::rename(f.path.c_str(), f.dir.file("echt.txt").c_str());
             ::symlink("echt.txt", f.path.c_str());
         },
         false, UndoResult::NotRegular},
        {"no list", [](Filtered& f) { ::unlink(f.path.c_str()); }, false, UndoResult::Failed},
        {"the list changed since the run",
         [](Filtered& f) { f.dir.write("kunden.txt", "Apfel\r\nBirne\r\nKiwi\r\n"); }, true,
         UndoResult::Changed},
        {"the list replaced by a file of the same size",
         [](Filtered& f) {
             const std::string other = f.dir.write("neu.txt", "Birne\r\nApfel\r\n");
             ::rename(other.c_str(), f.path.c_str());
         },
         true, UndoResult::Changed},
        {"the backup changed since the run",
         [](Filtered& f) { f.dir.write("kunden.txt.BAK", "anders\r\n"); }, true,
         UndoResult::Changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Filtered f;
        c.arrange(f);
        const std::string listBefore = Contents(f.path);
        const std::string backupBefore = Contents(f.backup);
        const size_t entries = f.dir.entryCount();
        EXPECT_EQ(UndoRun(f.path, c.withRunFiles ? &f.files : nullptr).result, c.result);
        EXPECT_EQ(Contents(f.path), listBefore);
        EXPECT_EQ(Contents(f.backup), backupBefore);
        EXPECT_EQ(f.dir.entryCount(), entries);
    }
}

TEST(UndoRun, InStepsAFailureAtAnyStepLeavesBothFilesWhereTheyWere)
{
    // Without an exchange: a second name for the filtered list, the backup
    // renamed over the list, the second name renamed to the backup's.
    struct Case
    {
        const char* label;
        int failingLink;   // 1-based call of link that fails; 0: none
        int failingRename; // 1-based call of rename that fails; 0: none
    };
    const Case cases[] = {
        {"no second name to be had", 1, 0},
        {"the backup cannot take the list's name", 0, 1},
        {"the second name cannot become the backup's", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Filtered f;
        sys::ScopedOps ops;
        static int links = 0;
        static int renames = 0;
        static Case current;
        links = renames = 0;
        current = c;
        sys::Current().exchange = NoExchange;
        sys::Current().link = [](const char* from, const char* to) {
            if (++links == current.failingLink) {
                errno = EPERM;
                return -1;
            }
            return ::link(from, to);
        };
        sys::Current().rename = [](const char* from, const char* to) {
            if (++renames == current.failingRename) {
                errno = EACCES;
                return -1;
            }
            return ::rename(from, to);
        };
        const UndoReport report = UndoRun(f.path, &f.files);
        EXPECT_EQ(report.result, UndoResult::Failed);
        EXPECT_NE(report.error, 0);
        EXPECT_EQ(TempDir::read(f.path), kFiltered);
        EXPECT_EQ(TempDir::read(f.backup), kList);
        EXPECT_EQ(f.dir.entryCount(), 2u) << "no second name left behind";
    }
}

} // namespace
} // namespace lk
