#include "held_file.hpp"

#include "sys.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace lk {
namespace {

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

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
    const int writable = os.open(path.c_str(), O_RDWR | kOpenFlags, 0);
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

} // namespace

std::string FollowLinks(const std::string& path, int& error)
{
    std::string current = path;
    error = 0;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st
        {
        };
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
        int error = 0;
        const std::string file = FollowLinks(path, error);
        if (error != 0) {
            return {{}, HoldFailure::NotFound, error};
        }
        int fd = os.open(file.c_str(), O_RDONLY | kOpenFlags, 0);
        if (fd < 0) {
            error = errno;
            if (error == ELOOP) {
                continue; // became a link meanwhile
            }
            const bool missing = error == ENOENT || error == ENOTDIR;
            return {{}, missing ? HoldFailure::NotFound : HoldFailure::Unreadable, error};
        }
        struct stat st
        {
        };
        if (os.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            error = S_ISREG(st.st_mode) ? errno : EISDIR;
            os.close(fd);
            return {{}, HoldFailure::NotFound, error};
        }
        const LockState lock = Lock(fd, file);
        struct stat named
        {
        };
        if (lock == LockState::Refused) {
            os.close(fd);
            return {{}, HoldFailure::Locked, EWOULDBLOCK};
        }
        if (os.fstat(fd, &st) != 0 || os.lstat(file.c_str(), &named) != 0 ||
            named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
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
    return st.st_dev == opened_.st_dev && st.st_ino == opened_.st_ino;
}

bool HeldFile::Unchanged() const
{
    const sys::Ops& os = sys::Current();
    struct stat now
    {
    };
    struct stat named
    {
    };
    return fd_ >= 0 && os.fstat(fd_, &now) == 0 && os.lstat(filePath_.c_str(), &named) == 0 &&
           Is(named) && now.st_size == opened_.st_size && SameTime(now.st_mtim, opened_.st_mtim);
}

} // namespace lk
