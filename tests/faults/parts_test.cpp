// A list filtered in parts (forced with --memory): killed in each of its
// passes it stays as it was, and the next run removes the folder the killed
// one left; a disk without the room for the parts is found out before
// anything is written.
#include "process.hpp"

#include "kobaltsammlung/resources.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <random>
#include <sys/stat.h>

#ifndef LISTENKAMM_LISTGEN_PATH
#error "LISTENKAMM_LISTGEN_PATH must name the built listgen"
#endif

namespace lk::faults {
namespace {

const std::string kList = "liste.txt";
const std::string kFolderPrefix = ".liste.txt.listenkamm-parts-";

// What a stopped run in parts has open in its folder: how many unnamed
// files, and their bytes together.
struct Snapshot
{
    bool folder = false; // the folder exists
    int files = 0;
    uint64_t bytes = 0;
};

Snapshot Look(pid_t pid, const std::string& folder, const std::string& prefix)
{
    Snapshot s;
    for (const std::string& name : Entries(folder)) {
        s.folder = s.folder || name.starts_with(prefix);
    }
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        struct stat st = {};
        // The folder itself is open too; its files have no names.
        if (target.starts_with(folder + "/" + prefix) && target.ends_with(" (deleted)") &&
            ::stat(entry.path().c_str(), &st) == 0) {
            ++s.files;
            s.bytes += static_cast<uint64_t>(st.st_size);
        }
    }
    return s;
}

// Lets the run go on in small steps, stopped between them, until it is in
// the pass wanted; then kills it. The passes, as the folder shows them:
// 1. the folder is there, no part file yet; 2. all part files are open and
// growing; 3. one more: each part's file of duplicates is made while it is
// decided, and the part's file closed after it; 4. only the parts' files of
// duplicates are open, read. False when the run ended first. The folder is
// the one the parts' folder lies in, its name starts with prefix.
// (SIGKILL ends a stopped process at once; another signal is handled once
// it goes on.)
bool KillInPass(Child& child, const std::string& folder, int pass, int parts, int signal = SIGKILL,
                const std::string& prefix = kFolderPrefix)
{
    bool partsSeen = false;
    bool decidingSeen = false;
    Snapshot last;
    while (!child.Ended()) {
        ::usleep(500);
        ::kill(child.pid(), SIGSTOP);
        int status = 0;
        ::waitpid(child.pid(), &status, WUNTRACED);
        if (!WIFSTOPPED(status)) {
            return false;
        }
        const Snapshot now = Look(child.pid(), folder, prefix);
        partsSeen = partsSeen || now.files > 0;
        decidingSeen = decidingSeen || now.files == parts + 1;
        const int seen = !now.folder                          ? 0
                         : now.files == 0                     ? (partsSeen ? 0 : 1)
                         : now.files == parts + 1             ? 3
                         : now.files == parts && decidingSeen ? 4
                         : now.files == parts && now.bytes > last.bytes && last.files == parts ? 2
                                                                                               : 0;
        last = now;
        if (seen == pass) {
            ::kill(child.pid(), signal);
            ::kill(child.pid(), SIGCONT);
            return true;
        }
        ::kill(child.pid(), SIGCONT);
    }
    return false;
}

TEST(RunInParts, KilledInEachPassTheListStaysAndTheNextRunCleansUp)
{
    const ScratchFolder scratch("1g");
    const std::string& folder = scratch.path();
    const std::string list = scratch.file(kList);
    ASSERT_NO_FATAL_FAILURE(GenerateList(list, 100));
    const std::string original = ReadFile(list);
    const Digest originalHash = HashOf(original);

    for (int pass = 1; pass <= 4; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        Child child(Launch{{"--memory", "1M", kList}, folder, false});
        // A limit that small makes the most parts: 128.
        ASSERT_TRUE(KillInPass(child, folder, pass, 128)) << "the run ended first";
        const Result killed = child.Wait();
        EXPECT_EQ(killed.status, 1000 + SIGKILL);
        EXPECT_TRUE(HashFile(list) == originalHash);
        const std::vector<std::string> left = Entries(folder);
        EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](const std::string& name) {
            return name.starts_with(kFolderPrefix);
        }));

        // The next run, in memory or in parts, takes what was left.
        const std::vector<std::string> next =
            pass % 2 == 0 ? std::vector<std::string>{kList}
                          : std::vector<std::string>{"--memory", "1M", kList};
        const Result after = RunCli(Launch{next, folder, false});
        EXPECT_EQ(after.status, 0) << after.err;
        EXPECT_EQ(Entries(folder), (std::vector<std::string>{kList, kList + ".BAK"}));
        EXPECT_TRUE(HashFile(list + ".BAK") == originalHash);
        ASSERT_EQ(::unlink((list + ".BAK").c_str()), 0);
        ASSERT_TRUE(WriteFile(list, original));
    }
}

TEST(RunInParts, EndedBySigtermItLeavesNothing)
{
    test::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(GenerateList(dir.file(kList), 30));
    const Digest originalHash = HashFile(dir.file(kList));
    for (int pass = 1; pass <= 4; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        Child child(Launch{{"--memory", "1M", kList}, dir.path(), false});
        ASSERT_TRUE(KillInPass(child, dir.path(), pass, 128, SIGTERM)) << "the run ended first";
        EXPECT_EQ(child.Wait().status, 1000 + SIGTERM);
        EXPECT_TRUE(HashFile(dir.file(kList)) == originalHash);
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{kList});
    }
}

// Writes a cgroup's control file.
bool Control(const std::string& path, const std::string& value)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written =
        fd >= 0 && ::write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    if (fd >= 0) {
        ::close(fd);
    }
    return written;
}

// A memory cgroup (version 1) of this test's own, with a limit smaller than
// the list; the process that creates it while it lives is started in it.
class MemoryCgroup
{
public:
    explicit MemoryCgroup(uint64_t limit)
    {
        std::ifstream in("/proc/self/cgroup"); // reads as empty by its size
        const std::string own =
            MemoryCgroupFolder(std::string(std::istreambuf_iterator<char>(in), {}));
        if (!own.starts_with("memory")) {
            return;
        }
        home_ = "/sys/fs/cgroup/" + own;
        path_ = "/sys/fs/cgroup/memory/listenkamm-test-" + std::to_string(::getpid());
        if (::mkdir(path_.c_str(), 0755) != 0) {
            path_.clear();
            return;
        }
        ready_ = Control(path_ + "/memory.limit_in_bytes", std::to_string(limit));
    }
    ~MemoryCgroup()
    {
        if (!path_.empty()) {
            ::rmdir(path_.c_str());
        }
    }
    MemoryCgroup(const MemoryCgroup&) = delete;
    MemoryCgroup& operator=(const MemoryCgroup&) = delete;

    bool ready() const { return ready_; }

    // Starts the command line in the cgroup: this process joins it for the
    // moment of the fork.
    std::unique_ptr<Child> Start(const Launch& launch)
    {
        const std::string self = std::to_string(::getpid());
        EXPECT_TRUE(Control(path_ + "/cgroup.procs", self));
        auto child = std::make_unique<Child>(launch);
        EXPECT_TRUE(Control(home_ + "/cgroup.procs", self));
        return child;
    }

private:
    std::string home_;
    std::string path_;
    bool ready_ = false;
};

TEST(RunInParts, InAMemoryCgroupItsLimitDecides)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory does not fit the cgroup; the plain build runs this";
#endif
    MemoryCgroup group(uint64_t{64} << 20);
    if (!group.ready()) {
        GTEST_SKIP() << "no memory cgroup of version 1 to make here; needs root";
    }
    test::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(GenerateList(dir.file(kList), 100));
    const std::string copy = dir.file("kopie.txt");
    ASSERT_TRUE(WriteFile(copy, ReadFile(dir.file(kList))));

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE);
    const std::unique_ptr<Child> child = group.Start(Launch{{kList}, dir.path(), false});
    EXPECT_TRUE(AwaitName(watch, *child,
                          [](std::string_view name) { return name.starts_with(kFolderPrefix); }));
    ::close(watch);
    EXPECT_EQ(child->Wait().status, 0);

    // Held in memory outside the cgroup, the copy gives the same bytes.
    EXPECT_EQ(RunCli(Launch{{"kopie.txt"}, dir.path(), false}).status, 0);
    EXPECT_TRUE(HashFile(dir.file(kList)) == HashFile(copy));
}

// Ten million lines of one byte: the line count, not the bytes, is what the
// run must hold its memory against. The kernel once killed it here.
TEST(RunInParts, TenMillionTinyLinesFitAMemoryCgroup)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory does not fit the cgroup; the plain build runs this";
#endif
    MemoryCgroup group(uint64_t{100} << 20);
    if (!group.ready()) {
        GTEST_SKIP() << "no memory cgroup of version 1 to make here; needs root";
    }
    test::TempDir dir; // on the disk: part files on a tmpfs would count as the cgroup's memory
    std::string text;
    text.reserve(size_t{20} << 20);
    std::mt19937 random(3);
    for (int i = 0; i < 10000000; ++i) {
        text += static_cast<char>('a' + random() % 26);
        text += '\n';
    }
    ASSERT_TRUE(WriteFile(dir.file(kList), text));
    ASSERT_TRUE(WriteFile(dir.file("kopie.txt"), text));
    text = {};

    const std::unique_ptr<Child> child = group.Start(Launch{{kList}, dir.path(), false});
    const Result result = child->Wait();
    EXPECT_EQ(result.status, 0) << result.err;

    // Held in memory outside the cgroup, the copy gives the same bytes.
    EXPECT_EQ(RunCli(Launch{{"kopie.txt"}, dir.path(), false}).status, 0);
    EXPECT_TRUE(HashFile(dir.file(kList)) == HashFile(dir.file("kopie.txt")));
}

// The same with the last line of each key kept, or only unique lines: every
// part is followed through its lines, and each of the 26 keys has some
// 400,000 of them.
TEST(RunInParts, TenMillionTinyLinesFitAMemoryCgroupUnderEveryKeepRule)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory does not fit the cgroup; the plain build runs this";
#endif
    MemoryCgroup group(uint64_t{100} << 20);
    if (!group.ready()) {
        GTEST_SKIP() << "no memory cgroup of version 1 to make here; needs root";
    }
    test::TempDir dir;
    std::string text;
    text.reserve(size_t{20} << 20);
    std::mt19937 random(4);
    for (int i = 0; i < 10000000; ++i) {
        text += static_cast<char>('a' + random() % 26);
        text += '\n';
    }
    for (const std::vector<std::string>& keep :
         {std::vector<std::string>{"--keep", "last"}, std::vector<std::string>{"--unique-only"}}) {
        SCOPED_TRACE(keep.back());
        ASSERT_TRUE(WriteFile(dir.file(kList), text));
        ASSERT_TRUE(WriteFile(dir.file("kopie.txt"), text));
        std::vector<std::string> args = keep;
        args.push_back(kList);
        const std::unique_ptr<Child> child = group.Start(Launch{args, dir.path(), false});
        const Result result = child->Wait();
        EXPECT_EQ(result.status, 0) << result.err;

        // Held in memory outside the cgroup, the copy gives the same bytes.
        args.back() = "kopie.txt";
        EXPECT_EQ(RunCli(Launch{args, dir.path(), false}).status, 0);
        EXPECT_TRUE(HashFile(dir.file(kList)) == HashFile(dir.file("kopie.txt")));
        ASSERT_EQ(::unlink(dir.file(kList + ".BAK").c_str()), 0);
        ASSERT_EQ(::unlink(dir.file("kopie.txt.BAK").c_str()), 0);
    }
}

TEST(RunInParts, WithoutTheRoomForThePartsNothingIsWritten)
{
    Tmpfs fs("4m");
    if (!fs.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << fs.error() << "); needs root";
    }
    std::string input;
    for (int i = 0; input.size() < (size_t{2} << 20); ++i) {
        input += "Kunde " + std::to_string(i) + "\r\n";
    }
    ASSERT_TRUE(WriteFile(fs.file(kList), input));
    const Result result = RunCli(Launch{{"--memory", "1M", kList}, fs.path(), false});
    EXPECT_EQ(result.status, 6);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("Fehler:\n\nDie Datei \"liste.txt\" ist zu groß für den "
                                       "Arbeitsspeicher und wird daher in Teilen gefiltert. "
                                       "Dafür fehlt auf dem Datenträger des Ordners \"" +
                                       fs.path() + "\" der Platz: nötig sind etwa "))
        << result.err;
    EXPECT_TRUE(ReadFile(fs.file(kList)) == input);
    EXPECT_EQ(Entries(fs.path()), std::vector<std::string>{kList});

    // Held in memory, the same list fits.
    EXPECT_EQ(RunCli(Launch{{kList}, fs.path(), false}).status, 0);
}

} // namespace
} // namespace lk::faults
