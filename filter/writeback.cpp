#include "writeback.hpp"

#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/sys.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace lk {
namespace {

// Clears a read-only state: adds the owner's write permission. A symbolic
// link has no permissions of its own and is left alone, so nothing outside
// is changed through one. Returns 0 or the errno of the failure.
int MakeWritable(const std::string& path)
{
    const sys::Ops& os = sys::Current();
    struct stat st
    {
    };
    if (os.lstat(path.c_str(), &st) != 0) {
        return errno;
    }
    if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR) != 0) {
        return 0;
    }
    if (os.chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) {
        return errno;
    }
    return 0;
}

void Remember(int& first, int error)
{
    if (first == 0) {
        first = error;
    }
}

// A hard link is refused by file systems without them (FAT, many network
// shares) and for other users' files under protected_hardlinks.
bool LinkUnsupported(int error)
{
    return error == EPERM || error == EXDEV || error == EOPNOTSUPP || error == ENOSYS ||
           error == EMLINK;
}

} // namespace

std::string BackupPathOf(const std::string& path)
{
    return path + ".BAK";
}

std::optional<mode_t> FilteredListMode(const std::string& path)
{
    struct stat st
    {
    };
    if (sys::Current().stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return (st.st_mode & 0777) | S_IWUSR;
}

WriteBackReport ReplaceWithBackup(const std::string& path, std::string_view output)
{
    NewFile file;
    file.Create(path, FilteredListMode(path));
    file.Append(output.data(), output.size());
    return ReplaceWithBackup(path, file);
}

WriteBackReport ReplaceWithBackup(const std::string& path, NewFile& output)
{
    const sys::Ops& os = sys::Current();
    const std::string backup = BackupPathOf(path);
    WriteBackReport report;

    // Step 1: remove an older backup. Every operation is tried; a failure is
    // remembered and counts at the checkpoint.
    int failure = 0;
    if (FileExists(backup)) {
        if (const int e = MakeWritable(backup)) {
            Remember(failure, e);
        }
        if (os.unlink(backup.c_str()) != 0) {
            Remember(failure, errno);
        }
    }
    if (failure != 0) {
        return {WriteBackResult::BackupFailed, failure};
    }

    // Step 2: make the backup. The original is linked to the backup name
    // first, so the list's name keeps the original until the new file
    // replaces it in one rename. Where links are not possible, it is renamed.
    const int resetError = MakeWritable(path);
    Remember(failure, resetError);
    bool linked = false;
    bool moved = false;
    struct stat existing
    {
    };
    if (os.lstat(backup.c_str(), &existing) == 0) {
        // Something the search did not report (a folder, a hidden or dangling
        // link) holds the backup name: never replace it silently.
        Remember(failure, EEXIST);
    } else if (os.link(path.c_str(), backup.c_str()) == 0) {
        linked = true;
    } else if (const int e = errno; (e == ENOSPC || e == EDQUOT) && output.open()) {
        // The new file, written first, took the room the backup's name
        // needs. The backup comes first: give the new file up, and the write
        // is reported as failed once the backup is made.
        output.Abandon(e);
        if (os.link(path.c_str(), backup.c_str()) == 0) {
            linked = true;
        } else {
            Remember(failure, errno);
        }
    } else if (!LinkUnsupported(e)) {
        Remember(failure, e);
    } else if (os.rename(path.c_str(), backup.c_str()) == 0) {
        moved = true;
    } else {
        Remember(failure, errno);
    }
    if (failure != 0) {
        // The backup may have been made although its step failed: undo it,
        // so the list is where the user left it and the message is true.
        if (linked) {
            os.unlink(backup.c_str());
        } else if (moved) {
            os.rename(backup.c_str(), path.c_str());
        }
        return {WriteBackResult::BackupFailed, failure};
    }

    // Step 3: the new file, written meanwhile, is flushed and takes the name.
    if (const FileError e = output.Commit()) {
        return {WriteBackResult::WriteFailed, e.code};
    }
    return report;
}

} // namespace lk
