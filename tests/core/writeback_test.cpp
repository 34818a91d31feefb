/*
 * Tests how ReplaceWithBackup treats the backup name and its own failures. An older backup, even a
 * read-only one, is replaced, and a name already ending in ".BAK" gets one more ".BAK". A
 * directory or a dangling link at the backup name gives BackupFailed, while a link to an existing
 * file there is removed rather than written through. The other tests swap single operations in
 * sys::Current() inside a sys::ScopedOps scope. They check that a refused link, a failed step, a
 * short write or ENOSPC leaves the list and any older backup as they were, and each one counts the
 * folder's entries to show that no temporary file is left over.
 */
#include "filter/backup/writeback.hpp"
#include "kobaltsammlung/sys.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>

namespace lk {
namespace {

using test::TempDir;

// lstat reads a link's own mode, not its target's, and the 07777 mask drops the file type bits. If
// lstat fails, the zeroed struct makes the result 0.
mode_t ModeOf(const std::string& p)
{
    struct stat st = {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(ReplaceWithBackup, ReplacesAnOlderBackupEvenARead_onlyOne)
{
    TempDir dir;
    const std::string path = dir.write("kunden.txt", "neu-alt");
    const std::string old = dir.write("kunden.txt.BAK", "uralt");
    ::chmod(old.c_str(), 0444);
    EXPECT_EQ(ReplaceWithBackup(path, "gefiltert").result, WriteBackResult::Written);
    EXPECT_EQ(TempDir::read(path), "gefiltert");
    // The backup name now holds the list's previous content, so the read-only old backup was
    // replaced, not kept.
    EXPECT_EQ(TempDir::read(old), "neu-alt");
    EXPECT_EQ(dir.entryCount(), 2u);
}

TEST(ReplaceWithBackup, ABackupGetsItsOwnBackupName)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt.BAK", "x");
    // No special case for a trailing ".BAK": "liste.txt.BAK" becomes "liste.txt.BAK.BAK".
    EXPECT_EQ(BackupPathOf(path), path + ".BAK");
    EXPECT_EQ(ReplaceWithBackup(path, "y").result, WriteBackResult::Written);
    EXPECT_EQ(TempDir::read(dir.file("liste.txt.BAK.BAK")), "x");
}

TEST(ReplaceWithBackup, SomethingUnreportedUnderTheBackupNameIsNeverReplaced)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", "original");
    // A directory under the backup name makes the call stop with BackupFailed before the list is
    // touched.
    std::filesystem::create_directory(path + ".BAK");
    EXPECT_EQ(ReplaceWithBackup(path, "neu").result, WriteBackResult::BackupFailed);
    EXPECT_EQ(TempDir::read(path), "original");
    EXPECT_TRUE(std::filesystem::is_directory(path + ".BAK"));

    const std::string other = dir.write("zweite.txt", "original");
    // A dangling link under the backup name: the check at the end shows that its target "nirgends"
    // is never created.
    std::filesystem::create_symlink(dir.file("nirgends"), other + ".BAK");
    EXPECT_EQ(ReplaceWithBackup(other, "neu").result, WriteBackResult::BackupFailed);
    EXPECT_EQ(TempDir::read(other), "original");
    EXPECT_FALSE(TempDir::exists(dir.file("nirgends")));
}

TEST(ReplaceWithBackup, APlantedLinkAtTheBackupNameIsRemovedNotFollowed)
{
    TempDir dir;
    TempDir outside;
    const std::string target = outside.write("fremd.txt", "fremde Daten");
    ::chmod(target.c_str(), 0444);
    const std::string path = dir.write("liste.txt", "original");
    std::filesystem::create_symlink(target, path + ".BAK");
    EXPECT_EQ(ReplaceWithBackup(path, "neu").result, WriteBackResult::Written);
    // The file the planted link led to keeps both its content and its 0444 mode; the link itself
    // gives way to a regular file holding the original.
    EXPECT_EQ(TempDir::read(target), "fremde Daten");
    EXPECT_EQ(ModeOf(target), 0444u);
    EXPECT_FALSE(std::filesystem::is_symlink(path + ".BAK"));
    EXPECT_EQ(TempDir::read(path + ".BAK"), "original");
    EXPECT_EQ(TempDir::read(path), "neu");
}

TEST(ReplaceWithBackup, WorksWhereHardLinksAreRefused)
{
    TempDir dir;
    const std::string path = dir.write("liste.txt", "original");
    sys::ScopedOps restore;
    sys::Current().link = [](const char*, const char*) {
        errno = EPERM; // FAT and many network shares
        return -1;
    };
    EXPECT_EQ(ReplaceWithBackup(path, "neu").result, WriteBackResult::Written);
    EXPECT_EQ(TempDir::read(path), "neu");
    EXPECT_EQ(TempDir::read(path + ".BAK"), "original");
}

// Each case gives a trace label and a function that replaces operations in the current table. The
// two flags say whether a read-only liste.txt.BAK exists beforehand and whether it must still hold
// "alt" afterwards.
struct StepFailure
{
    const char* name;
    void (*inject)(sys::Ops&);
    bool withOldBackup;
    bool oldBackupRemains;
};

// Mimics a failing system call: errno is set and -1 is returned.
int Refuse(int error)
{
    errno = error;
    return -1;
}

// The older backup's inode: it waits under a hidden name until it goes.
ino_t gOlderBackup = 0;

TEST(ReplaceWithBackup, AFailedStepLeavesTheListWhereItWas)
{
    const StepFailure failures[] = {
        {"old backup cannot be deleted",
         [](sys::Ops& os) {
             os.unlink = [](const char* path) {
                 struct stat st = {};
                 // Matching by inode rather than by path finds the older backup under whatever
                 // name it has when the unlink comes.
                 if (::lstat(path, &st) == 0 && st.st_ino == gOlderBackup) {
                     return Refuse(EACCES);
                 }
                 return sys::RealOps().unlink(path);
             };
         },
         true, true},
        {"no links, no exchange, rename refused",
         [](sys::Ops& os) {
             os.link = [](const char*, const char*) { return Refuse(EPERM); };
             // With link, every rename2 and plain rename all refused, there is no way left to move
             // the list.
             os.rename2 = [](const char*, const char*, unsigned) { return Refuse(EINVAL); };
             os.rename = [](const char*, const char*) { return Refuse(EBUSY); };
         },
         false, false},
        {"no links, the new file may not take the backup name",
         [](sys::Ops& os) {
             os.link = [](const char*, const char*) { return Refuse(EPERM); };
             // Every rename2 fails here, exchange or not, while plain rename stays real.
             os.rename2 = [](const char*, const char*, unsigned) { return Refuse(EACCES); };
         },
         false, false},
        // The new file is under the backup name when the exchange is refused:
        // it goes back, and the list is as it was.
        {"no links, exchange refused",
         [](sys::Ops& os) {
             os.link = [](const char*, const char*) { return Refuse(EPERM); };
             // Only the exchange is refused; other rename2 calls pass through, so the new file
             // first reaches the backup name and then has to go back.
             os.rename2 = [](const char* from, const char* to, unsigned flags) {
                 if ((flags & RENAME_EXCHANGE) != 0) {
                     return Refuse(EPERM);
                 }
                 return sys::RealOps().rename2(from, to, flags);
             };
         },
         false, false},
    };
    for (const StepFailure& f : failures) {
        SCOPED_TRACE(f.name);
        TempDir dir;
        const std::string path = dir.write("liste.txt", "original");
        ::chmod(path.c_str(), 0444);
        if (f.withOldBackup) {
            const std::string older = dir.write("liste.txt.BAK", "alt");
            ::chmod(older.c_str(), 0444);
            struct stat st = {};
            ::lstat(older.c_str(), &st);
            // The inode is recorded before the call, because the injected unlink compares against
            // it.
            gOlderBackup = st.st_ino;
        }
        sys::ScopedOps restore;
        f.inject(sys::Current());
        EXPECT_EQ(ReplaceWithBackup(path, "neu").result, WriteBackResult::BackupFailed);
        EXPECT_EQ(TempDir::read(path), "original");
        EXPECT_EQ(ModeOf(path), 0444u);
        if (f.oldBackupRemains) {
            EXPECT_EQ(TempDir::read(path + ".BAK"), "alt");
        } else {
            EXPECT_FALSE(TempDir::exists(path + ".BAK"));
        }
        // One entry without an older backup and two with one: any more would be a temporary file
        // left behind.
        EXPECT_EQ(dir.entryCount(), f.oldBackupRemains ? 2u : 1u);
    }
}

// Nothing is renamed for a new list that could not be written: the list
// and the older backup stay as they are.
TEST(ReplaceWithBackup, AFailedWriteKeepsTheOriginalAndLeavesNothingPartial)
{
    for (const bool hardLinks : {true, false}) {
        TempDir dir;
        const std::string path = dir.write("liste.txt", "original");
        dir.write("liste.txt.BAK", "alt");
        sys::ScopedOps restore;
        // When the writer offers the remaining bytes again, "gefilterter Inhalt" (18 bytes) goes
        // out as 9, 5, 2 and 1 bytes. The final single byte fails with ENOSPC.
        sys::Current().writev = [](int fd, const iovec* pieces, int count) -> ssize_t {
            // Half is written, then the disk is full.
            if (count > 1 || pieces[0].iov_len > 1) {
                return sys::RealOps().write(fd, pieces[0].iov_base, (pieces[0].iov_len + 1) / 2);
            }
            errno = ENOSPC;
            return -1;
        };
        if (!hardLinks) {
            sys::Current().link = [](const char*, const char*) {
                errno = EPERM;
                return -1;
            };
        }
        const WriteBackReport r = ReplaceWithBackup(path, "gefilterter Inhalt");
        EXPECT_EQ(r.result, WriteBackResult::WriteFailed);
        // The report carries the errno of the write that failed.
        EXPECT_EQ(r.error, ENOSPC);
        EXPECT_EQ(TempDir::read(path), "original");
        EXPECT_EQ(TempDir::read(path + ".BAK"), "alt");
        EXPECT_EQ(dir.entryCount(), 2u);
    }
}

} // namespace
} // namespace lk

namespace lk {
namespace {

TEST(ReplaceWithBackup, ABackupThatFindsNoRoomBesideTheNewFileChangesNothing)
{
    // On a full file system the new file, written during the walk, may take
    // the room the backup's name needs. The new file goes, the write is
    // reported, and the list and the older backup stay as they are.
    TempDir dir;
    const std::string path = dir.write("liste.txt", "original");
    dir.write("liste.txt.BAK", "alt");
    // The list is held and the new file is created and filled before any fault is injected, so
    // only the backup step meets the fault.
    HeldFile::Result held = HeldFile::Open(path);
    ASSERT_EQ(held.failure, HoldFailure::None);
    NewFile output;
    // Create reports success by returning false.
    ASSERT_FALSE(output.Create(path));
    output.Append("neu\r\n", 5);
    sys::ScopedOps restore;
    // A link refused for lack of space is reported as a failed write (WriteFailed), not as
    // BackupFailed.
    sys::Current().link = [](const char*, const char*) {
        errno = ENOSPC;
        return -1;
    };
    const WriteBackReport r = ReplaceWithBackup(held.file, output);
    EXPECT_EQ(r.result, WriteBackResult::WriteFailed);
    EXPECT_EQ(r.error, ENOSPC);
    EXPECT_EQ(TempDir::read(path + ".BAK"), "alt");
    EXPECT_EQ(TempDir::read(path), "original");
    // Two entries: the new file has been removed and only the list and the older backup remain.
    EXPECT_EQ(dir.entryCount(), 2u);
}

} // namespace
} // namespace lk
