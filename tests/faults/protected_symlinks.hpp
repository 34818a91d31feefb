// The kernel's protection of links in shared sticky folders, switched on
// for a test.
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace lk::faults {

// fs.protected_symlinks set to 1 while it lives, when it may be set. Tests
// that need it may run side by side: each holds a shared lock on a file in
// /tmp, which also keeps the value found before the first; the last to go
// puts that value back.
class ProtectedSymlinks
{
public:
    ProtectedSymlinks()
    {
        lock_ = ::open(kLockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_ >= 0 && ::flock(lock_, LOCK_EX) == 0) {
            char kept[16] = {};
            if (::pread(lock_, kept, sizeof kept - 1, 0) <= 0) {
                // Where it cannot be kept, the value stays 1 after the tests.
                const std::string found = Read();
                [[maybe_unused]] const ssize_t n = ::pwrite(lock_, found.data(), found.size(), 0);
            }
            on_ = Read() == "1" || (Write("1") && Read() == "1");
            ::flock(lock_, LOCK_SH);
        }
    }
    ~ProtectedSymlinks()
    {
        if (lock_ < 0) {
            return;
        }
        if (::flock(lock_, LOCK_EX | LOCK_NB) == 0) {
            char kept[16] = {};
            const ssize_t n = ::pread(lock_, kept, sizeof kept - 1, 0);
            if (n > 0 && std::string(kept, static_cast<size_t>(n)) != "1") {
                Write(std::string(kept, static_cast<size_t>(n)));
            }
            [[maybe_unused]] const int cleared = ::ftruncate(lock_, 0);
        }
        ::close(lock_);
    }
    ProtectedSymlinks(const ProtectedSymlinks&) = delete;
    ProtectedSymlinks& operator=(const ProtectedSymlinks&) = delete;

    bool on() const { return on_; }

private:
    static constexpr const char* kPath = "/proc/sys/fs/protected_symlinks";
    static constexpr const char* kLockPath = "/tmp/listenkamm-protected-symlinks.lock";
    static std::string Read()
    {
        // A file of /proc tells no size: read, not ReadFile.
        char value[16] = {};
        const int fd = ::open(kPath, O_RDONLY | O_CLOEXEC);
        const ssize_t n = fd < 0 ? -1 : ::read(fd, value, sizeof value - 1);
        ::close(fd);
        return n > 0 ? std::string(value, static_cast<size_t>(n) - 1) : std::string();
    }
    static bool Write(const std::string& value)
    {
        const int fd = ::open(kPath, O_WRONLY | O_CLOEXEC);
        const bool written =
            fd >= 0 && ::write(fd, value.data(), value.size()) == ssize_t(value.size());
        return ::close(fd) == 0 && written;
    }

    int lock_ = -1;
    bool on_ = false;
};

} // namespace lk::faults
