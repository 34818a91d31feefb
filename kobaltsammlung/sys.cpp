/*
 * Builds the table of real system calls that every core file operation goes through. The blocking
 * calls open, read, write, writev, flock, openat and pread are retried while a signal interrupts
 * them. Current hands out one mutable copy of that table, which tests change and ScopedOps
 * restores, while RealOps always gives the untouched original.
 */
#include "sys.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace lk::sys {
namespace {

int RealOpen(const char* path, int flags, mode_t mode)
{
    int fd;
    // Only EINTR is retried. A short read or write is returned to the caller as it is.
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t RealRead(int fd, void* buf, size_t count)
{
    ssize_t n;
    do {
        n = ::read(fd, buf, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t RealWrite(int fd, const void* buf, size_t count)
{
    ssize_t n;
    do {
        n = ::write(fd, buf, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t RealWritev(int fd, const struct iovec* pieces, int count)
{
    ssize_t n;
    do {
        n = ::writev(fd, pieces, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

int RealStat(const char* path, struct stat* st)
{
    return ::stat(path, st);
}
int RealLstat(const char* path, struct stat* st)
{
    return ::lstat(path, st);
}

int RealExchange(const char* path1, const char* path2)
{
    // Both paths are resolved against the current directory, the same as rename.
    return ::renameat2(AT_FDCWD, path1, AT_FDCWD, path2, RENAME_EXCHANGE);
}

int RealRename2(const char* oldPath, const char* newPath, unsigned flags)
{
    return ::renameat2(AT_FDCWD, oldPath, AT_FDCWD, newPath, flags);
}

int RealFlock(int fd, int operation)
{
    int r;
    do {
        r = ::flock(fd, operation);
    } while (r < 0 && errno == EINTR);
    return r;
}

int RealOpenat(int folder, const char* path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::openat(folder, path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t RealPread(int fd, void* buf, size_t count, off_t offset)
{
    ssize_t n;
    do {
        n = ::pread(fd, buf, count, offset);
    } while (n < 0 && errno == EINTR);
    return n;
}

// The entries are matched to the fields of Ops by position alone, so they must keep the order of
// its declaration.
const Ops kReal = {
    RealOpen,    RealRead,  RealWrite,    RealWritev,  ::fsync,  ::close,
    ::fstat,     RealStat,  RealLstat,    ::chmod,     ::fchmod, ::unlink,
    ::link,      ::rename,  RealExchange, RealRename2, ::fchown, ::fsetxattr,
    ::fgetxattr, RealFlock, RealOpenat,   RealPread,   ::mkdir,  ::rmdir,
};

} // namespace

int CloseKeepingError(int fd, int error)
{
    // The first error wins. With an error of 0 and a close that fails with EIO, the result is EIO.
    // With ENOSPC given, ENOSPC is kept even when the close fails as well.
    if (Current().close(fd) != 0 && error == 0) {
        return errno;
    }
    return error;
}

const Ops& RealOps()
{
    return kReal;
}

Ops& Current()
{
    // This copy is made from kReal on first use, and every later change to it is seen by all
    // callers.
    static Ops ops = kReal;
    return ops;
}

} // namespace lk::sys
