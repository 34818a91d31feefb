// The write-back as a careful adversary sees it: the list's name never leads
// nowhere, the new file is private until it is complete and then like the
// list, the list's inode is never changed, links are followed to the file
// itself, and a list changed by another program is left to it.
#include "filter/backup/writeback.hpp"
#include "kobaltsammlung/held_file.hpp"
#include "kobaltsammlung/sys.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace lk {
namespace {

using test::TempDir;

struct stat StatOf(const std::string& p)
{
    struct stat st = {};
    ::lstat(p.c_str(), &st);
    return st;
}

mode_t ModeOf(const std::string& p)
{
    return StatOf(p).st_mode & 07777;
}

int Refuse(int error)
{
    errno = error;
    return -1;
}

// What a watcher of the folder sees at every rename: whether the list's name
// leads to a file after it, and whether the new file was on the disk before a
// rename touched the list's name.
std::string gList;
bool gFlushed = false;
std::vector<std::string> gSeen;

int RecordFsync(int fd)
{
    gFlushed = true;
    return sys::RealOps().fsync(fd);
}

void Look(const char* from, const char* to, int result)
{
    if (result != 0 || (gList != from && gList != to)) {
        return;
    }
    std::string seen = gFlushed ? "flushed" : "NOT FLUSHED";
    seen += TempDir::exists(gList) ? ", list there" : ", list MISSING";
    gSeen.push_back(seen);
}

int WatchedRename(const char* from, const char* to)
{
    const int r = sys::RealOps().rename(from, to);
    Look(from, to, r);
    return r;
}

int WatchedRename2(const char* from, const char* to, unsigned flags)
{
    const int r = sys::RealOps().rename2(from, to, flags);
    Look(from, to, r);
    return r;
}

TEST(ReplaceWithBackup, TheListsNameLeadsToAFileAtEveryRename)
{
    struct Case
    {
        const char* label;
        bool links;
        bool exchange;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {"hard links", true, true, {"flushed, list there"}},
        {"no hard links (FAT, another user's list under protected_hardlinks)",
         false,
         true,
         {"flushed, list there"}},
        // Neither: the one moment between two renames, and the new file is
        // complete before it.
        {"neither links nor an exchange",
         false,
         false,
         {"flushed, list MISSING", "flushed, list there"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        gList = dir.write("liste.txt", "original");
        gFlushed = false;
        gSeen.clear();
        sys::ScopedOps restore;
        sys::Ops& os = sys::Current();
        os.fsync = RecordFsync;
        os.rename = WatchedRename;
        os.rename2 = WatchedRename2;
        if (!c.links) {
            os.link = [](const char*, const char*) { return Refuse(EPERM); };
        }
        if (!c.exchange) {
            os.rename2 = [](const char* from, const char* to, unsigned flags) {
                if ((flags & RENAME_EXCHANGE) != 0) {
                    return Refuse(EINVAL);
                }
                return WatchedRename2(from, to, flags);
            };
        }
        EXPECT_EQ(ReplaceWithBackup(gList, "neu").result, WriteBackResult::Written);
        EXPECT_EQ(gSeen, c.seen);
        EXPECT_EQ(TempDir::read(gList), "neu");
        EXPECT_EQ(TempDir::read(gList + ".BAK"), "original");
        EXPECT_EQ(dir.entryCount(), 2u);
    }
}

// The temporary file is private from its first moment, whatever the umask,
// and has the list's permissions when it takes the list's name.
mode_t gCreatedMode = 0;
mode_t gModeAtRename = 0;

int OpenNoting(const char* path, int flags, mode_t mode)
{
    const int fd = sys::RealOps().open(path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) != 0) {
        struct stat st = {};
        ::fstat(fd, &st);
        gCreatedMode = st.st_mode & 07777;
    }
    return fd;
}

int RenameNoting(const char* from, const char* to, unsigned flags)
{
    if (std::string_view(from).find(".listenkamm-") != std::string_view::npos) {
        gModeAtRename = ModeOf(from);
    }
    return sys::RealOps().rename2(from, to, flags);
}

int PlainRenameNoting(const char* from, const char* to)
{
    return RenameNoting(from, to, 0);
}

TEST(ReplaceWithBackup, TheNewFileIsPrivateUntilItHasTheListsPermissions)
{
    const mode_t oldMask = ::umask(0);
    for (const mode_t listMode : {mode_t{0664}, mode_t{0640}, mode_t{0444}}) {
        SCOPED_TRACE(listMode);
        TempDir dir;
        const std::string path = dir.write("liste.txt", "original");
        ::chmod(path.c_str(), listMode);
        gCreatedMode = gModeAtRename = 0;
        sys::ScopedOps restore;
        sys::Current().open = OpenNoting;
        sys::Current().rename = PlainRenameNoting;
        sys::Current().rename2 = RenameNoting;
        EXPECT_EQ(ReplaceWithBackup(path, "neu").result, WriteBackResult::Written);
        EXPECT_EQ(gCreatedMode, 0600u);
        EXPECT_EQ(gModeAtRename, listMode);
    }
    ::umask(oldMask);
}

// Removing or renaming a read-only file needs no change to it: the list's
// inode, which also has the backup's name and may have others, keeps its
// permissions, and the new list is as read-only as the list was.
TEST(ReplaceWithBackup, TheListsInodeIsNeverChanged)
{
    for (const bool links : {true, false}) {
        SCOPED_TRACE(links ? "hard links" : "no hard links");
        TempDir dir;
        const std::string path = dir.write("liste.txt", "original");
        const std::string older = dir.write("liste.txt.BAK", "alt");
        ::chmod(path.c_str(), 0444);
        ::chmod(older.c_str(), 0400);
        ASSERT_EQ(::link(path.c_str(), dir.file("zweitname.txt").c_str()), 0);
        ASSERT_EQ(::link(older.c_str(), dir.file("archiv.txt").c_str()), 0);
        sys::ScopedOps restore;
        sys::Current().chmod = [](const char*, mode_t) { return Refuse(EPERM); };
        if (!links) {
            sys::Current().link = [](const char*, const char*) { return Refuse(EPERM); };
        }
        EXPECT_EQ(ReplaceWithBackup(path, "neu").result, WriteBackResult::Written);
        EXPECT_EQ(ModeOf(path), 0444u);
        EXPECT_EQ(ModeOf(path + ".BAK"), 0444u);
        EXPECT_EQ(ModeOf(dir.file("zweitname.txt")), 0444u);
        EXPECT_EQ(ModeOf(dir.file("archiv.txt")), 0400u);
        EXPECT_EQ(TempDir::read(dir.file("archiv.txt")), "alt");
    }
}

// An ACL in the kernel's form: version 2, then tag, permissions, id.
std::string Acl(std::initializer_list<std::tuple<uint16_t, uint16_t, uint32_t>> entries)
{
    std::string bytes("\x02\x00\x00\x00", 4);
    for (const auto& [tag, perm, id] : entries) {
        const char e[8] = {static_cast<char>(tag),      static_cast<char>(tag >> 8),
                           static_cast<char>(perm),     static_cast<char>(perm >> 8),
                           static_cast<char>(id),       static_cast<char>(id >> 8),
                           static_cast<char>(id >> 16), static_cast<char>(id >> 24)};
        bytes.append(e, 8);
    }
    return bytes;
}

std::string Attribute(const std::string& path, const char* name)
{
    char value[256];
    const ssize_t n = ::lgetxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "<fehlt>" : std::string(value, static_cast<size_t>(n));
}

TEST(ReplaceWithBackup, TheNewFileGetsTheListsOwnerGroupAclAndAttributes)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", "original");
    ::chmod(path.c_str(), 0640);
    if (::setxattr(path.c_str(), "user.herkunft", "Kundenstamm", 11, 0) != 0) {
        GTEST_SKIP() << "the temp folder keeps no extended attributes";
    }
    // Owner rw, user 1234 r, group none, mask r, others none.
    const std::string acl = Acl({{0x01, 6, 0xFFFFFFFF},
                                 {0x02, 4, 1234},
                                 {0x04, 0, 0xFFFFFFFF},
                                 {0x10, 4, 0xFFFFFFFF},
                                 {0x20, 0, 0xFFFFFFFF}});
    const bool withAcl =
        ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0); // nobody:nogroup
    }
    const struct stat list = StatOf(path);

    ASSERT_EQ(ReplaceWithBackup(path, "neu").result, WriteBackResult::Written);
    const struct stat made = StatOf(path);
    EXPECT_EQ(TempDir::read(path), "neu");
    EXPECT_EQ(made.st_mode & 07777, list.st_mode & 07777);
    EXPECT_EQ(made.st_uid, list.st_uid);
    EXPECT_EQ(made.st_gid, list.st_gid);
    EXPECT_EQ(Attribute(path, "user.herkunft"), "Kundenstamm");
    if (withAcl) {
        EXPECT_EQ(Attribute(path, "system.posix_acl_access"), acl);
    }
}

// An editor that saves by renaming a new file over the list, a program that
// appends lines: the list is theirs. Nothing is written, the older backup
// stays, no temporary file is left.
TEST(ReplaceWithBackup, AListChangedMeanwhileIsLeftToTheOtherProgram)
{
    struct Case
    {
        const char* label;
        void (*change)(const std::string& path, const TempDir& dir);
    };
    const Case cases[] = {
        {"saved by rename",
         [](const std::string& path, const TempDir& dir) {
             ::rename(dir.write("neu.tmp", "vom Editor").c_str(), path.c_str());
         }},
        {"lines appended",
         [](const std::string& path, const TempDir&) {
             FILE* f = std::fopen(path.c_str(), "ab");
             std::fputs("angehängt\r\n", f);
             std::fclose(f);
         }},
        {"removed", [](const std::string& path, const TempDir&) { ::unlink(path.c_str()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = dir.write("liste.txt", "original\r\n");
        dir.write("liste.txt.BAK", "ältere Sicherung");
        HeldFile::Result held = HeldFile::Open(path);
        ASSERT_EQ(held.failure, HoldFailure::None);
        NewFile output;
        ASSERT_FALSE(output.Create(path));
        output.Append("gefiltert\r\n", 11);
        const std::string before = [&] {
            c.change(path, dir);
            return TempDir::exists(path) ? TempDir::read(path) : std::string("<fehlt>");
        }();
        EXPECT_EQ(ReplaceWithBackup(held.file, output).result, WriteBackResult::Changed);
        EXPECT_EQ(TempDir::exists(path) ? TempDir::read(path) : std::string("<fehlt>"), before);
        EXPECT_EQ(TempDir::read(path + ".BAK"), "ältere Sicherung");
        EXPECT_EQ(dir.entryCount(), TempDir::exists(path) ? 2u : 1u);
    }
}

// A list reached through symbolic links is replaced where it lives; the links
// stay as they are, and nothing is lost when one leads to the backup name.
TEST(ReplaceWithBackup, ALinkIsFollowedToTheListItself)
{
    TempDir dir;
    TempDir shared;
    const std::string real = shared.write("liste.txt", "original");
    ASSERT_EQ(::symlink(real.c_str(), dir.file("verweis.txt").c_str()), 0);
    ASSERT_EQ(::symlink("verweis.txt", dir.file("kette.txt").c_str()), 0);
    EXPECT_EQ(ReplaceWithBackup(dir.file("kette.txt"), "neu").result, WriteBackResult::Written);
    EXPECT_EQ(TempDir::read(real), "neu");
    EXPECT_EQ(TempDir::read(real + ".BAK"), "original");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("kette.txt")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("verweis.txt")));
    EXPECT_EQ(dir.entryCount(), 2u);
    EXPECT_EQ(shared.entryCount(), 2u);

    // kunden.txt -> kunden.txt.BAK: the data is in the link's target.
    const std::string target = dir.write("kunden.txt.BAK", "echte Daten");
    ASSERT_EQ(::symlink("kunden.txt.BAK", dir.file("kunden.txt").c_str()), 0);
    EXPECT_EQ(ReplaceWithBackup(dir.file("kunden.txt"), "gefiltert").result,
              WriteBackResult::Written);
    EXPECT_EQ(TempDir::read(dir.file("kunden.txt.BAK.BAK")), "echte Daten");
    EXPECT_EQ(TempDir::read(target), "gefiltert");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("kunden.txt")));
}

TEST(HeldFile, ALinkToAnythingButAFileIsNotFound)
{
    TempDir dir;
    ::mkdir(dir.file("ordner").c_str(), 0700);
    ::mkfifo(dir.file("pipe").c_str(), 0600);
    int n = 0;
    for (const char* target : {"ordner", "pipe", "fehlt", "/dev/null"}) {
        SCOPED_TRACE(target);
        const std::string link = dir.file("verweis" + std::to_string(++n));
        ASSERT_EQ(::symlink(target, link.c_str()), 0);
        EXPECT_EQ(HeldFile::Open(link).failure, HoldFailure::NotFound);
    }
    ASSERT_EQ(::symlink("schleife", dir.file("schleife").c_str()), 0);
    EXPECT_EQ(HeldFile::Open(dir.file("schleife")).failure, HoldFailure::NotFound);
}

TEST(HeldFile, ASecondHoldOfTheSameFileIsRefusedUntilTheFirstEnds)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", "a\r\n");
    ASSERT_EQ(::symlink(path.c_str(), dir.file("verweis.txt").c_str()), 0);
    {
        HeldFile::Result first = HeldFile::Open(path);
        ASSERT_EQ(first.failure, HoldFailure::None);
        EXPECT_TRUE(first.file.locked());
        EXPECT_EQ(HeldFile::Open(path).failure, HoldFailure::Locked);
        EXPECT_EQ(HeldFile::Open(dir.file("verweis.txt")).failure, HoldFailure::Locked);
    }
    EXPECT_EQ(HeldFile::Open(path).failure, HoldFailure::None);
}

// NFS takes an exclusive flock() only on a file open for writing; where the
// system offers no lock at all, the run goes on without one.
TEST(HeldFile, TakesTheLockAsTheFileSystemAllows)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", "a\r\n");
    sys::ScopedOps restore;
    sys::Current().flock = [](int fd, int operation) {
        if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
            return Refuse(EBADF);
        }
        return sys::RealOps().flock(fd, operation);
    };
    {
        HeldFile::Result held = HeldFile::Open(path);
        ASSERT_EQ(held.failure, HoldFailure::None);
        EXPECT_TRUE(held.file.locked());
        EXPECT_EQ(HeldFile::Open(path).failure, HoldFailure::Locked);
    }
    ::chmod(path.c_str(), 0444);
    if (::geteuid() != 0) { // root may open it for writing anyway
        HeldFile::Result readOnly = HeldFile::Open(path);
        ASSERT_EQ(readOnly.failure, HoldFailure::None);
        EXPECT_FALSE(readOnly.file.locked());
    }
    sys::Current().flock = [](int, int) { return Refuse(ENOLCK); };
    HeldFile::Result unlocked = HeldFile::Open(path);
    ASSERT_EQ(unlocked.failure, HoldFailure::None);
    EXPECT_FALSE(unlocked.file.locked());
}

} // namespace
} // namespace lk
