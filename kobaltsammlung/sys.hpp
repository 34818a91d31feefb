// The thin layer between the core and the operating system's file calls.
// Every file operation of the core goes through this table, so tests can make
// any single call fail (disk full, refused rename, short write) without root
// tricks or special file systems.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

namespace lk::sys {

struct Ops
{
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* buf, size_t count);
    ssize_t (*write)(int fd, const void* buf, size_t count);
    ssize_t (*writev)(int fd, const struct iovec* pieces, int count);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*fstat)(int fd, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    int (*chmod)(const char* path, mode_t mode);
    int (*fchmod)(int fd, mode_t mode);
    int (*unlink)(const char* path);
    int (*link)(const char* oldPath, const char* newPath);
    int (*rename)(const char* oldPath, const char* newPath);
    // Swaps the files under the two names in one step (renameat2 with
    // RENAME_EXCHANGE); fails with EINVAL or ENOSYS where the file system
    // cannot.
    int (*exchange)(const char* path1, const char* path2);
    // rename with RENAME_NOREPLACE or RENAME_EXCHANGE (renameat2); EINVAL
    // where the file system does not offer the flag.
    int (*rename2)(const char* oldPath, const char* newPath, unsigned flags);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
    ssize_t (*fgetxattr)(int fd, const char* name, void* value, size_t size);
    int (*flock)(int fd, int operation);
    // For the run in parts: its unnamed files in its private folder, and its
    // reads of the list and of its own files at a given place.
    int (*openat)(int folder, const char* path, int flags, mode_t mode);
    ssize_t (*pread)(int fd, void* buf, size_t count, off_t offset);
    int (*mkdir)(const char* path, mode_t mode);
    int (*rmdir)(const char* path);
};

// Closes fd through the table in force. Returns error, or the errno of the
// close when error is 0 and the close fails.
int CloseKeepingError(int fd, int error);

// The real system calls.
const Ops& RealOps();

// The table in force. Tests replace single entries and restore them after.
Ops& Current();

// Restores the real calls when it goes out of scope.
class ScopedOps
{
public:
    ScopedOps() : saved_(Current()) {}
    ~ScopedOps() { Current() = saved_; }
    ScopedOps(const ScopedOps&) = delete;
    ScopedOps& operator=(const ScopedOps&) = delete;

private:
    Ops saved_;
};

} // namespace lk::sys
