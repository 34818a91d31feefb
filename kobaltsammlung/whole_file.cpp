/*
 * Loads whole regular files, either copied into a ByteBuffer of large-block memory or mapped
 * read-only, and tells whether a path names a visible regular file and, if not, why. ReadWholeFile
 * and MapWholeFile both test FileExists first, so a missing or hidden file gives an empty result
 * with no error. They then open through OpenForReading, which rejects non-regular files. System
 * calls go through sys::Current(), and every descriptor is closed through sys::CloseKeepingError,
 * whose return value becomes the reported code. MappedFile owns both the mapping and its watch
 * registration and gives both up on destruction or move-assignment.
 */
#include "whole_file.hpp"

#include "memory.hpp"
#include "paths.hpp"
#include "shrink_guard.hpp"
#include "sys.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace lk {

namespace {
// Each read asks for at most 8 MiB (8 << 20 = 8388608 bytes).
constexpr size_t kReadSlice = size_t{8} << 20;
} // namespace

void ByteBuffer::Release::operator()(char* block) const
{
    // The deleter carries the block size because FreeLarge needs it back.
    FreeLarge(block, bytes);
}

ByteBuffer ByteBuffer::Allocate(size_t capacity)
{
    ByteBuffer buffer;
    buffer.data_ = std::unique_ptr<char[], Release>(static_cast<char*>(AllocateLarge(capacity)),
                                                    Release{capacity});
    // Capacity stays 0 when the allocation failed, so capacity() and valid() agree.
    if (buffer.data_) {
        buffer.capacity_ = capacity;
    }
    return buffer;
}

namespace {

// Opens a regular file for reading and tells its size. Returns the
// descriptor, or -1 with the errno of the failing call in error.
int OpenForReading(const std::string& path, struct stat& st, int& error)
{
    const sys::Ops& os = sys::Current();
    const int fd = os.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (os.fstat(fd, &st) != 0) {
        error = sys::CloseKeepingError(fd, errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        // Every non-regular file type is reported as EISDIR here.
        error = sys::CloseKeepingError(fd, EISDIR);
        return -1;
    }
    return fd;
}

} // namespace

bool FileExists(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    const std::string_view name = BaseName(path);
    // A base name that is empty or starts with '.' counts as no file, which also covers "." and
    // "..".
    if (name.empty() || name.front() == '.') {
        return false;
    }
    struct stat st = {};
    // stat follows symbolic links, so a link to a regular file counts as a file.
    if (sys::Current().stat(path.c_str(), &st) != 0) {
        return false;
    }
    return S_ISREG(st.st_mode);
}

std::string WhyNoFile(const std::string& path)
{
    struct stat st = {};
    if (sys::Current().stat(path.c_str(), &st) != 0) {
        const int error = errno;
        struct stat link = {};
        // stat failing with ENOENT while lstat finds a link means the link itself exists but its
        // target does not.
        if (error == ENOENT && sys::Current().lstat(path.c_str(), &link) == 0 &&
            S_ISLNK(link.st_mode)) {
            return "symbolische Verknüpfung ohne Ziel";
        }
        return SystemErrorText(error);
    }
    if (S_ISDIR(st.st_mode)) {
        return "ist ein Ordner";
    }
    if (S_ISFIFO(st.st_mode)) {
        return "ist eine Pipe (FIFO)";
    }
    if (S_ISSOCK(st.st_mode)) {
        return "ist ein Socket";
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        return "ist ein Gerät";
    }
    // The hidden-name test comes after the type tests, so a hidden folder is still reported as a
    // folder.
    const std::string_view name = BaseName(path);
    if (!name.empty() && name.front() == '.') {
        return "versteckte Datei";
    }
    return SystemErrorText(EISDIR);
}

ReadResult ReadWholeFile(const std::string& path, size_t slack)
{
    ReadResult result;
    if (!FileExists(path)) {
        // A missing file still gets a buffer with `slack` bytes of capacity; only a failed
        // allocation sets an error.
        result.bytes = ByteBuffer::Allocate(slack);
        if (!result.bytes.valid()) {
            result.error.code = ENOMEM;
        }
        return result;
    }
    const sys::Ops& os = sys::Current();
    struct stat st = {};
    const int fd = OpenForReading(path, st, result.error.code);
    if (fd < 0) {
        return result;
    }
    // The size at open time is only a first guess; the loop below copes with a file that grows or
    // shrinks meanwhile.
    size_t expected = static_cast<size_t>(st.st_size);
    ByteBuffer buffer = ByteBuffer::Allocate(expected + slack);
    if (!buffer.valid()) {
        result.error.code = sys::CloseKeepingError(fd, ENOMEM);
        return result;
    }
    size_t filled = 0;
    for (;;) {
        // The content area is full. A probe read into a local block tells whether the file has
        // grown, without writing into the slack.
        if (filled + slack == buffer.capacity()) {
            // The buffer holds as much as the file had when we asked. Make room
            // only if the file has grown since.
            char probe[4096];
            const ssize_t extra = os.read(fd, probe, sizeof probe);
            if (extra < 0) {
                result.error.code = sys::CloseKeepingError(fd, errno);
                return result;
            }
            if (extra == 0) {
                break;
            }
            ByteBuffer larger =
                ByteBuffer::Allocate(buffer.capacity() + buffer.capacity() / 2 + 65536);
            if (!larger.valid()) {
                result.error.code = sys::CloseKeepingError(fd, ENOMEM);
                return result;
            }
            std::memcpy(larger.data(), buffer.data(), filled);
            std::memcpy(larger.data() + filled, probe, static_cast<size_t>(extra));
            filled += static_cast<size_t>(extra);
            buffer = std::move(larger);
            continue;
        }
        // room excludes the slack, so the spare bytes at the end are never filled by file data.
        const size_t room = buffer.capacity() - slack - filled;
        const ssize_t n = os.read(fd, buffer.data() + filled, std::min(room, kReadSlice));
        if (n < 0) {
            result.error.code = sys::CloseKeepingError(fd, errno);
            return result;
        }
        // A read of 0 bytes is the end of the file; a file that shrank simply ends the loop with
        // fewer bytes.
        if (n == 0) {
            break;
        }
        filled += static_cast<size_t>(n);
    }
    buffer.setSize(filled);
    // An error from close replaces success, and the bytes are handed over only when no error
    // remains.
    result.error.code = sys::CloseKeepingError(fd, 0);
    if (!result.error) {
        result.bytes = std::move(buffer);
    }
    return result;
}

MappedFile::MappedFile(void* base, size_t size)
    : base_(base), size_(size), watch_(WatchMapping(base, size))
{
}

MappedFile::~MappedFile()
{
    Unmap();
}

void MappedFile::Unmap()
{
    // Resetting the fields after the test makes a second Unmap, and the destructor after a move,
    // do nothing.
    if (base_ != nullptr) {
        UnwatchMapping(watch_);
        ::munmap(base_, size_);
    }
    base_ = nullptr;
    size_ = 0;
    watch_ = -1;
}

bool MappedFile::cut() const
{
    // An empty or moved-from mapping passes watch -1.
    return MappingCut(watch_);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), size_(std::exchange(other.size_, 0)),
      watch_(std::exchange(other.watch_, -1))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    // Without this guard a self-move would unmap its own mapping.
    if (this != &other) {
        Unmap();
        base_ = std::exchange(other.base_, nullptr);
        size_ = std::exchange(other.size_, 0);
        watch_ = std::exchange(other.watch_, -1);
    }
    return *this;
}

MapResult MapWholeFile(const std::string& path)
{
    MapResult result;
    if (!FileExists(path)) {
        return result;
    }
    struct stat st = {};
    const int fd = OpenForReading(path, st, result.error.code);
    if (fd < 0) {
        return result;
    }
    result = MapOpenFile(fd);
    // The code from MapOpenFile is passed to the close, which may replace a success with its own
    // failure.
    result.error.code = sys::CloseKeepingError(fd, result.error.code);
    return result;
}

MapResult MapOpenFile(int fd)
{
    MapResult result;
    struct stat st = {};
    if (sys::Current().fstat(fd, &st) != 0) {
        result.error.code = errno;
        return result;
    }
    const auto size = static_cast<size_t>(st.st_size);
    // An empty file gives an empty mapping and no error instead of calling mmap with length 0.
    if (size == 0) {
        return result;
    }
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (base == MAP_FAILED) {
        // An EINVAL from mmap is reported as ENOMEM, the code the header gives for a file that
        // does not fit.
        result.error.code = errno == EINVAL ? ENOMEM : errno;
        return result;
    }
    // Start reading the whole file ahead; the walk touches all of it. What
    // is read now may come in huge pages, which the random reads of the
    // duplicates' first lines find faster (a file already in the cache keeps
    // the pages it has).
    ::madvise(base, size, MADV_HUGEPAGE);
    ::madvise(base, size, MADV_WILLNEED);
    // The private constructor registers the watch; the move assignment releases any mapping
    // result.file held before.
    result.file = MappedFile(base, size);
    return result;
}

} // namespace lk
