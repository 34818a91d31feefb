// Other users and other programs around a run of listenkamm-cli: a user who
// watches the folder, a user who looks for the list while its name changes,
// the owner and group of a list filtered by root or by a group member, and a
// run ended by a signal.
#include "process.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <thread>

#ifndef LISTENKAMM_LISTGEN_PATH
#error "LISTENKAMM_LISTGEN_PATH must name the built listgen"
#endif

namespace lk::faults {
namespace {

const std::string kTempMark = ".listenkamm-";

// Whether a file whose name holds mark appeared in the watched folder before
// the child ended.
bool AwaitCreation(int watch, const Child& child, const std::string& mark)
{
    return AwaitName(watch, child, [&](std::string_view name) {
        return name.find(mark) != std::string_view::npos;
    });
}

// Another user who watches a shared folder and opens every temporary file the
// moment it appears: a private list must never be readable to them, not even
// for the moment between creating the file and narrowing its permissions.
TEST(Interference, AWatcherOfTheFolderNeverReadsAPrivateList)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to watch as another user";
    }
    test::TempDir base;
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    const std::string folder = base.file("gemeinsam");
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string list = folder + "/liste.txt";
    GenerateList(list, 2);
    ASSERT_EQ(::chmod(list.c_str(), 0600), 0);
    const std::string original = ReadFile(list);

    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(126);
        }
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(watch, folder.c_str(), IN_CREATE);
        ::write(pipe[1], "r", 1); // ready
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0 && std::string(e->name).find(kTempMark) != std::string::npos &&
                    ::open((folder + "/" + e->name).c_str(), O_RDONLY) >= 0) {
                    ::write(pipe[1], "L", 1); // leaked
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }
    ::close(pipe[1]);
    char ready = 0;
    ASSERT_EQ(::read(pipe[0], &ready, 1), 1);
    for (int run = 0; run < 8; ++run) {
        ASSERT_TRUE(WriteFile(list, original, 0600));
        ::unlink((list + ".BAK").c_str());
        const Result result = RunCli(Launch{{"liste.txt"}, folder, false});
        ASSERT_EQ(result.status, 0) << result.err;
    }
    ::kill(watcher, SIGKILL);
    ::waitpid(watcher, nullptr, 0);
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    std::string reports;
    char c = 0;
    while (::read(pipe[0], &c, 1) == 1) {
        reports += c;
    }
    ::close(pipe[0]);
    EXPECT_EQ(reports, "") << "the other user opened a temporary file";
}

// The list's owner and group stay: root filtering a user's private list does
// not lock the user out, and a group member keeps the list in its group.
TEST(Interference, TheListKeepsItsOwnerAndGroup)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to other users";
    }
    constexpr gid_t kTeam = 4242;
    struct Case
    {
        const char* label;
        bool asNobody;
        uid_t owner;
        gid_t group;
        mode_t mode;
    };
    for (const Case& c :
         {Case{"root filters a user's private list", false, kNobody, kNogroup, 0600},
          Case{"a member filters the team's list", true, kNobody, kTeam, 0660}}) {
        SCOPED_TRACE(c.label);
        test::TempDir base;
        ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
        const std::string folder = base.file("ordner");
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNogroup), 0);
        const std::string list = folder + "/liste.txt";
        ASSERT_TRUE(WriteFile(list, "Apfel\r\nAPFEL\r\n", c.mode));
        ASSERT_EQ(::chown(list.c_str(), c.owner, c.group), 0);

        Launch launch{{"liste.txt"}, folder, c.asNobody};
        launch.groups = {kTeam};
        const Result result = RunCli(launch);
        ASSERT_EQ(result.status, 0) << result.err;
        struct stat st = {};
        ASSERT_EQ(::stat(list.c_str(), &st), 0);
        EXPECT_EQ(ReadFile(list), "Apfel\r\n");
        EXPECT_EQ(st.st_uid, c.owner);
        EXPECT_EQ(st.st_gid, c.group);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

bool ProtectedHardlinks()
{
    std::ifstream in("/proc/sys/fs/protected_hardlinks");
    int value = 0;
    in >> value;
    return value != 0;
}

// Where no hard link can be made (here: another user's list, which the user
// may not write, under protected_hardlinks), someone who looks for the list
// while it is replaced always finds a file under its name.
TEST(Interference, TheListsNameNeverLeadsNowhere)
{
    if (::geteuid() != 0 || !ProtectedHardlinks()) {
        GTEST_SKIP() << "needs root and protected_hardlinks to refuse the hard link";
    }
    test::TempDir base;
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    const std::string folder = base.file("ordner");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNogroup), 0);
    const std::string list = folder + "/liste.txt";
    GenerateList(list, 24);
    ASSERT_EQ(::chmod(list.c_str(), 0644), 0);
    const std::string original = ReadFile(list);

    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(WriteFile(list, original, 0644));
        ::unlink((list + ".BAK").c_str());
        std::atomic<bool> done{false};
        std::atomic<int> misses{0};
        std::thread looker([&] {
            struct stat st = {};
            while (!done) {
                if (::lstat(list.c_str(), &st) != 0) {
                    ++misses;
                }
            }
        });
        const Result result = RunCli(Launch{{"liste.txt"}, folder, true});
        done = true;
        looker.join();
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(misses.load(), 0);
        EXPECT_TRUE(ReadFile(list + ".BAK") == original);
        // Beside them at most the run's record for an undo, where the backup
        // (the other user's list, in the first round) takes no attribute of the user's.
        std::vector<std::string> names = Entries(folder);
        std::erase(names, ".liste.txt.BAK.lauf");
        EXPECT_EQ(names, (std::vector<std::string>{"liste.txt", "liste.txt.BAK"}));
    }
}

// Ctrl+C, a logout or kill during the run: the temporary file goes with the
// process, which ends by the signal; the list is untouched.
TEST(Interference, ASignalLeavesNoTemporaryFile)
{
    test::TempDir dir;
    const std::string list = dir.file("liste.txt");
    GenerateList(list, 40);
    const Digest original = HashFile(list);
    for (const int signal : {SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(signal);
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE);
        Child child(Launch{{"liste.txt"}, dir.path(), false});
        const bool created = AwaitCreation(watch, child, kTempMark);
        ::kill(child.pid(), signal);
        const Result result = child.Wait();
        ::close(watch);
        ASSERT_TRUE(created) << "the run ended before its temporary file was seen";
        EXPECT_EQ(result.status, 1000 + signal) << result.err;
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"liste.txt"});
        EXPECT_TRUE(HashFile(list) == original);
    }
}

// Two runs on one list at once (two windows, a window and a script): the
// second is refused at once and writes nothing; the first goes on.
TEST(Interference, ASecondRunOnTheSameListIsRefused)
{
    test::TempDir dir;
    const std::string list = dir.file("liste.txt");
    GenerateList(list, 60);
    ASSERT_EQ(::symlink("liste.txt", dir.file("verweis.txt").c_str()), 0);
    const Digest original = HashFile(list);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE);
    Child first(Launch{{"liste.txt"}, dir.path(), false});
    ASSERT_TRUE(AwaitCreation(watch, first, kTempMark)); // the first holds the list by now
    ::close(watch);
    for (const char* name : {"liste.txt", "verweis.txt"}) {
        const Result second = RunCli(Launch{{name}, dir.path(), false});
        EXPECT_EQ(second.status, 5);
        EXPECT_EQ(second.err, "Fehler:\n\nDie Datei \"" + std::string(name) +
                                  "\" wird gerade von einem anderen Filterlauf bearbeitet.\n\nEs "
                                  "wurde nichts verändert.\n");
    }
    const bool overlapped = !first.Ended();
    const Result result = first.Wait();
    ASSERT_TRUE(overlapped) << "the first run ended before the second was refused";
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(HashFile(list + ".BAK") == original);
    EXPECT_EQ(Entries(dir.path()),
              (std::vector<std::string>{"liste.txt", "liste.txt.BAK", "verweis.txt"}));
}

// A list cut short by another program while it is read: no SIGBUS, a clear
// message, nothing written, no temporary file.
TEST(Interference, AListCutShortDuringTheRunStopsItCleanly)
{
    test::TempDir dir;
    const std::string list = dir.file("liste.txt");
    GenerateList(list, 60);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE);
    Child child(Launch{{"liste.txt"}, dir.path(), false});
    ASSERT_TRUE(AwaitCreation(watch, child, kTempMark));
    ASSERT_EQ(::truncate(list.c_str(), 4096), 0);
    const Result result = child.Wait();
    ::close(watch);
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.err, "Fehler:\n\nDie Datei \"liste.txt\" wurde während des Filterns von "
                          "einem anderen Programm geändert.\n\nEs wurde nichts verändert.\n");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"liste.txt"});
    struct stat st = {};
    ASSERT_EQ(::stat(list.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4096);
}

} // namespace
} // namespace lk::faults
