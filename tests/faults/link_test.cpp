// Planted symbolic links and leftover temporary files beside a list.
//
// The rule: the run never writes through a link. A link at the backup name
// that leads to a file stands where an older backup stands and is removed
// like one (the link, never the file it leads to); a link leading nowhere or
// to a folder makes the backup fail. The temporary file is created
// exclusively and without following links, so a link planted at its name
// only makes the run pick another name. Temporary files that a killed run
// left behind are removed by the next write of the same file, but only
// regular files of the running user that no running write holds.
#include "process.hpp"
#include "protected_symlinks.hpp"

#include "filter/backup/writeback.hpp"
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/sys.hpp"

#include <chrono>
#include <map>
#include <sys/file.h>
#include <sys/prctl.h>

namespace lk::faults {
namespace {

const std::string kInput = "Apfel\r\nBirne\r\nAPFEL\r\n";
const std::string kFiltered = "Apfel\r\nBirne\r\n";
const std::string kSecret = "nicht überschreiben\n";

struct Outside
{
    std::string bytes;
    mode_t mode = 0;
    bool operator==(const Outside&) const = default;
};

Outside Look(const std::string& path)
{
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0) {
        return {"<fehlt>", 0};
    }
    return {ReadFile(path), static_cast<mode_t>(st.st_mode & 07777)};
}

// A list that is a symbolic link is filtered where it lives: the backup goes
// beside the file itself, the link stays as it is, and the message names the
// path as given. A link to the backup name no longer destroys the data.
TEST(ListBehindALink, IsFilteredWhereItLives)
{
    test::TempDir dir;
    test::TempDir shared;
    ASSERT_TRUE(WriteFile(dir.file("kunden.txt.BAK"), kInput));
    ASSERT_EQ(::symlink("kunden.txt.BAK", dir.file("kunden.txt").c_str()), 0);
    ASSERT_TRUE(WriteFile(shared.file("liste.txt"), kInput));
    ASSERT_EQ(::symlink(shared.file("liste.txt").c_str(), dir.file("link.txt").c_str()), 0);

    Result result = RunCli(Launch{{"kunden.txt"}, dir.path(), false});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"kunden.txt\""), std::string::npos) << result.out;
    EXPECT_EQ(ReadFile(dir.file("kunden.txt.BAK.BAK")), kInput);
    EXPECT_EQ(ReadFile(dir.file("kunden.txt.BAK")), kFiltered);
    EXPECT_TRUE(Look(dir.file("kunden.txt")).mode == 0777); // still the link

    result = RunCli(Launch{{"link.txt"}, dir.path(), false});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"link.txt\""), std::string::npos) << result.out;
    EXPECT_EQ(ReadFile(shared.file("liste.txt")), kFiltered);
    EXPECT_EQ(ReadFile(shared.file("liste.txt.BAK")), kInput);
    EXPECT_EQ(Entries(shared.path()), (std::vector<std::string>{"liste.txt", "liste.txt.BAK"}));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"kunden.txt", "kunden.txt.BAK",
                                                             "kunden.txt.BAK.BAK", "link.txt"}));
    char target[256] = {};
    ASSERT_GT(::readlink(dir.file("link.txt").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), shared.file("liste.txt"));
}

TEST(PlantedLink, AtTheBackupNameNothingIsWrittenThroughIt)
{
    struct Case
    {
        const char* label;
        const char* target; // in the outside folder
        bool targetIsFolder;
        int status;
    };
    for (const Case& c : {Case{"link to a file", "geheim.txt", false, 0},
                          Case{"link leading nowhere", "fehlt.txt", false, 3},
                          Case{"link to a folder", "fach", true, 3}}) {
        SCOPED_TRACE(c.label);
        test::TempDir dir;
        test::TempDir outside;
        ASSERT_TRUE(WriteFile(outside.file("geheim.txt"), kSecret, 0600));
        ASSERT_EQ(::mkdir(outside.file("fach").c_str(), 0700), 0);
        ASSERT_TRUE(WriteFile(dir.file("liste.txt"), kInput));
        ASSERT_EQ(::symlink(outside.file(c.target).c_str(), dir.file("liste.txt.BAK").c_str()), 0);
        const auto outsideBefore = Entries(outside.path());
        const Outside secretBefore = Look(outside.file("geheim.txt"));

        const Result result = RunCli(Launch{{"liste.txt"}, dir.path(), false});
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_TRUE(Look(outside.file("geheim.txt")) == secretBefore);
        EXPECT_EQ(Entries(outside.path()), outsideBefore);
        EXPECT_EQ(Entries(outside.file("fach")), std::vector<std::string>{});
        EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"liste.txt", "liste.txt.BAK"}));
        if (c.status == 0) {
            // The link was the older backup: it is gone, the backup is a file.
            struct stat st = {};
            ASSERT_EQ(::lstat(dir.file("liste.txt.BAK").c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(ReadFile(dir.file("liste.txt.BAK")), kInput);
            EXPECT_EQ(ReadFile(dir.file("liste.txt")), kFiltered);
        } else {
            EXPECT_EQ(result.err,
                      BackupFailedText("liste.txt.BAK", "Datei ist bereits vorhanden", false));
            EXPECT_EQ(ReadFile(dir.file("liste.txt")), kInput);
        }
    }
}

// Another user's link in a shared sticky folder cannot be removed: the backup
// fails, and the file it leads to, which the user could write, is untouched.
TEST(PlantedLink, OtherUsersLinkInAStickyFolderStopsTheRun)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant a link as another user";
    }
    test::TempDir base;
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    const std::string shared = base.file("gemeinsam");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_TRUE(WriteFile(shared + "/liste.txt", kInput));
    ASSERT_EQ(::chown((shared + "/liste.txt").c_str(), kNobody, kNogroup), 0);
    const std::string target = base.file("eigene.txt");
    ASSERT_TRUE(WriteFile(target, kSecret, 0644));
    ASSERT_EQ(::chown(target.c_str(), kNobody, kNogroup), 0);
    ASSERT_EQ(::symlink(target.c_str(), (shared + "/liste.txt.BAK").c_str()), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const Outside before = Look(target);

    const Result result = RunCli(Launch{{"liste.txt"}, shared, true});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, BackupFailedText("liste.txt.BAK", "Zugriff verweigert", true));
    EXPECT_TRUE(Look(target) == before);
    EXPECT_EQ(ReadFile(shared + "/liste.txt"), kInput);
    EXPECT_EQ(Entries(shared), (std::vector<std::string>{"liste.txt", "liste.txt.BAK"}));
}

// A user's own private file, reached through another user's link in a
// shared sticky folder, is not filtered: the kernel does not follow that
// link for the user. A third user swaps the list's name between a harmless
// list of his and the link all the while, so that a look at the name and
// the opening meet different files.
TEST(PlantedLink, SwappedWithADecoyTheOtherUsersLinkIsNeverFollowed)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as three users";
    }
    ProtectedSymlinks protection;
    if (!protection.on()) {
        GTEST_SKIP() << "fs.protected_symlinks cannot be set to 1 here";
    }
    constexpr uid_t kStranger = 4242;
    test::TempDir base;
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    // The user's (nobody's) own folder and private list, with a duplicate.
    const std::string own = base.file("eigenes");
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(::chown(own.c_str(), kNobody, kNogroup), 0);
    const std::string secret = own + "/geheim.txt";
    ASSERT_TRUE(WriteFile(secret, kInput, 0600));
    ASSERT_EQ(::chown(secret.c_str(), kNobody, kNogroup), 0);
    // root's shared sticky folder; the stranger's decoy and link in it.
    const std::string shared = base.file("gemeinsam");
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string list = shared + "/liste.txt";
    const std::string parked = shared + "/tausch";
    ASSERT_TRUE(WriteFile(list, kInput, 0644));
    ASSERT_EQ(::chown(list.c_str(), kStranger, kStranger), 0);
    ASSERT_EQ(::symlink(secret.c_str(), parked.c_str()), 0);
    ASSERT_EQ(::lchown(parked.c_str(), kStranger, kStranger), 0);
    const Outside before = Look(secret);

    // Any opening of the private list, and anything new beside it.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, secret.c_str(), IN_OPEN | IN_MODIFY | IN_ATTRIB), 0);
    ASSERT_GE(::inotify_add_watch(watch, own.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    const auto touched = [watch] {
        alignas(inotify_event) char buffer[4096];
        return ::read(watch, buffer, sizeof buffer) > 0;
    };

    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 ||
            ::setresgid(kStranger, kStranger, kStranger) != 0 ||
            ::setresuid(kStranger, kStranger, kStranger) != 0) {
            ::_exit(126);
        }
        for (;;) {
            ::renameat2(AT_FDCWD, list.c_str(), AT_FDCWD, parked.c_str(), RENAME_EXCHANGE);
        }
    }
    int runs = 0;
    std::map<int, int> ended; // exit status: runs
    bool reached = false;
    const auto start = std::chrono::steady_clock::now();
    while (runs < 200 && !reached &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        const Result result = RunCli(Launch{{"liste.txt"}, shared, true});
        ++runs;
        ++ended[result.status];
        reached = touched();
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    std::cout << "[ note ] " << runs << " runs, by exit status:";
    for (const auto& [status, count] : ended) {
        std::cout << " " << status << ": " << count;
    }
    std::cout << "\n";

    EXPECT_FALSE(reached) << "the private list was opened or written beside";
    reached = touched();
    ::close(watch);
    EXPECT_FALSE(reached);
    EXPECT_TRUE(Look(secret) == before);
    EXPECT_EQ(Entries(own), std::vector<std::string>{"geheim.txt"});
}

// A link planted at the temporary file's name the moment before the write
// creates it (the name is random, so only a seam can win that race).
std::string gOutside;
int gPlanted = 0;
int gPlantLimit = 0;

int OpenAfterPlanting(const char* path, int flags, mode_t mode)
{
    if ((flags & O_CREAT) != 0 && gPlanted < gPlantLimit &&
        std::string_view(path).find(".listenkamm-") != std::string_view::npos) {
        if (::symlink(gOutside.c_str(), path) == 0) {
            ++gPlanted;
        }
    }
    return sys::RealOps().open(path, flags, mode);
}

TEST(PlantedLink, AtTheTemporaryNameTheWritePicksAnotherName)
{
    for (const int plants : {1, 5, 1000}) {
        SCOPED_TRACE(plants);
        test::TempDir dir;
        test::TempDir outside;
        gOutside = outside.file("geheim.txt");
        ASSERT_TRUE(WriteFile(gOutside, kSecret, 0600));
        const std::string list = dir.file("liste.txt");
        ASSERT_TRUE(WriteFile(list, kInput, 0644));
        gPlanted = 0;
        gPlantLimit = plants;
        WriteBackReport report;
        {
            sys::ScopedOps restore;
            sys::Current().open = OpenAfterPlanting;
            report = ReplaceWithBackup(list, kFiltered);
        }
        EXPECT_TRUE(Look(gOutside) == (Outside{kSecret, 0600}));
        EXPECT_EQ(Entries(outside.path()), std::vector<std::string>{"geheim.txt"});
        // The planted links are someone else's business: they stay.
        size_t links = 0;
        for (const std::string& name : Entries(dir.path())) {
            struct stat st = {};
            ASSERT_EQ(::lstat(dir.file(name).c_str(), &st), 0);
            links += S_ISLNK(st.st_mode) ? 1 : 0;
        }
        EXPECT_EQ(links, static_cast<size_t>(gPlanted));
        if (plants < 100) {
            EXPECT_EQ(report.result, WriteBackResult::Written);
            EXPECT_EQ(ReadFile(list), kFiltered);
            EXPECT_EQ(ReadFile(list + ".BAK"), kInput);
        } else {
            // Every name taken: the write fails, and nothing changes.
            EXPECT_EQ(report.result, WriteBackResult::WriteFailed);
            EXPECT_EQ(report.error, EEXIST);
            EXPECT_EQ(ReadFile(list), kInput);
            EXPECT_FALSE(test::TempDir::exists(list + ".BAK"));
        }
    }
}

TEST(StaleTemporaryFile, NextWriteRemovesOnlyItsOwnDeadOnes)
{
    test::TempDir dir;
    test::TempDir outside;
    ASSERT_TRUE(WriteFile(outside.file("geheim.txt"), kSecret, 0600));
    const std::string list = dir.file("liste.txt");
    ASSERT_TRUE(WriteFile(list, kInput));
    const std::string junk(100000, 'x');
    // Left by killed writes of this list: removed.
    ASSERT_TRUE(WriteFile(dir.file(".liste.txt.listenkamm-Ab3dE6gH"), junk));
    ASSERT_TRUE(WriteFile(dir.file(".liste.txt.listenkamm-00000000"), junk, 0444));
    // Not ours, or not a file of this list's write: left alone.
    const std::vector<std::string> kept = {
        ".andere.txt.listenkamm-Ab3dE6gH", // another list's
        ".liste.txt.listenkamm-Ab3dE6g",   // name too short
        ".liste.txt.listenkamm-Ab3dE6gHi", // name too long
        ".liste.txt.listenkamm-Ab3dE6g_",  // not a letter or digit
        "liste.txt.listenkamm-Ab3dE6gH",   // not hidden
        ".liste.txt.listenkamm-Gesperrt",  // held by a running write
        ".liste.txt.listenkamm-Verweis1",  // a link
        ".liste.txt.listenkamm-Fremder1",  // another user's
        ".liste.txt.listenkamm-Ordner01",  // a folder
    };
    for (const std::string& name : kept) {
        if (name == ".liste.txt.listenkamm-Verweis1") {
            ASSERT_EQ(::symlink(outside.file("geheim.txt").c_str(), dir.file(name).c_str()), 0);
        } else if (name == ".liste.txt.listenkamm-Ordner01") {
            ASSERT_EQ(::mkdir(dir.file(name).c_str(), 0700), 0);
        } else {
            ASSERT_TRUE(WriteFile(dir.file(name), junk));
        }
    }
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dir.file(".liste.txt.listenkamm-Fremder1").c_str(), kNobody, kNogroup),
                  0);
    }
    const int held = ::open(dir.file(".liste.txt.listenkamm-Gesperrt").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_FALSE(WriteWholeFile(list, kFiltered));
    ::close(held);

    std::vector<std::string> expected = kept;
    expected.push_back("liste.txt");
    std::sort(expected.begin(), expected.end());
    if (!root) {
        // Without root the "other user's" file is ours, and dead: removed.
        expected.erase(
            std::find(expected.begin(), expected.end(), ".liste.txt.listenkamm-Fremder1"));
    }
    EXPECT_EQ(Entries(dir.path()), expected);
    EXPECT_EQ(ReadFile(list), kFiltered);
    EXPECT_TRUE(Look(outside.file("geheim.txt")) == (Outside{kSecret, 0600}));
}

} // namespace
} // namespace lk::faults
