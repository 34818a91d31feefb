#include "filter/backup/writeback.hpp"

#include "kobaltsammlung/sys.hpp"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace lk {
namespace {

// A hard link is refused by file systems without them (FAT, many network
// shares) and for other users' files under protected_hardlinks.
bool LinkUnsupported(int error)
{
    return error == EPERM || error == EXDEV || error == EOPNOTSUPP || error == ENOSYS ||
           error == EMLINK;
}

// What renameat2 answers where the file system does not offer a flag.
bool FlagUnoffered(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// True when name leads to the held list itself (not through a link).
bool NameHoldsList(const HeldFile& list, const std::string& name)
{
    struct stat st = {};
    return sys::Current().lstat(name.c_str(), &st) == 0 && list.Is(st);
}

// In a folder with the sticky bit only the owner of a file (or of the
// folder) may remove or replace its names: a second name of another user's
// list made there could not be taken back should a later step fail. Such a
// list goes the way without links, where every name the run makes is its own.
bool ForeignListInStickyFolder(const HeldFile& list)
{
    struct stat folder = {};
    const uid_t me = ::geteuid();
    return sys::Current().stat(FolderOf(list.filePath()).c_str(), &folder) == 0 &&
           (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != me && list.opened().st_uid != me;
}

// The names in the list's folder, from "the list, an older backup, the
// complete new file beside them" to "the new list, the original as the
// backup". Every step either succeeds or is taken back with those before it,
// so that a failed write-back leaves the list and an older backup as they
// were (names, bytes, inodes). The older backup is removed last, once the new
// list and the backup are in place; until then it has a hidden name, of the
// kind the next write of the list removes, should the process be killed.
class NameSteps
{
public:
    NameSteps(const HeldFile& list, NewFile& output)
        : os_(sys::Current()), list_(list), output_(output), path_(list.filePath()),
          backup_(BackupPathOf(path_))
    {
    }

    WriteBackReport Run()
    {
        // Something the search did not report (a folder, a hidden or dangling
        // link) under the backup name is never replaced silently; a link to a
        // file stands where an older backup stands, and goes like one.
        if (FileExists(backup_)) {
            if (const int e = MoveOlderBackupAside()) {
                return Failed(WriteBackResult::BackupFailed, e);
            }
        } else if (struct stat st{}; os_.lstat(backup_.c_str(), &st) == 0) {
            return Failed(WriteBackResult::BackupFailed, EEXIST);
        }
        if (ForeignListInStickyFolder(list_)) {
            return WithoutLinks();
        }
        return WithLinks();
    }

private:
    // Renaming needs no right on the file itself, so the older backup's
    // inode, which may have other names, stays as it is.
    int MoveOlderBackupAside()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string aside = TempNameBeside(path_);
            int e = os_.rename2(backup_.c_str(), aside.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
            if (FlagUnoffered(e)) {
                struct stat st = {};
                if (os_.lstat(aside.c_str(), &st) == 0) {
                    continue; // taken
                }
                e = os_.rename(backup_.c_str(), aside.c_str()) == 0 ? 0 : errno;
            }
            if (e == 0) {
                aside_ = aside;
                return 0;
            }
            if (e != EEXIST) {
                return e;
            }
        }
        return EEXIST;
    }

    // The backup as a second name of the list; then the new file and the
    // list exchange their names, so that what had the list's name can be
    // checked to be the list and be given its name back should another
    // program have put a file there since the check.
    WriteBackReport WithLinks()
    {
        if (os_.link(path_.c_str(), backup_.c_str()) != 0) {
            const int e = errno;
            if (LinkUnsupported(e)) {
                return WithoutLinks();
            }
            // On a full file system the new file may have taken the room the
            // backup's name needs.
            const bool noRoom = e == ENOSPC || e == EDQUOT;
            return Failed(noRoom ? WriteBackResult::WriteFailed : WriteBackResult::BackupFailed, e);
        }
        backupIsOurs_ = true;
        if (!NameHoldsList(list_, backup_)) {
            return Failed(WriteBackResult::Changed, 0);
        }
        const std::string temp = output_.tempPath();
        if (os_.rename2(temp.c_str(), path_.c_str(), RENAME_EXCHANGE) == 0) {
            if (!NameHoldsList(list_, temp)) {
                os_.rename2(temp.c_str(), path_.c_str(), RENAME_EXCHANGE);
                return Failed(WriteBackResult::Changed, 0);
            }
            // A second name of the original, which is the backup now.
            if (os_.unlink(temp.c_str()) != 0) {
                return TakenBack(errno);
            }
        } else if (os_.rename(temp.c_str(), path_.c_str()) != 0) {
            // Without the exchange the new file is renamed over the list,
            // whose bytes stay under the backup name.
            return Failed(WriteBackResult::WriteFailed, errno);
        }
        output_.Release();
        return Done();
    }

    // Where hard links are refused: the new file takes the backup's name,
    // and then the list's name and the backup's are exchanged in one step,
    // so the list's name never leads nowhere.
    WriteBackReport WithoutLinks()
    {
        const std::string temp = output_.tempPath();
        if (os_.rename2(temp.c_str(), backup_.c_str(), RENAME_NOREPLACE) != 0) {
            const int e = errno;
            return FlagUnoffered(e) ? ByRenames() : Failed(WriteBackResult::BackupFailed, e);
        }
        backupIsOurs_ = true;
        if (os_.rename2(backup_.c_str(), path_.c_str(), RENAME_EXCHANGE) != 0) {
            const int e = errno;
            if (!FlagUnoffered(e)) {
                return Failed(WriteBackResult::BackupFailed, e);
            }
            // The new file goes back to its own name.
            if (os_.rename(backup_.c_str(), temp.c_str()) != 0) {
                return Failed(WriteBackResult::BackupFailed, errno);
            }
            backupIsOurs_ = false;
            return ByRenames();
        }
        if (!NameHoldsList(list_, backup_)) {
            os_.rename2(backup_.c_str(), path_.c_str(), RENAME_EXCHANGE);
            return Failed(WriteBackResult::Changed, 0);
        }
        backupIsOurs_ = false;
        output_.Release();
        return Done();
    }

    // Neither links nor an exchange of names (FAT on older kernels, some
    // network shares): the list takes the backup name and the complete new
    // file the list's name, two renames, between which the list's name leads
    // nowhere. The older backup cannot stay under its name meanwhile: it
    // waits under its hidden name, and a kill before the end leaves it there
    // for the next run to remove, as that run would replace it anyway. This
    // is the safest order there is without links: removed first, it would be
    // lost to a failure of any later step.
    WriteBackReport ByRenames()
    {
        if (os_.rename(path_.c_str(), backup_.c_str()) != 0) {
            return Failed(WriteBackResult::BackupFailed, errno);
        }
        if (!NameHoldsList(list_, backup_)) {
            os_.rename(backup_.c_str(), path_.c_str());
            return Failed(WriteBackResult::Changed, 0);
        }
        if (os_.rename(output_.tempPath().c_str(), path_.c_str()) != 0) {
            const int e = errno;
            os_.rename(backup_.c_str(), path_.c_str());
            return Failed(WriteBackResult::WriteFailed, e);
        }
        output_.Release();
        return Done();
    }

    // The new list and the backup are in place: the older backup goes.
    WriteBackReport Done()
    {
        if (!aside_.empty() && os_.unlink(aside_.c_str()) != 0 && errno != ENOENT) {
            return TakenBack(errno);
        }
        SyncFolder(FolderOf(path_));
        return {};
    }

    // After the new file took the list's name: the list takes it back in one
    // step from the backup name, and the new file goes with it.
    WriteBackReport TakenBack(int error)
    {
        os_.rename(backup_.c_str(), path_.c_str());
        backupIsOurs_ = false;
        return Failed(WriteBackResult::BackupFailed, error);
    }

    // Before the new file took the list's name: what this run put under the
    // backup name goes, an older backup gets it back, the new file goes.
    WriteBackReport Failed(WriteBackResult result, int error)
    {
        if (!aside_.empty()) {
            os_.rename(aside_.c_str(), backup_.c_str());
        } else if (backupIsOurs_) {
            os_.unlink(backup_.c_str());
        }
        output_.Discard();
        return {result, error};
    }

    const sys::Ops& os_;
    const HeldFile& list_;
    NewFile& output_;
    const std::string& path_;
    const std::string backup_;
    std::string aside_;         // the older backup's hidden name while it waits
    bool backupIsOurs_ = false; // this run put a name there
};

} // namespace

std::string BackupPathOf(const std::string& path)
{
    return path + ".BAK";
}

WriteBackReport ReplaceWithBackup(const std::string& path, std::string_view output)
{
    HeldFile::Result held = HeldFile::Open(path);
    if (held.failure != HoldFailure::None) {
        return {WriteBackResult::BackupFailed, held.error};
    }
    NewFile file;
    file.Create(held.file.filePath());
    file.Append(output.data(), output.size());
    return ReplaceWithBackup(held.file, file);
}

WriteBackReport ReplaceWithBackup(const HeldFile& list, NewFile& output)
{
    // The new file is complete and on the disk before any name is touched;
    // when it could not be written, nothing is.
    const FileError written = output.Finish(list.fd());
    if (!list.Unchanged()) {
        output.Discard();
        return {WriteBackResult::Changed, 0};
    }
    if (written) {
        return {WriteBackResult::WriteFailed, written.code};
    }
    return NameSteps(list, output).Run();
}

} // namespace lk
