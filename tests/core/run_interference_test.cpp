// A run and the world around it: another run on the same list, another
// program that changes the list while it is filtered, a folder that takes no
// new file, a list behind a symbolic link.
#include "filter/run.hpp"
#include "kobaltsammlung/sys.hpp"
#include "support/recording_observer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lk {
namespace {

using test::RecordingObserver;
using test::TempDir;

std::string Lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "Kunde " + std::to_string(i % (count / 2)) + ";Musterstraße 1;Köln\r\n";
    }
    return text;
}

// The lock is the list's own, so every program that filters it sees it:
// here another run's lock is taken by the test.
TEST(RunAndOthers, AListHeldByAnotherRunIsRefusedAtOnce)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", "a\r\na\r\n");
    ASSERT_EQ(::symlink(path.c_str(), dir.file("verweis.txt").c_str()), 0);
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    for (const std::string& name : {path, dir.file("verweis.txt")}) {
        RecordingObserver observer;
        const RunReport report = RunFilter(name, {}, observer);
        EXPECT_EQ(report.outcome, RunOutcome::Locked) << name;
        EXPECT_EQ(observer.preparing, 0);
    }
    ::close(other);
    EXPECT_EQ(TempDir::read(path), "a\r\na\r\n");
    EXPECT_EQ(dir.entryCount(), 2u);

    // And a run holds the lock from its start to its end.
    RecordingObserver observer;
    bool heldDuringTheRun = false;
    observer.answer = [&](int) {
        const int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        heldDuringTheRun = ::flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(probe);
        return true;
    };
    EXPECT_EQ(RunFilter(path, {}, observer).outcome, RunOutcome::Written);
    EXPECT_TRUE(heldDuringTheRun);
}

// Another program changes the list while it is walked: an editor saves it by
// rename, a program appends lines, or cuts it short (which would raise
// SIGBUS on the mapped list). The list is theirs: nothing is written, no
// temporary file stays, an older backup stays.
TEST(RunAndOthers, AListChangedDuringTheRunIsLeftToTheOtherProgram)
{
    struct Case
    {
        const char* label;
        void (*change)(const std::string& path, const TempDir& dir);
    };
    const Case cases[] = {
        {"saved by rename",
         [](const std::string& path, const TempDir& dir) {
             ::rename(dir.write("neu.tmp", "vom Editor\r\n").c_str(), path.c_str());
         }},
        {"lines appended",
         [](const std::string& path, const TempDir&) {
             FILE* f = std::fopen(path.c_str(), "ab");
             std::fputs("angehängt\r\n", f);
             std::fclose(f);
         }},
        {"cut short", [](const std::string& path, const TempDir&) { ::truncate(path.c_str(), 0); }},
    };
    const std::string input = Lines(200000); // about 8 MB
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = dir.write("liste.txt", input);
        dir.write("liste.txt.BAK", "ältere Sicherung");
        RecordingObserver observer;
        std::string left;
        observer.answer = [&](int) {
            if (!observer.progress.empty() && left.empty()) {
                c.change(path, dir);
                left = TempDir::read(path) + "#";
            }
            return true;
        };
        const RunReport report = RunFilter(path, {}, observer);
        EXPECT_EQ(report.outcome, RunOutcome::Changed);
        EXPECT_EQ(TempDir::read(path) + "#", left);
        EXPECT_EQ(TempDir::read(path + ".BAK"), "ältere Sicherung");
        EXPECT_EQ(dir.entryCount(), 2u);
    }
}

TEST(RunAndOthers, AFolderThatTakesNoNewFileStopsTheRunBeforeItReads)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", "a\r\na\r\n");
    RecordingObserver observer;
    RunReport report;
    {
        sys::ScopedOps restore;
        sys::Current().open = [](const char* p, int flags, mode_t mode) {
            if ((flags & O_CREAT) != 0) {
                errno = ENOSPC;
                return -1;
            }
            return sys::RealOps().open(p, flags, mode);
        };
        report = RunFilter(path, {}, observer);
    }
    EXPECT_EQ(report.outcome, RunOutcome::FolderRefused);
    EXPECT_EQ(report.systemError, ENOSPC);
    EXPECT_EQ(report.folder, dir.path());
    EXPECT_EQ(observer.preparing, 0);
    EXPECT_TRUE(observer.walkStarts.empty());
    EXPECT_EQ(dir.entryCount(), 1u);
}

TEST(RunAndOthers, AListBehindALinkIsFilteredWhereItLives)
{
    TempDir dir;
    TempDir shared;
    const std::string real = shared.write("liste.txt", "a\r\na\r\n");
    ASSERT_EQ(::symlink(real.c_str(), dir.file("verweis.txt").c_str()), 0);
    const RunReport report = [&] {
        RecordingObserver observer;
        return RunFilter(dir.file("verweis.txt"), {}, observer);
    }();
    EXPECT_EQ(report.outcome, RunOutcome::Written);
    EXPECT_EQ(report.filePath, real);
    EXPECT_EQ(TempDir::read(real), "a\r\n");
    EXPECT_EQ(TempDir::read(real + ".BAK"), "a\r\na\r\n");
    EXPECT_EQ(dir.entryCount(), 1u);
}

} // namespace
} // namespace lk
