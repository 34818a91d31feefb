#include "writeback.hpp"

#include "kobaltsammlung/sys.hpp"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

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
    struct stat st
    {
    };
    return sys::Current().lstat(name.c_str(), &st) == 0 && list.Is(st);
}

// Step 1: removes an older backup. Removing a file needs no right on the file
// itself, so its inode, which may have other names, is left as it is.
int RemoveOlderBackup(const std::string& backup)
{
    if (FileExists(backup) && sys::Current().unlink(backup.c_str()) != 0) {
        return errno;
    }
    return 0;
}

// The write failed before anything was renamed: the backup is still made, so
// that the message about the failed write can name it.
WriteBackReport BackupOnly(const HeldFile& list, const std::string& backup, int writeError)
{
    const sys::Ops& os = sys::Current();
    const std::string& path = list.filePath();
    if (os.link(path.c_str(), backup.c_str()) != 0) {
        if (const int e = errno; !LinkUnsupported(e)) {
            return {WriteBackResult::BackupFailed, e};
        }
        if (os.rename(path.c_str(), backup.c_str()) != 0) {
            return {WriteBackResult::BackupFailed, errno};
        }
    }
    return {WriteBackResult::WriteFailed, writeError};
}

// Step 3 with the backup made as a second name of the list: the new file
// takes the list's name. Where the file system offers it, the two names are
// exchanged, so that what had the list's name can be checked to be the list
// and be given its name back should another program have put a file there
// since the check.
WriteBackReport PutBesideLink(const HeldFile& list, NewFile& output, const std::string& backup)
{
    const sys::Ops& os = sys::Current();
    const std::string& path = list.filePath();
    const std::string temp = output.tempPath();
    if (!temp.empty() && os.rename2(temp.c_str(), path.c_str(), RENAME_EXCHANGE) == 0) {
        if (NameHoldsList(list, temp)) {
            os.unlink(temp.c_str()); // a second name of the original, now the backup
            output.Release();
            SyncFolder(FolderOf(path));
            return {};
        }
        os.rename2(temp.c_str(), path.c_str(), RENAME_EXCHANGE);
        os.unlink(backup.c_str());
        output.Discard();
        return {WriteBackResult::Changed, 0};
    }
    if (const FileError e = output.Commit()) {
        return {WriteBackResult::WriteFailed, e.code};
    }
    return {};
}

// Where neither links nor an exchange of names are offered: the list takes
// the backup name and the complete new file the list's name, two renames.
WriteBackReport RenameIntoPlace(const HeldFile& list, NewFile& output, const std::string& backup)
{
    const sys::Ops& os = sys::Current();
    const std::string& path = list.filePath();
    if (os.rename(path.c_str(), backup.c_str()) != 0) {
        return {WriteBackResult::BackupFailed, errno};
    }
    if (!NameHoldsList(list, backup)) {
        os.rename(backup.c_str(), path.c_str());
        return {WriteBackResult::Changed, 0};
    }
    if (const FileError e = output.Commit()) {
        return {WriteBackResult::WriteFailed, e.code};
    }
    return {};
}

// Where hard links are refused: the new file takes the backup's name, and
// then the list's name and the backup's are exchanged in one step, so the
// list's name never leads nowhere. A file system without the exchange gets
// the two renames.
WriteBackReport SwapIntoPlace(const HeldFile& list, NewFile& output, const std::string& backup)
{
    const sys::Ops& os = sys::Current();
    const std::string& path = list.filePath();
    const std::string temp = output.tempPath();
    if (os.rename2(temp.c_str(), backup.c_str(), RENAME_NOREPLACE) != 0) {
        if (const int e = errno; !FlagUnoffered(e)) {
            return {WriteBackResult::BackupFailed, e};
        }
        return RenameIntoPlace(list, output, backup);
    }
    if (os.rename2(backup.c_str(), path.c_str(), RENAME_EXCHANGE) == 0) {
        output.Release();
        if (NameHoldsList(list, backup)) {
            SyncFolder(FolderOf(path));
            return {};
        }
        os.rename2(backup.c_str(), path.c_str(), RENAME_EXCHANGE);
        os.unlink(backup.c_str()); // the new file
        return {WriteBackResult::Changed, 0};
    }
    const int e = errno;
    // The new file goes back to its own name.
    if (os.rename(backup.c_str(), temp.c_str()) != 0) {
        const int back = errno;
        os.unlink(backup.c_str());
        output.Release();
        return {WriteBackResult::BackupFailed, back};
    }
    if (!FlagUnoffered(e)) {
        return {WriteBackResult::BackupFailed, e};
    }
    return RenameIntoPlace(list, output, backup);
}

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
    const sys::Ops& os = sys::Current();
    const std::string& path = list.filePath();
    const std::string backup = BackupPathOf(path);

    // The new file is complete and on the disk before the list's name is
    // touched; a failure to write it is reported once the backup is made.
    const FileError written = output.Finish(list.fd());
    if (!list.Unchanged()) {
        output.Discard();
        return {WriteBackResult::Changed, 0};
    }

    // Step 1: remove an older backup.
    if (const int e = RemoveOlderBackup(backup)) {
        return {WriteBackResult::BackupFailed, e};
    }

    // Step 2: make the backup, as a second name of the list where links are
    // offered. Something the search did not report (a folder, a hidden or
    // dangling link) under the backup name is never replaced silently.
    struct stat existing
    {
    };
    if (os.lstat(backup.c_str(), &existing) == 0) {
        return {WriteBackResult::BackupFailed, EEXIST};
    }
    if (written) {
        return BackupOnly(list, backup, written.code);
    }
    if (os.link(path.c_str(), backup.c_str()) == 0) {
        if (!NameHoldsList(list, backup)) {
            os.unlink(backup.c_str());
            output.Discard();
            return {WriteBackResult::Changed, 0};
        }
        return PutBesideLink(list, output, backup); // step 3
    }
    const int e = errno;
    if (e == ENOSPC || e == EDQUOT) {
        // The new file took the room the backup's name needs. The backup
        // comes first: the new file is given up, and the write is reported as
        // failed once the backup is made.
        output.Abandon(e);
        return BackupOnly(list, backup, e);
    }
    if (!LinkUnsupported(e)) {
        return {WriteBackResult::BackupFailed, e};
    }
    return SwapIntoPlace(list, output, backup); // steps 2 and 3 together
}

} // namespace lk
