#include "temp_folder.hpp"

#include "sys.hpp"
#include "temp_cleanup.hpp"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace lk {
namespace {

constexpr std::string_view kMark = ".listenkamm-parts-";
constexpr size_t kSuffixLength = 6; // mkdtemp's

std::string PrefixOf(const std::string& path)
{
    std::string base(BaseName(path));
    if (base.size() > 200) {
        base.resize(200);
    }
    return "." + base + std::string(kMark);
}

// Empties and removes a folder a killed run left: only one of this user that
// no run holds. Its files normally have no names; any with a name are
// removed with it.
void RemoveStale(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (DIR* dir = ::fdopendir(::dup(fd))) {
            std::vector<std::string> names;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string_view name = entry->d_name;
                if (name != "." && name != "..") {
                    names.emplace_back(name);
                }
            }
            ::closedir(dir);
            for (const std::string& name : names) {
                ::unlinkat(fd, name.c_str(), 0);
            }
        }
        ::rmdir(folder.c_str());
    }
    ::close(fd);
}

void RemoveStaleFolders(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> stale;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name.size() == prefix.size() + kSuffixLength && name.starts_with(prefix)) {
                stale.push_back(folder + "/" + std::string(name));
            }
        }
        ::closedir(dir);
    }
    for (const std::string& path : stale) {
        RemoveStale(path);
    }
}

} // namespace

void RemoveStaleTempFolders(const std::string& path)
{
    RemoveStaleFolders(FolderOf(path), PrefixOf(path));
}

TempFolder::~TempFolder()
{
    Remove();
}

FileError TempFolder::Create(const std::string& path)
{
    Remove();
    const std::string folder = FolderOf(path);
    const std::string prefix = PrefixOf(path);
    RemoveStaleTempFolders(path);
    const InterruptionsHeld held; // until the folder is on the cleanup's list
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + "/" + prefix + std::string(kSuffixLength, 'X');
        if (::mkdtemp(name.data()) == nullptr) {
            return {errno};
        }
        const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Another run's cleanup may have taken the empty folder in the moment
        // before the lock: then it has no links left, and a new one is made.
        struct stat st
        {
        };
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        path_ = std::move(name);
        cleanupTicket_ = RememberTempFile(path_);
        return {};
    }
    return {EEXIST};
}

int TempFolder::NewFile() const
{
    int fd = ::openat(fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
    // A file system without unnamed files: a named one, removed at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "f" + std::to_string(attempt) + "-" + std::to_string(::getpid());
        fd = ::openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::unlinkat(fd_, name.c_str(), 0);
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

void TempFolder::Remove()
{
    if (fd_ < 0) {
        return;
    }
    ::rmdir(path_.c_str());
    ForgetTempFile(cleanupTicket_);
    cleanupTicket_ = -1;
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

} // namespace lk
