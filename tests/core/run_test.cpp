#include "filter/backup/undo.hpp"
#include "filter/messages.hpp"
#include "filter/run.hpp"
#include "kobaltsammlung/sys.hpp"
#include "parts_run.hpp"
#include "support/recording_observer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace lk {
namespace {

using test::RecordingObserver;
using test::TempDir;

mode_t ModeOf(const std::string& p)
{
    struct stat st = {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

RunReport RunQuietly(const std::string& path, FilterOptions options = {})
{
    RecordingObserver observer;
    return RunFilter(path, options, observer);
}

TEST(FilterFile, AFullRunFiltersBacksUpAndReportsItsNumbers)
{
    TempDir dir;
    const std::string input = "Apfel\r\nBirne\r\n\r\nAPFEL\r\nbirne\r\nKiwi";
    const std::string path = dir.write("kunden.txt", input);
    RecordingObserver observer;
    const RunReport report = RunFilter(path, {}, observer);

    EXPECT_EQ(report.outcome, RunOutcome::Written);
    EXPECT_EQ(report.failedStep, RunStep::None);
    EXPECT_EQ(report.systemError, 0);
    EXPECT_EQ(report.entries, 3);
    EXPECT_EQ(report.duplicates, 2);
    EXPECT_EQ(report.totalLines, 6u);
    EXPECT_EQ(report.linesDone, 6u);
    EXPECT_EQ(TempDir::read(path), "Apfel\r\nBirne\r\nKiwi\r\n");
    EXPECT_EQ(TempDir::read(path + ".BAK"), input);
    EXPECT_EQ(dir.entryCount(), 2u);

    EXPECT_EQ(observer.walkStarts, std::vector<uint64_t>{6});
    ASSERT_EQ(observer.progress.size(), 1u); // line 0 only: the list has 6 lines
    EXPECT_EQ(observer.progress[0].linesDone, 0u);
    EXPECT_EQ(observer.progress[0].totalLines, 6u);
    EXPECT_EQ(observer.progress[0].entries, 0);
    EXPECT_EQ(observer.progress[0].duplicates, 0);
}

TEST(FilterFile, CountsLfsAloneInACrLfListAndTheFirstLineWithOne)
{
    struct Case
    {
        const char* name;
        std::string input;
        uint64_t loneLfs;
        uint64_t firstLine;
        int32_t entries;
        bool removes; // a line goes: the list is written, else left as it is
    };
    const Case cases[] = {
        {"CR LF throughout", "a\r\nb\r\na\r\n", 0, 0, 2, true},
        {"LF throughout", "a\nb\na\n", 0, 0, 2, true},
        {"rows appended with LF stay one line", "k;1\r\nk2;2\r\nk3;3\nk4\nk5;5\r\n", 2, 3, 3,
         false},
        {"an LF first of all", "\na\r\nb\r\n", 1, 1, 2, false},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFx\r\ny\nz\r\n", 1, 2, 2, false},
        {"UTF-16", std::string("\xFF\xFEx\0\r\0\n\0y\0\n\0z\0", 14), 1, 2, 2, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const RunOutcome done = c.removes ? RunOutcome::Written : RunOutcome::Unchanged;
        const std::string path = dir.write("liste.txt", c.input);
        const RunReport report = RunQuietly(path, {true, true, ';'});
        EXPECT_EQ(report.outcome,
                  c.input.find(';') == std::string::npos ? RunOutcome::SeparatorMissing : done)
            << c.name;
        EXPECT_EQ(report.loneLfs, c.loneLfs) << c.name;
        EXPECT_EQ(report.firstLoneLfLine, c.firstLine) << c.name;
        const RunReport whole = RunQuietly(dir.write("ganz.txt", c.input), {true, false, ';'});
        EXPECT_EQ(whole.outcome, done) << c.name;
        EXPECT_EQ(whole.entries, c.entries) << c.name;
        EXPECT_EQ(whole.loneLfs, c.loneLfs) << c.name;
        EXPECT_EQ(LoneLfNote(whole).has_value(), c.loneLfs > 0) << c.name;
    }
}

TEST(FilterFile, ProgressComesEvery32LinesWithTheCountsOfTheLinesBefore)
{
    TempDir dir;
    std::string input;
    for (int i = 0; i < 100; ++i) {
        input += "k" + std::to_string(i % 40) + "\n";
    }
    RecordingObserver observer;
    const RunReport report = RunFilter(dir.write("liste.txt", input), {}, observer);
    ASSERT_EQ(report.outcome, RunOutcome::Written);
    ASSERT_EQ(observer.progress.size(), 4u);
    // The final line end is followed by one more, empty line: 101 in all.
    const int expected[4][3] = {{0, 0, 0}, {32, 32, 0}, {64, 40, 24}, {96, 40, 56}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(observer.progress[i].linesDone, uint64_t(expected[i][0])) << i;
        EXPECT_EQ(observer.progress[i].entries, expected[i][1]) << i;
        EXPECT_EQ(observer.progress[i].duplicates, expected[i][2]) << i;
        EXPECT_EQ(observer.progress[i].totalLines, 101u);
    }
}

TEST(FilterFile, WhatIsNotARegularFileIsMissingAndNothingHappens)
{
    TempDir dir;
    const std::string hidden = dir.write(".versteckt", "a\r\na");
    for (const std::string& p : {dir.file("fehlt.txt"), hidden, dir.path()}) {
        RecordingObserver observer;
        const RunReport report = RunFilter(p, {}, observer);
        EXPECT_EQ(report.outcome, RunOutcome::FileMissing) << p;
        EXPECT_TRUE(observer.walkStarts.empty());
        EXPECT_EQ(observer.preparing, 0);
    }
    EXPECT_EQ(TempDir::read(hidden), "a\r\na");
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(FilterFile, AMissingSeparatorStopsBeforeAnythingIsWritten)
{
    TempDir dir;
    std::string input;
    for (int i = 0; i < 40; ++i) {
        input += "k" + std::to_string(i % 7) + ";x\r\n";
    }
    input += "k2\r\nk1;y\r\n";
    const std::string path = dir.write("tabelle.csv", input);
    FilterOptions options;
    options.multiColumn = true;
    options.separatorCode = ';';
    RecordingObserver observer;
    const RunReport report = RunFilter(path, options, observer);
    EXPECT_EQ(report.outcome, RunOutcome::SeparatorMissing);
    EXPECT_EQ(report.failedStep, RunStep::Filter);
    EXPECT_EQ(report.options.separatorCode, ';');
    EXPECT_EQ(report.linesDone, 40u);
    EXPECT_EQ(report.lineStart, "k2"); // line 41, as the message names it
    EXPECT_EQ(TempDir::read(path), input);
    EXPECT_EQ(dir.entryCount(), 1u);
    // The last numbers shown are those of line 32.
    EXPECT_EQ(observer.progress.back().entries, 7);
    EXPECT_EQ(observer.progress.back().duplicates, 25);
}

TEST(FilterFile, StoppingDuringTheWalkTouchesNothing)
{
    TempDir dir;
    std::string input;
    for (int i = 0; i < 100; ++i) {
        input += "x\r\n";
    }
    const std::string path = dir.write("liste.txt", input);
    RecordingObserver observer;
    observer.answer = [](int call) { return call != 2; };
    const RunReport report = RunFilter(path, {}, observer);
    EXPECT_EQ(report.outcome, RunOutcome::Stopped);
    EXPECT_EQ(report.linesDone, 32u); // no line after the stop was walked
    EXPECT_FALSE(ReportMessage(report, path).has_value());
    EXPECT_EQ(TempDir::read(path), input);
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(FilterFile, TheObserverIsAskedWhileALargeListIsReadAndExamined)
{
    TempDir dir;
    std::string input;
    while (input.size() < (size_t{40} << 20)) {
        input += "eine Zeile, die sich oft wiederholt\r\n";
    }
    const std::string path = dir.write("gross.txt", input);
    {
        RecordingObserver observer;
        ASSERT_EQ(RunFilter(path, {}, observer).outcome, RunOutcome::Written);
        EXPECT_GE(observer.preparingBeforeProgress, 8)
            << "reading, scanning, the UTF-8 check and the tables let events run";
    }
    // Stopping during any of them stops at once and touches nothing.
    for (int stopAt : {1, 5, 9}) {
        const std::string again = dir.write("gross.txt", input);
        ::unlink((again + ".BAK").c_str());
        RecordingObserver observer;
        int calls = 0;
        observer.answer = [&](int call) {
            calls = call;
            return call != stopAt;
        };
        EXPECT_EQ(RunFilter(again, {}, observer).outcome, RunOutcome::Stopped) << stopAt;
        EXPECT_EQ(calls, stopAt);
        EXPECT_FALSE(TempDir::exists(again + ".BAK"));
        EXPECT_EQ(TempDir::read(again).size(), input.size());
        EXPECT_EQ(dir.entryCount(), 1u);
    }
}

TEST(FilterFile, EmptyResultsGiveAnEmptyFile)
{
    TempDir dir;
    for (const std::string& input : std::vector<std::string>{"\r\n", "\r\n\r\n"}) {
        const std::string path = dir.write("leer.txt", input);
        ::unlink((path + ".BAK").c_str());
        const RunReport report = RunQuietly(path);
        EXPECT_EQ(report.outcome, RunOutcome::Written);
        EXPECT_EQ(report.entries, 0);
        EXPECT_EQ(report.duplicates, 0);
        EXPECT_EQ(report.totalLines, input.size() / 2 + 1);
        EXPECT_EQ(TempDir::read(path), "");
        EXPECT_EQ(TempDir::read(path + ".BAK"), input);
    }
}

// A second run that finds nothing to remove leaves the list, the backup of
// the first run and its record as they are, in memory and in parts: the
// backup is still the original, and an undo still brings it back.
TEST(FilterFile, ARunThatRemovesNothingChangesNothing)
{
    struct Case
    {
        const char* name;
        std::string original; // what the first run filters; "" for no first run
        std::string list;     // what the second run finds
        FilterOptions options;
    };
    FilterOptions header;
    header.header = true;
    const std::vector<Case> cases = {
        {"after a run", "a\nb\na\n", "a\nb\n", {}},
        {"without a last line end", "", "a\r\nb", {}},
        {"an empty list", "", "", {}},
        {"a header alone", "", "Name\n", header},
        {"UTF-16", "", test::AsUtf16("a\r\nb\r\n", true), {}},
    };
    for (const uint64_t memoryLimit : {uint64_t{0}, uint64_t{1}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (memoryLimit != 0 ? ", in parts" : ""));
            TempDir dir;
            std::string path = dir.write("liste.txt", c.original.empty() ? c.list : c.original);
            if (!c.original.empty()) {
                ASSERT_EQ(RunQuietly(path, c.options).outcome, RunOutcome::Written);
                ASSERT_EQ(TempDir::read(path), c.list);
            }
            struct stat before = {};
            ASSERT_EQ(::stat(path.c_str(), &before), 0);
            const size_t entries = dir.entryCount();
            RecordingObserver observer;
            const RunReport report =
                RunFilter(path, c.options, observer, {.memoryLimit = memoryLimit});
            EXPECT_EQ(report.outcome, RunOutcome::Unchanged);
            EXPECT_EQ(TempDir::read(path), c.list);
            struct stat after = {};
            ASSERT_EQ(::stat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
            EXPECT_EQ(dir.entryCount(), entries) << "no new file, none left behind";
            const std::optional<Message> message = ReportMessage(report, path);
            ASSERT_TRUE(message);
            EXPECT_NE(message->text.find("nichts zu entfernen"), std::string::npos);
            if (!c.original.empty()) {
                EXPECT_EQ(TempDir::read(path + ".BAK"), c.original);
                EXPECT_EQ(UndoRun(path).result, UndoResult::Done);
                EXPECT_EQ(TempDir::read(path), c.original);
            } else {
                EXPECT_FALSE(TempDir::exists(path + ".BAK"));
            }
        }
    }
}

TEST(FilterFile, KeepsThePermissionsOfTheList)
{
    TempDir dir;
    const std::string privat = dir.write("privat.txt", "a\na\n");
    ::chmod(privat.c_str(), 0600);
    const std::string readOnly = dir.write("schreibgeschuetzt.txt", "a\na\n");
    ::chmod(readOnly.c_str(), 0444);
    ASSERT_EQ(RunQuietly(privat).outcome, RunOutcome::Written);
    ASSERT_EQ(RunQuietly(readOnly).outcome, RunOutcome::Written);
    EXPECT_EQ(ModeOf(privat), 0600u);
    // The list's inode is never changed, and the new list is as read-only.
    EXPECT_EQ(ModeOf(readOnly), 0444u);
    EXPECT_EQ(ModeOf(readOnly + ".BAK"), 0444u);
    EXPECT_EQ(TempDir::read(readOnly), "a\n");
}

// A failing system call, what the run reports, and what stays on disk.
struct FailureCase
{
    const char* name;
    std::function<void(sys::Ops&)> fault;
    RunOutcome outcome;
    RunStep step;
    int error;
};

TEST(FilterFile, FailuresOfTheSystemAreReportedWithTheirStepAndReason)
{
    const std::vector<FailureCase> cases = {
        {"list unreadable",
         [](sys::Ops& os) {
             os.open = [](const char* p, int flags, mode_t mode) {
                 if ((flags & O_ACCMODE) == O_RDONLY && std::string(p).ends_with("liste.txt")) {
                     errno = EACCES;
                     return -1;
                 }
                 return sys::RealOps().open(p, flags, mode);
             };
         },
         RunOutcome::ReadFailed, RunStep::Read, EACCES},
        {"backup refused",
         [](sys::Ops& os) {
             os.link = [](const char*, const char*) {
                 errno = EACCES;
                 return -1;
             };
         },
         RunOutcome::BackupFailed, RunStep::Backup, EACCES},
        {"disk full",
         [](sys::Ops& os) {
             os.writev = [](int, const iovec*, int) -> ssize_t {
                 errno = ENOSPC;
                 return -1;
             };
         },
         RunOutcome::WriteFailed, RunStep::Write, ENOSPC},
        // Found out before anything is read: creating the new file is the test.
        {"folder takes no new file",
         [](sys::Ops& os) {
             os.open = [](const char* p, int flags, mode_t mode) {
                 if ((flags & O_CREAT) != 0) {
                     errno = EROFS;
                     return -1;
                 }
                 return sys::RealOps().open(p, flags, mode);
             };
         },
         RunOutcome::FolderRefused, RunStep::Read, EROFS},
        {"list held by another run",
         [](sys::Ops& os) {
             os.flock = [](int, int) {
                 errno = EWOULDBLOCK;
                 return -1;
             };
         },
         RunOutcome::Locked, RunStep::Read, EWOULDBLOCK},
    };
    for (const FailureCase& c : cases) {
        TempDir dir;
        const std::string path = dir.write("liste.txt", "a\r\na\r\n");
        RunReport report;
        {
            sys::ScopedOps restore;
            c.fault(sys::Current());
            report = RunQuietly(path);
        }
        EXPECT_EQ(report.outcome, c.outcome) << c.name;
        EXPECT_EQ(report.failedStep, c.step) << c.name;
        EXPECT_EQ(report.systemError, c.error) << c.name;
        // Whatever failed, nothing changed.
        EXPECT_EQ(TempDir::read(path), "a\r\na\r\n") << c.name;
        EXPECT_EQ(dir.entryCount(), 1u) << c.name;
    }
}

} // namespace
} // namespace lk
