#include "undo.hpp"

#include "filter/writeback.hpp"
#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/sys.hpp"

#include <cerrno>
#include <random>
#include <sys/stat.h>

namespace lk {
namespace {

bool Unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

std::string HiddenNameBeside(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::random_device random;
    return folder + "/." + base + ".rueckgaengig-" + std::to_string(random());
}

// The swap in three steps, for file systems without a swap of their own.
UndoReport SwapInSteps(const std::string& path, const std::string& backup)
{
    const sys::Ops& os = sys::Current();
    std::string hidden;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        hidden = HiddenNameBeside(path);
        error = os.link(path.c_str(), hidden.c_str()) == 0 ? 0 : errno;
    }
    if (error != 0) {
        // Without a second name the list's name would stand empty for a
        // moment: refused.
        return {UndoResult::Failed, error};
    }
    if (os.rename(backup.c_str(), path.c_str()) != 0) {
        error = errno;
        os.unlink(hidden.c_str());
        return {UndoResult::Failed, error};
    }
    if (os.rename(hidden.c_str(), backup.c_str()) != 0) {
        // The original is back, but the filtered list would be left under
        // the hidden name: go back to where the undo started, again without
        // a moment in which the list's name stands empty.
        error = errno;
        if (os.link(path.c_str(), backup.c_str()) == 0) {
            os.rename(hidden.c_str(), path.c_str());
        }
        return {UndoResult::Failed, error};
    }
    return {};
}

} // namespace

UndoReport UndoRun(const std::string& path, const RunFiles* expected)
{
    const sys::Ops& os = sys::Current();
    const std::string backup = BackupPathOf(path);
    struct stat st
    {
    };
    if (os.lstat(backup.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return {UndoResult::NoBackup, errno};
        }
        return {UndoResult::Failed, errno};
    }
    if (!S_ISREG(st.st_mode)) {
        return {UndoResult::NotRegular, 0};
    }
    if (os.lstat(path.c_str(), &st) != 0) {
        // No list: the backup alone is not swapped with nothing.
        return {UndoResult::Failed, errno};
    }
    if (!S_ISREG(st.st_mode)) {
        return {UndoResult::NotRegular, 0};
    }
    if (expected != nullptr &&
        (IdentityOf(path) != expected->list || IdentityOf(backup) != expected->backup)) {
        return {UndoResult::Changed, 0};
    }
    if (os.exchange(path.c_str(), backup.c_str()) == 0) {
        return {};
    }
    if (const int error = errno; !Unsupported(error)) {
        return {UndoResult::Failed, error};
    }
    return SwapInSteps(path, backup);
}

} // namespace lk
