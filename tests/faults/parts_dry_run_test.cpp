// A dry run in parts writes nothing beside its list: its parts go to a
// private folder in $TMPDIR, so that it works in a folder that takes no new
// file and on a full disk, its room is checked where the parts go, and a
// killed one's folder goes with the next run, but no other user's.
#include "process.hpp"
#include "support/scoped_env.hpp"

#ifndef LISTENKAMM_LISTGEN_PATH
#error "LISTENKAMM_LISTGEN_PATH must name the built listgen"
#endif

namespace lk::faults {
namespace {

const std::string kList = "liste.txt";
const std::string kPrefix = "listenkamm-parts-";

// $TMPDIR for the runs this test starts.
class ScopedTmpdir : public test::ScopedEnv
{
public:
    explicit ScopedTmpdir(const std::string& path) : ScopedEnv("TMPDIR", path) {}
};

std::vector<std::string> DryRunInParts()
{
    return {"-n", "--memory", "1M", kList};
}

TEST(DryRunInParts, WorksInAFolderTheUserMayNotWriteTo)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to other users";
    }
    test::TempDir dir;
    test::TempDir tmp;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(tmp.path().c_str(), kNobody, kNogroup), 0);
    ASSERT_NO_FATAL_FAILURE(GenerateList(dir.file(kList), 4));
    ASSERT_EQ(::chmod(dir.file(kList).c_str(), 0644), 0);
    const Digest before = HashFile(dir.file(kList));
    const ScopedTmpdir scoped(tmp.path());

    // The folder refuses the user a new file: a real run cannot be made.
    EXPECT_EQ(RunCli(Launch{{"--memory", "1M", kList}, dir.path(), true}).status, 5);

    const Result parts = RunCli(Launch{DryRunInParts(), dir.path(), true});
    EXPECT_EQ(parts.status, 0) << parts.err;
    const Result memory = RunCli(Launch{{"-n", kList}, dir.path(), true});
    EXPECT_EQ(parts.out, memory.out);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{kList});
    EXPECT_TRUE(HashFile(dir.file(kList)) == before);
    EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{});
}

TEST(DryRunInParts, WorksOnAFullDiskAndChecksTheRoomWhereThePartsGo)
{
    Tmpfs fs("4m");
    if (!fs.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << fs.error() << "); needs root";
    }
    std::string input;
    for (int i = 0; input.size() < (size_t{2} << 20); ++i) {
        input += "Kunde " + std::to_string(i % 50000) + "\r\n";
    }
    ASSERT_TRUE(WriteFile(fs.file(kList), input));
    // The rest of the disk, filled.
    const std::string filler = fs.file("voll");
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    const std::vector<std::string> full = {kList, "voll"};

    test::TempDir tmp;
    {
        const ScopedTmpdir scoped(tmp.path());
        const Result parts = RunCli(Launch{DryRunInParts(), fs.path(), false});
        EXPECT_EQ(parts.status, 0) << parts.err;
        EXPECT_EQ(parts.out, RunCli(Launch{{"-n", kList}, fs.path(), false}).out);
        EXPECT_EQ(Entries(fs.path()), full);
        EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{});
    }

    // With $TMPDIR on the full disk, the dry run finds out that the parts
    // have no room there before it writes any.
    const ScopedTmpdir scoped(fs.path());
    const Result refused = RunCli(Launch{DryRunInParts(), fs.path(), false});
    EXPECT_EQ(refused.status, 6);
    EXPECT_NE(refused.err.find("Dafür fehlt auf dem Datenträger des Ordners \"" + fs.path() +
                               "\" der Platz"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(Entries(fs.path()), full);
    EXPECT_TRUE(ReadFile(fs.file(kList)) == input);
}

TEST(DryRunInParts, AKilledOnesFolderGoesWithTheNextRunAnotherUsersStays)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    test::TempDir dir;
    test::TempDir tmp;
    ASSERT_EQ(::chmod(tmp.path().c_str(), 01777), 0);
    const std::string others = tmp.file(kPrefix + "abc123");
    ASSERT_EQ(::mkdir(others.c_str(), 0700), 0);
    ASSERT_EQ(::chown(others.c_str(), kNobody, kNogroup), 0);
    ASSERT_NO_FATAL_FAILURE(GenerateList(dir.file(kList), 30));
    const Digest before = HashFile(dir.file(kList));
    const ScopedTmpdir scoped(tmp.path());

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, tmp.path().c_str(), IN_CREATE);
    Child child(Launch{DryRunInParts(), dir.path(), false});
    const bool seen = AwaitName(watch, child, [&](std::string_view name) {
        return name.starts_with(kPrefix) && tmp.file(std::string(name)) != others;
    });
    ::close(watch);
    ASSERT_TRUE(seen) << "the run ended before its folder was made";
    ::kill(child.pid(), SIGKILL);
    EXPECT_EQ(child.Wait().status, 1000 + SIGKILL);
    EXPECT_EQ(Entries(tmp.path()).size(), 2u);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{kList});

    // Any later run, here one in memory, takes the killed run's folder.
    EXPECT_EQ(RunCli(Launch{{"-n", kList}, dir.path(), false}).status, 0);
    EXPECT_EQ(Entries(tmp.path()), std::vector<std::string>{kPrefix + "abc123"});
    EXPECT_TRUE(HashFile(dir.file(kList)) == before);
}

} // namespace
} // namespace lk::faults
