// Taking a run back: the list and its backup swap names, in one step or in
// steps that never leave the list's name empty, after a look at the run's
// record; refusals change nothing.
#include "filter/backup/run_record.hpp"
#include "filter/backup/undo.hpp"
#include "filter/run.hpp"
#include "kobaltsammlung/held_file.hpp"
#include "kobaltsammlung/sys.hpp"
#include "support/recording_observer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace lk {
namespace {

using test::TempDir;

const std::string kList = "Apfel\r\nBirne\r\nAPFEL\r\n";
const std::string kFiltered = "Apfel\r\nBirne\r\n";

// What is under a name: a file's bytes, or what else it is.
std::string Contents(const std::string& p)
{
    struct stat st = {};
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
    struct stat st = {};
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
    // Which files an undo is told the run left: those the run reported (the
    // window), or none (the command line, which reads the run's record).
    enum class Told
    {
        RunFiles,
        Nothing,
    };
    struct Case
    {
        const char* label;
        std::function<void(Filtered&)> arrange;
        Told told;
        UndoResult result;
        bool concernsBackup = false;
    };
    // Held as a run holds its list, for as long as the undo runs.
    static std::optional<HeldFile> holder;
    const auto hold = [](const std::string& p) { holder = std::move(HeldFile::Open(p).file); };
    const Case cases[] = {
        {"no backup", [](Filtered& f) { ::unlink(f.backup.c_str()); }, Told::Nothing,
         UndoResult::NoBackup},
        {"a folder under the backup's name",
         [](Filtered& f) {
             ::unlink(f.backup.c_str());
             ::mkdir(f.backup.c_str(), 0700);
         },
         Told::Nothing, UndoResult::NotRegular},
        {"a link under the backup's name",
         [](Filtered& f) {
             ::rename(f.backup.c_str(), f.dir.file("echt.BAK").c_str());
             ::symlink("echt.BAK", f.backup.c_str());
         },
         Told::Nothing, UndoResult::NotRegular},
        // The list is followed to the file itself, beside which no backup lies.
        {"a link under the list's name",
         [](Filtered& f) {
             ::rename(f.path.c_str(), f.dir.file("echt.txt").c_str());
             ::symlink("echt.txt", f.path.c_str());
         },
         Told::Nothing, UndoResult::NoBackup},
        {"no list", [](Filtered& f) { ::unlink(f.path.c_str()); }, Told::Nothing,
         UndoResult::Failed},
        {"list and backup two names of one file",
         [](Filtered& f) {
             ::unlink(f.backup.c_str());
             ::link(f.path.c_str(), f.backup.c_str());
         },
         Told::Nothing, UndoResult::SameFile},
        {"a run holds the list", [&](Filtered& f) { hold(f.path); }, Told::Nothing,
         UndoResult::Locked},
        {"a run holds the backup", [&](Filtered& f) { hold(f.backup); }, Told::Nothing,
         UndoResult::Locked, true},
        {"the list changed since the run",
         [](Filtered& f) { f.dir.write("kunden.txt", "Apfel\r\nBirne\r\nKiwi\r\n"); },
         Told::RunFiles, UndoResult::Changed},
        {"the list replaced by a file of the same size",
         [](Filtered& f) {
             const std::string other = f.dir.write("neu.txt", "Birne\r\nApfel\r\n");
             ::rename(other.c_str(), f.path.c_str());
         },
         Told::RunFiles, UndoResult::Changed},
        {"the backup changed since the run",
         [](Filtered& f) { f.dir.write("kunden.txt.BAK", "anders\r\n"); }, Told::RunFiles,
         UndoResult::Changed, true},
        {"the list changed since the run, as its record tells",
         [](Filtered& f) { f.dir.write("kunden.txt", "Apfel\r\nBirne\r\nKiwi\r\n"); },
         Told::Nothing, UndoResult::Changed},
        {"the backup changed since the run, as its record tells",
         [](Filtered& f) { f.dir.write("kunden.txt.BAK", "anders\r\n"); }, Told::Nothing,
         UndoResult::Changed, true},
        {"a backup without a record (an older version, another program)",
         [](Filtered& f) { ::removexattr(f.backup.c_str(), kRunRecordAttribute); }, Told::Nothing,
         UndoResult::NoRecord},
        {"a record that is none",
         [](Filtered& f) {
             const std::string cut = "listenkamm-lauf 1\nliste 1";
             ::setxattr(f.backup.c_str(), kRunRecordAttribute, cut.data(), cut.size(), 0);
         },
         Told::Nothing, UndoResult::NoRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Filtered f;
        c.arrange(f);
        const std::string listBefore = Contents(f.path);
        const std::string backupBefore = Contents(f.backup);
        const size_t entries = f.dir.entryCount();
        const UndoReport report = UndoRun(f.path, c.told == Told::RunFiles ? &f.files : nullptr);
        holder.reset();
        EXPECT_EQ(report.result, c.result);
        EXPECT_EQ(report.concernsBackup, c.concernsBackup);
        EXPECT_EQ(Contents(f.path), listBefore);
        EXPECT_EQ(Contents(f.backup), backupBefore);
        EXPECT_EQ(f.dir.entryCount(), entries);
    }
}

// Without a record the user may still have the files swapped; the swap
// leaves a record, so that the next undo needs no such word.
TEST(UndoRun, WithoutARecordSwapsWhenTold)
{
    TempDir dir;
    const std::string path = dir.write("kunden.txt", kFiltered);
    dir.write("kunden.txt.BAK", kList);
    EXPECT_EQ(UndoRun(path).result, UndoResult::NoRecord);
    EXPECT_EQ(UndoRun(path, nullptr, WithoutRecord::Swap).result, UndoResult::Done);
    EXPECT_EQ(TempDir::read(path), kList);
    EXPECT_EQ(UndoRun(path).result, UndoResult::Done);
    EXPECT_EQ(TempDir::read(path), kFiltered);
}

// A list behind a link is swapped where it lives, with the backup the run
// made there; the link stays a link.
TEST(UndoRun, AListBehindALinkIsSwappedWhereItLives)
{
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("daten").c_str(), 0700), 0);
    const std::string real = dir.write("daten/kunden.txt", kList);
    const std::string link = dir.file("kunden.txt");
    ASSERT_EQ(::symlink("daten/kunden.txt", link.c_str()), 0);
    test::RecordingObserver observer;
    ASSERT_EQ(RunFilter(link, {}, observer).outcome, RunOutcome::Written);

    const UndoReport report = UndoRun(link);
    EXPECT_EQ(report.result, UndoResult::Done);
    EXPECT_EQ(report.backup, real + ".BAK");
    EXPECT_EQ(Contents(link), "(Verweis)");
    EXPECT_EQ(TempDir::read(real), kList);
    EXPECT_EQ(TempDir::read(real + ".BAK"), kFiltered);
    EXPECT_FALSE(TempDir::exists(link + ".BAK"));
    EXPECT_EQ(UndoRun(link).result, UndoResult::Done);
    EXPECT_EQ(TempDir::read(real), kFiltered);
}

// A file system without user attributes, or a backup the user may not
// change: the record goes into a private file beside the backup, never
// through a link planted under its name.
TEST(UndoRun, WithoutUserAttributesTheRecordIsAPrivateFileBeside)
{
    sys::ScopedOps ops;
    sys::Current().fsetxattr = [](int, const char*, const void*, size_t, int) {
        errno = EOPNOTSUPP;
        return -1;
    };
    sys::Current().fgetxattr = [](int, const char*, void*, size_t) -> ssize_t {
        errno = EOPNOTSUPP;
        return -1;
    };
    TempDir dir;
    const std::string victim = dir.write("opfer.txt", "bleibt\r\n");
    ASSERT_EQ(::symlink("opfer.txt", dir.file(".kunden.txt.BAK.lauf").c_str()), 0);
    const std::string path = dir.write("kunden.txt", kList);
    test::RecordingObserver observer;
    ASSERT_EQ(RunFilter(path, {}, observer).outcome, RunOutcome::Written);
    const std::string record = RunRecordFileOf(path + ".BAK");
    EXPECT_EQ(record, dir.file(".kunden.txt.BAK.lauf"));
    EXPECT_EQ(TempDir::read(victim), "bleibt\r\n");
    struct stat st = {};
    ASSERT_EQ(::lstat(record.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    EXPECT_EQ(UndoRun(path).result, UndoResult::Done);
    EXPECT_EQ(TempDir::read(path), kList);
    EXPECT_EQ(UndoRun(path).result, UndoResult::Done);
    EXPECT_EQ(TempDir::read(path), kFiltered);
    dir.write("kunden.txt", "geändert\r\ngeändert\r\n");
    EXPECT_EQ(UndoRun(path).result, UndoResult::Changed);

    // A run that may use the attribute again removes the file.
    sys::Current() = sys::RealOps();
    ASSERT_EQ(RunFilter(path, {}, observer).outcome, RunOutcome::Written);
    EXPECT_FALSE(TempDir::exists(record));
    EXPECT_EQ(UndoRun(path).result, UndoResult::Done);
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
