// Refused permissions: the run goes as the user nobody (root would be allowed
// everything) against folders and files that root has set up.
#include "process.hpp"

#include <optional>

namespace lk::faults {
namespace {

constexpr uid_t kRoot = 0;

struct Entry
{
    uid_t owner;
    mode_t mode;
};

struct FileState
{
    std::string bytes;
    uid_t owner = 0;
    mode_t mode = 0;
    bool exists = false;
    bool operator==(const FileState&) const = default;
};

FileState StateOf(const std::string& path)
{
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0) {
        return {};
    }
    return {ReadFile(path), st.st_uid, static_cast<mode_t>(st.st_mode & 07777), true};
}

const std::string kInput = "Apfel\r\nBirne\r\nAPFEL\r\n";
const std::string kFiltered = "Apfel\r\nBirne\r\n";
const std::string kOlder = "ältere Sicherung\r\n";

std::string ReadFailedText()
{
    return "Fehler:\n\nDie Datei \"liste.txt\" konnte nicht gelesen werden (Zugriff verweigert)."
           "\n\nEs wurde nichts verändert.\n";
}

TEST(RefusedPermission, EveryRefusalLeavesTheListWhereItWas)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to other users";
    }
    struct Case
    {
        const char* label;
        Entry folder;
        Entry list;
        std::optional<Entry> olderBackup;
        int status;
        std::string err;
        bool olderBackupRemains; // else it is gone
    };
    // "ORDNER" in a message stands for the folder of the run.
    const std::string refused = "Zugriff verweigert";
    const Case cases[] = {
        // Found out before the walk, by creating the new file.
        {"folder in which nothing may be created",
         {kRoot, 0755},
         {kNobody, 0644},
         std::nullopt,
         5,
         FolderRefusedText("liste.txt", "ORDNER", refused),
         false},
        {"older backup of another user in a sticky folder",
         {kRoot, 01777},
         {kNobody, 0644},
         Entry{kRoot, 0644},
         3,
         BackupFailedText("liste.txt.BAK", refused, true),
         true},
        {"older backup in a folder that may not be written",
         {kRoot, 0755},
         {kNobody, 0644},
         Entry{kNobody, 0644},
         5,
         FolderRefusedText("liste.txt", "ORDNER", refused),
         true},
        {"list the user may not read",
         {kNobody, 0755},
         {kRoot, 0600},
         std::nullopt,
         5,
         ReadFailedText(),
         false},
        // The new file takes the backup's name and the names are to be
        // exchanged, which the sticky folder refuses: the new file goes. No
        // hard link of the other user's list is made there (protected hard
        // links or not): the user could not remove it again.
        {"list of another user in a sticky folder",
         {kRoot, 01777},
         {kRoot, 0644},
         std::nullopt,
         3,
         BackupFailedText("liste.txt.BAK", refused, false),
         false},
        // The user may write it, so protected hard links allow the link.
        {"list of another user that all may write, in a sticky folder",
         {kRoot, 01777},
         {kRoot, 0666},
         std::nullopt,
         3,
         BackupFailedText("liste.txt.BAK", refused, false),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir base;
        ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
        const std::string folder = base.file("ordner");
        const std::string list = folder + "/liste.txt";
        const std::string backup = folder + "/liste.txt.BAK";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_TRUE(WriteFile(list, kInput, c.list.mode));
        ASSERT_EQ(::chown(list.c_str(), c.list.owner, c.list.owner), 0);
        if (c.olderBackup) {
            ASSERT_TRUE(WriteFile(backup, kOlder, c.olderBackup->mode));
            ASSERT_EQ(::chown(backup.c_str(), c.olderBackup->owner, c.olderBackup->owner), 0);
        }
        ASSERT_EQ(::chown(folder.c_str(), c.folder.owner, c.folder.owner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder.mode), 0);
        const FileState listBefore = StateOf(list);
        const FileState backupBefore = StateOf(backup);

        const Result result = RunCli(Launch{{"liste.txt"}, folder, true});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, "");
        std::string err = c.err;
        if (const size_t at = err.find("ORDNER"); at != std::string::npos) {
            err.replace(at, 6, folder);
        }
        EXPECT_EQ(result.err, err);
        EXPECT_TRUE(StateOf(list) == listBefore) << "the list was changed";
        if (c.olderBackupRemains) {
            EXPECT_TRUE(StateOf(backup) == backupBefore);
            EXPECT_EQ(Entries(folder), (std::vector<std::string>{"liste.txt", "liste.txt.BAK"}));
        } else {
            EXPECT_EQ(Entries(folder), std::vector<std::string>{"liste.txt"});
        }
    }
}

// In a folder the user may write, a list of another user that the user may
// read is filtered like any other, a read-only one too: the folder decides
// who may replace its entries, as for every program that saves by renaming.
// The other user's file stays as it was under the backup name. The new list
// belongs to the user, who may not give it away; it keeps the group where the
// user is a member of it, and the permission bits, except that a group the
// user cannot keep gets no rights.
TEST(RefusedPermission, ListOfAnotherUserInTheUsersFolderIsReplaced)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to other users";
    }
    struct Case
    {
        mode_t mode;
        gid_t group;
        mode_t newMode;
    };
    for (const Case& c : {Case{0640, kNogroup, 0640}, Case{0444, kRoot, 0404}}) {
        SCOPED_TRACE(c.mode);
        test::TempDir base;
        ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
        const std::string folder = base.file("ordner");
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNogroup), 0);
        const std::string list = folder + "/liste.txt";
        ASSERT_TRUE(WriteFile(list, kInput, c.mode));
        ASSERT_EQ(::chown(list.c_str(), kRoot, c.group), 0);
        const FileState before = StateOf(list);

        const Result result = RunCli(Launch{{"liste.txt"}, folder, true});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(StateOf(folder + "/liste.txt.BAK") == before);
        const FileState after = StateOf(list);
        EXPECT_EQ(after.bytes, kFiltered);
        EXPECT_EQ(after.owner, kNobody);
        EXPECT_EQ(after.mode, c.newMode);
        // The run's record for an undo: the other user's file takes no attribute of the user's.
        EXPECT_EQ(Entries(folder),
                  (std::vector<std::string>{".liste.txt.BAK.lauf", "liste.txt", "liste.txt.BAK"}));
    }
}

// Removing a file needs no right on the file itself: a read-only older backup
// of another user in the user's folder is replaced, and its inode, which may
// have other names, keeps its owner and permissions.
TEST(RefusedPermission, ReadOnlyOlderBackupOfAnotherUserIsReplacedUntouched)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to other users";
    }
    test::TempDir base;
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    const std::string folder = base.file("ordner");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNogroup), 0);
    ASSERT_TRUE(WriteFile(folder + "/liste.txt", kInput, 0644));
    ASSERT_EQ(::chown((folder + "/liste.txt").c_str(), kNobody, kNogroup), 0);
    ASSERT_TRUE(WriteFile(folder + "/liste.txt.BAK", kOlder, 0444));
    ASSERT_EQ(::link((folder + "/liste.txt.BAK").c_str(), base.file("archiv.txt").c_str()), 0);
    const FileState archived = StateOf(base.file("archiv.txt"));

    const Result result = RunCli(Launch{{"liste.txt"}, folder, true});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(folder + "/liste.txt"), kFiltered);
    EXPECT_EQ(ReadFile(folder + "/liste.txt.BAK"), kInput);
    EXPECT_TRUE(StateOf(base.file("archiv.txt")) == archived);
}

} // namespace
} // namespace lk::faults
