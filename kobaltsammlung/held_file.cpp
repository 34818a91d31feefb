#include "held_file.hpp"

#include "sys.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace lk {
namespace {

constexpr int kOpenFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

enum class LockState
{
    Held,
    Refused,   // another run holds it
    Unoffered, // the file system offers no lock for this file
};

// Takes the run's lock on the file open as fd. On NFS an exclusive lock needs
// the file open for writing: then it is opened once more that way, and fd
// becomes that descriptor.
LockState Lock(int& fd, const std::string& path)
{
    const sys::Ops& os = sys::Current();
    if (os.flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return LockState::Held;
    }
    if (errno == EWOULDBLOCK) {
        return LockState::Refused;
    }
    if (errno != EBADF) {
        return LockState::Unoffered;
    }
    const int writable = os.open(path.c_str(), O_RDWR | O_NOFOLLOW | kOpenFlags, 0);
    if (writable < 0) {
        return LockState::Unoffered;
    }
    if (os.flock(writable, LOCK_EX | LOCK_NB) == 0) {
        os.close(std::exchange(fd, writable));
        return LockState::Held;
    }
    const bool refused = errno == EWOULDBLOCK;
    os.close(writable);
    return refused ? LockState::Refused : LockState::Unoffered;
}

bool SameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when the name path itself (no link) is the file st describes.
bool LeadsTo(const std::string& path, const struct stat& st)
{
    struct stat named = {};
    return sys::Current().lstat(path.c_str(), &named) == 0 && SameFile(named, st);
}

// The path of the file open as fd, as the kernel found it; empty without
// /proc. A file removed meanwhile reads "<path> (deleted)", which then leads
// nowhere.
std::string PathOfOpenFile(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size() || target.front() != '/') {
        return {};
    }
    target.resize(static_cast<size_t>(n));
    return target;
}

} // namespace

std::string FollowLinks(const std::string& path, int& error)
{
    std::string current = path;
    error = 0;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st = {};
        if (sys::Current().lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
            return current; // gone meanwhile, or absurdly long: the open tells
        }
        target.resize(static_cast<size_t>(n));
        if (target.front() == '/' || current.find('/') == std::string::npos) {
            current = target;
        } else {
            current = FolderOf(current) + "/" + target;
        }
    }
    error = ELOOP;
    return current;
}

// Without /proc the links are read by hand: that only names the place, the
// file itself was opened by the kernel.
std::string WhereOpenFileLives(const std::string& path, int fd, const struct stat& st)
{
    if (LeadsTo(path, st)) {
        return path;
    }
    std::string real = PathOfOpenFile(fd);
    if (real.empty()) {
        int error = 0;
        real = FollowLinks(path, error);
    }
    return LeadsTo(real, st) ? real : std::string();
}

HeldFile::~HeldFile()
{
    if (fd_ >= 0) {
        sys::Current().close(fd_); // ends the lock
    }
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : path_(std::move(other.path_)), filePath_(std::move(other.filePath_)),
      fd_(std::exchange(other.fd_, -1)), opened_(other.opened_), locked_(other.locked_)
{
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) {
            sys::Current().close(fd_);
        }
        path_ = std::move(other.path_);
        filePath_ = std::move(other.filePath_);
        fd_ = std::exchange(other.fd_, -1);
        opened_ = other.opened_;
        locked_ = other.locked_;
    }
    return *this;
}

HeldFile::Result HeldFile::Open(const std::string& path)
{
    const sys::Ops& os = sys::Current();
    Result result;
    // The name may be moved to another file between the opening and the
    // lock (a run that just finished, an editor saving): then try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Through the name, so that the kernel follows the links and applies
        // its protections (fs.protected_symlinks: another user's link in a
        // sticky folder is refused). A link followed by hand can be swapped
        // for a decoy between the look and the open.
        int fd = os.open(path.c_str(), O_RDONLY | kOpenFlags, 0);
        if (fd < 0) {
            const int error = errno;
            const bool missing = error == ENOENT || error == ENOTDIR || error == ELOOP;
            return {{}, missing ? HoldFailure::NotFound : HoldFailure::Unreadable, error};
        }
        struct stat first = {};
        if (os.fstat(fd, &first) != 0 || !S_ISREG(first.st_mode)) {
            const int error = S_ISREG(first.st_mode) ? errno : EISDIR;
            os.close(fd);
            return {{}, HoldFailure::NotFound, error};
        }
        const std::string file = WhereOpenFileLives(path, fd, first);
        if (file.empty()) {
            os.close(fd);
            continue;
        }
        const LockState lock = Lock(fd, file);
        if (lock == LockState::Refused) {
            os.close(fd);
            return {{}, HoldFailure::Locked, EWOULDBLOCK};
        }
        // The lock may have reopened the file by its name: still the same
        // file, and the name still leads to it.
        struct stat st = {};
        if (os.fstat(fd, &st) != 0 || !SameFile(st, first) || !LeadsTo(file, st)) {
            os.close(fd);
            continue;
        }
        result.file.path_ = path;
        result.file.filePath_ = file;
        result.file.fd_ = fd;
        result.file.opened_ = st;
        result.file.locked_ = lock == LockState::Held;
        return result;
    }
    return {{}, HoldFailure::Unreadable, EAGAIN};
}

bool HeldFile::Is(const struct stat& st) const
{
    return SameFile(st, opened_);
}

bool HeldFile::Unchanged() const
{
    const sys::Ops& os = sys::Current();
    struct stat now = {};
    struct stat named = {};
    return fd_ >= 0 && os.fstat(fd_, &now) == 0 && os.lstat(filePath_.c_str(), &named) == 0 &&
           Is(named) && now.st_size == opened_.st_size && SameTime(now.st_mtim, opened_.st_mtim);
}

} // namespace lk
