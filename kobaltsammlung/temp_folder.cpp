#include "temp_folder.hpp"

#include "sys.hpp"
#include "temp_cleanup.hpp"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

namespace lk {
namespace {

constexpr std::string_view kMark = ".listenkamm-parts-";
constexpr std::string_view kInTempRoot = "listenkamm-parts-";
constexpr size_t kSuffixLength = 6;

std::string PrefixOf(const std::string& path)
{
    std::string base(BaseName(path));
    if (base.size() > 200) {
        base.resize(200);
    }
    return "." + base + std::string(kMark);
}

std::string RandomSuffix()
{
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kSuffixLength] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No randomness to be had: a name that the next attempt changes.
        static unsigned counter = 0;
        const unsigned seed = static_cast<unsigned>(::getpid()) * 7919U + counter++;
        for (size_t i = 0; i < kSuffixLength; ++i) {
            bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
        }
    }
    std::string suffix;
    for (const unsigned char b : bytes) {
        suffix += kLetters[b % kLetters.size()];
    }
    return suffix;
}

// Whether the folder open as fd is one this user made for a run: a folder
// of its own that no one else may enter.
bool OwnPrivateFolder(int fd)
{
    struct stat st = {};
    return sys::Current().fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0 && st.st_nlink > 0;
}

// Empties and removes a folder a killed run left: only one of this user that
// no run holds. Its files normally have no names; any with a name are
// removed with it. Another user's folder is not even entered.
void RemoveStale(const std::string& folder)
{
    const sys::Ops& os = sys::Current();
    struct stat st = {};
    if (os.lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return;
    }
    const int fd = os.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    if (OwnPrivateFolder(fd) && os.flock(fd, LOCK_EX | LOCK_NB) == 0) {
        std::vector<std::string> names;
        if (DIR* dir = ::fdopendir(::dup(fd))) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string_view name = entry->d_name;
                if (name != "." && name != "..") {
                    names.emplace_back(name);
                }
            }
            ::closedir(dir);
        }
        for (const std::string& name : names) {
            os.unlink((folder + "/" + name).c_str());
        }
        os.rmdir(folder.c_str());
    }
    os.close(fd);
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

std::string TempRoot()
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::string root = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

void RemoveStaleTempFolders(const std::string& path)
{
    RemoveStaleFolders(FolderOf(path), PrefixOf(path));
    RemoveStaleFolders(TempRoot(), std::string(kInTempRoot));
}

TempFolder::~TempFolder()
{
    Remove();
}

FileError TempFolder::Create(const std::string& path)
{
    return CreateIn(FolderOf(path), PrefixOf(path));
}

FileError TempFolder::CreateInTempRoot()
{
    return CreateIn(TempRoot(), std::string(kInTempRoot));
}

FileError TempFolder::CreateIn(const std::string& folder, const std::string& prefix)
{
    Remove();
    RemoveStaleFolders(folder, prefix);
    const sys::Ops& os = sys::Current();
    const InterruptionsHeld held; // until the folder is on the cleanup's list
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + "/" + prefix + RandomSuffix();
        if (os.mkdir(name.c_str(), 0700) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return {errno};
        }
        // Opened without following a link, and checked to be the folder just
        // made: in a folder everyone may write to, another user could have
        // put his own in its place.
        const int fd = os.open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd < 0) {
            const int error = errno;
            os.rmdir(name.c_str());
            return {error};
        }
        // Another run's cleanup may have taken the empty folder in the moment
        // before the lock: then it has no links left, and a new one is made.
        if (os.flock(fd, LOCK_EX) != 0) {
            const int error = errno;
            os.close(fd);
            os.rmdir(name.c_str());
            return {error};
        }
        if (!OwnPrivateFolder(fd)) {
            os.close(fd);
            os.rmdir(name.c_str()); // ours, or another's that takes nothing from it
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
    const sys::Ops& os = sys::Current();
    int fd = os.openat(fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
    // A file system without unnamed files: a named one, removed at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "f" + std::to_string(attempt) + "-" + std::to_string(::getpid());
        fd = os.openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (os.unlink((path_ + "/" + name).c_str()) != 0) {
                const int error = errno;
                os.close(fd);
                errno = error;
                return -1;
            }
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
    sys::Current().rmdir(path_.c_str());
    ForgetTempFile(cleanupTicket_);
    cleanupTicket_ = -1;
    sys::Current().close(fd_);
    fd_ = -1;
    path_.clear();
}

} // namespace lk
