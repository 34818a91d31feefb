#include "files.hpp"

#include "memory.hpp"
#include "sys.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <random>
#include <sys/file.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace lk {

namespace {
constexpr size_t kReadSlice = size_t{8} << 20;
constexpr size_t kPendingBytes = size_t{16} << 20; // written in batches of this size
constexpr size_t kPendingPieces = 1024;            // at most IOV_MAX pieces in one call
constexpr uint64_t kFlushAhead = uint64_t{32} << 20;
} // namespace

void ByteBuffer::Release::operator()(char* block) const
{
    FreeLarge(block, bytes);
}

ByteBuffer ByteBuffer::Allocate(size_t capacity)
{
    ByteBuffer buffer;
    buffer.data_ = std::unique_ptr<char[], Release>(static_cast<char*>(AllocateLarge(capacity)),
                                                    Release{capacity});
    if (buffer.data_) {
        buffer.capacity_ = capacity;
    }
    return buffer;
}

namespace {

std::string_view BaseName(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

int CloseKeepingError(int fd, int error)
{
    if (sys::Current().close(fd) != 0 && error == 0) {
        return errno;
    }
    return error;
}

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
        error = CloseKeepingError(fd, errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = CloseKeepingError(fd, EISDIR);
        return -1;
    }
    return fd;
}

// Flushes a folder's entries, so that a rename inside it survives a crash.
void SyncFolder(const std::string& folder)
{
    const int fd = sys::Current().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
        sys::Current().fsync(fd);
        sys::Current().close(fd);
    }
}

constexpr std::string_view kTempMark = ".listenkamm-";
constexpr size_t kTempSuffixLength = 8;

std::string RandomSuffix()
{
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937_64 engine{std::random_device{}()};
    std::string suffix(kTempSuffixLength, 'x');
    for (char& c : suffix) {
        c = kChars[engine() % (sizeof(kChars) - 1)];
    }
    return suffix;
}

bool IsAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// True for the name of a temporary file that a write of base makes:
// "." base ".listenkamm-" and eight letters or digits.
bool IsTempNameOf(std::string_view name, std::string_view base)
{
    const size_t prefix = 1 + base.size() + kTempMark.size();
    if (name.size() != prefix + kTempSuffixLength || name.front() != '.' ||
        name.substr(1, base.size()) != base ||
        name.substr(1 + base.size(), kTempMark.size()) != kTempMark) {
        return false;
    }
    for (const char c : name.substr(prefix)) {
        if (!IsAsciiLetterOrDigit(c)) {
            return false;
        }
    }
    return true;
}

// Removes the temporary files that earlier writes of the same file left when
// they were killed before they could rename or remove them. A write holds a
// lock on its temporary file as long as it exists, so only regular files of
// this user that nobody holds are removed; links and the rest stay.
void RemoveStaleTemps(const std::string& folder, std::string_view base)
{
    const sys::Ops& os = sys::Current();
    std::vector<std::string> stale;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (IsTempNameOf(entry->d_name, base)) {
                stale.push_back(folder + "/" + entry->d_name);
            }
        }
        ::closedir(dir);
    }
    for (const std::string& temp : stale) {
        const int fd = os.open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
        if (fd < 0) {
            continue;
        }
        struct stat held
        {
        };
        struct stat named
        {
        };
        if (os.fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && os.lstat(temp.c_str(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            os.unlink(temp.c_str());
        }
        os.close(fd);
    }
}

} // namespace

bool FileExists(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    const std::string_view name = BaseName(path);
    if (name.empty() || name.front() == '.') {
        return false;
    }
    struct stat st
    {
    };
    if (sys::Current().stat(path.c_str(), &st) != 0) {
        return false;
    }
    return S_ISREG(st.st_mode);
}

ReadResult ReadWholeFile(const std::string& path, size_t slack)
{
    ReadResult result;
    if (!FileExists(path)) {
        result.bytes = ByteBuffer::Allocate(slack);
        if (!result.bytes.valid()) {
            result.error.code = ENOMEM;
        }
        return result;
    }
    const sys::Ops& os = sys::Current();
    struct stat st
    {
    };
    const int fd = OpenForReading(path, st, result.error.code);
    if (fd < 0) {
        return result;
    }
    size_t expected = static_cast<size_t>(st.st_size);
    ByteBuffer buffer = ByteBuffer::Allocate(expected + slack);
    if (!buffer.valid()) {
        result.error.code = CloseKeepingError(fd, ENOMEM);
        return result;
    }
    size_t filled = 0;
    for (;;) {
        if (filled + slack == buffer.capacity()) {
            // The buffer holds as much as the file had when we asked. Make room
            // only if the file has grown since.
            char probe[4096];
            const ssize_t extra = os.read(fd, probe, sizeof probe);
            if (extra < 0) {
                result.error.code = CloseKeepingError(fd, errno);
                return result;
            }
            if (extra == 0) {
                break;
            }
            ByteBuffer larger =
                ByteBuffer::Allocate(buffer.capacity() + buffer.capacity() / 2 + 65536);
            if (!larger.valid()) {
                result.error.code = CloseKeepingError(fd, ENOMEM);
                return result;
            }
            std::memcpy(larger.data(), buffer.data(), filled);
            std::memcpy(larger.data() + filled, probe, static_cast<size_t>(extra));
            filled += static_cast<size_t>(extra);
            buffer = std::move(larger);
            continue;
        }
        const size_t room = buffer.capacity() - slack - filled;
        const ssize_t n = os.read(fd, buffer.data() + filled, std::min(room, kReadSlice));
        if (n < 0) {
            result.error.code = CloseKeepingError(fd, errno);
            return result;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<size_t>(n);
    }
    buffer.setSize(filled);
    result.error.code = CloseKeepingError(fd, 0);
    if (!result.error) {
        result.bytes = std::move(buffer);
    }
    return result;
}

MappedFile::~MappedFile()
{
    if (base_ != nullptr) {
        ::munmap(base_, size_);
    }
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        if (base_ != nullptr) {
            ::munmap(base_, size_);
        }
        base_ = std::exchange(other.base_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MapResult MapWholeFile(const std::string& path)
{
    MapResult result;
    if (!FileExists(path)) {
        return result;
    }
    struct stat st
    {
    };
    const int fd = OpenForReading(path, st, result.error.code);
    if (fd < 0) {
        return result;
    }
    const auto size = static_cast<size_t>(st.st_size);
    if (size == 0) {
        result.error.code = CloseKeepingError(fd, 0);
        return result;
    }
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (base == MAP_FAILED) {
        result.error.code = CloseKeepingError(fd, errno == EINVAL ? ENOMEM : errno);
        return result;
    }
    // Start reading the whole file ahead; the walk touches all of it. What
    // is read now may come in huge pages, which the random reads of the
    // duplicates' first lines find faster (a file already in the cache keeps
    // the pages it has).
    ::madvise(base, size, MADV_HUGEPAGE);
    ::madvise(base, size, MADV_WILLNEED);
    result.file = MappedFile(base, size);
    result.error.code = CloseKeepingError(fd, 0);
    return result;
}

// Writes a large new file from a thread of its own: the bytes are copied into
// a few blocks of memory that are aligned as the disk needs them, and each
// full block is written while the next fills. The file's aligned stretches are
// written past the file cache (O_DIRECT); the unaligned ends of the whole, and
// everything on a file system that does not allow that, go through the cache.
class NewFile::DirectWriter
{
public:
    static constexpr size_t kAlign = 4096;
    static constexpr size_t kBlock = size_t{4} << 20;
    static constexpr int kBlocks = 3;

    // offset is where the file's end is now.
    DirectWriter(int fd, uint64_t offset) : fd_(fd), offset_(offset)
    {
        for (ByteBuffer& buffer : buffers_) {
            buffer = ByteBuffer::Allocate(kBlock + kAlign);
            if (!buffer.valid()) {
                throw std::bad_alloc();
            }
        }
        // The data in a block sits where it will sit within a disk block.
        start_[0] = fill_ = static_cast<size_t>(offset % kAlign);
        thread_ = std::thread([this] { Work(); });
    }

    // Blocks not written by now are dropped: Finish waits for them.
    ~DirectWriter()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    DirectWriter(const DirectWriter&) = delete;
    DirectWriter& operator=(const DirectWriter&) = delete;

    // Copies the bytes into the blocks; returns the writer's first failure,
    // after which nothing more is taken.
    int Append(const char* bytes, size_t size)
    {
        while (size > 0 && error_ == 0) {
            const size_t n = std::min(size, kBlock - fill_);
            std::memcpy(buffers_[current_].data() + fill_, bytes, n);
            fill_ += n;
            bytes += n;
            size -= n;
            if (fill_ == kBlock) {
                Submit();
            }
        }
        return error_;
    }

    // Writes what is left and waits for the disk; returns the first failure.
    int Finish()
    {
        if (error_ == 0 && fill_ > start_[current_]) {
            Submit();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return queued_ == 0 || error_ != 0; });
        return error_;
    }

private:
    // Hands the current block to the thread and takes the next free one.
    void Submit()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        end_[current_] = fill_;
        ++queued_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return queued_ < kBlocks || error_ != 0; });
        if (error_ == 0) {
            current_ = (current_ + 1) % kBlocks;
            start_[current_] = fill_ = 0;
        }
    }

    void Work()
    {
        int next = 0;
        for (;;) {
            size_t start = 0;
            size_t end = 0;
            bool skip = false;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return queued_ > 0 || quit_; });
                if (queued_ == 0) {
                    return;
                }
                start = start_[next];
                end = end_[next];
                skip = error_ != 0 || quit_;
            }
            const int error = skip ? 0 : WriteBlock(buffers_[next].data(), start, end);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (error != 0 && error_ == 0) {
                    error_ = error;
                }
                --queued_;
            }
            changed_.notify_all();
            next = (next + 1) % kBlocks;
        }
    }

    // Writes [start, end) of a block: its whole disk blocks directly, the
    // pieces before and after them through the cache.
    int WriteBlock(const char* block, size_t start, size_t end)
    {
        const size_t alignedStart = std::min(end, (start + kAlign - 1) / kAlign * kAlign);
        const size_t alignedEnd = std::max(alignedStart, end / kAlign * kAlign);
        if (int e = WriteAll(block + start, alignedStart - start, false)) {
            return e;
        }
        if (int e = WriteAll(block + alignedStart, alignedEnd - alignedStart, true)) {
            return e;
        }
        return WriteAll(block + alignedEnd, end - alignedEnd, false);
    }

    int WriteAll(const char* bytes, size_t size, bool direct)
    {
        if (size == 0) {
            return 0;
        }
        SetDirect(direct && directAllowed_);
        const sys::Ops& os = sys::Current();
        while (size > 0) {
            iovec piece{const_cast<char*>(bytes), size};
            const ssize_t n = os.writev(fd_, &piece, 1);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EINVAL && directOn_) {
                // The file system took the flag but not the write.
                directAllowed_ = false;
                SetDirect(false);
                continue;
            }
            if (n <= 0) {
                return n < 0 ? errno : EIO;
            }
            bytes += n;
            size -= static_cast<size_t>(n);
            offset_ += static_cast<uint64_t>(n);
            if (directOn_ && (size % kAlign != 0 || offset_ % kAlign != 0)) {
                SetDirect(false); // a short write left the rest unaligned
            }
        }
        return 0;
    }

    void SetDirect(bool on)
    {
        if (on == directOn_) {
            return;
        }
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) != 0) {
            directAllowed_ = directAllowed_ && !on;
            return;
        }
        directOn_ = on;
    }

    int fd_;
    uint64_t offset_;       // the writer thread's place in the file
    bool directOn_ = false; // only the writer thread touches these two
    bool directAllowed_ = true;
    ByteBuffer buffers_[kBlocks]; // the blocks, freed also when the constructor gives up
    size_t start_[kBlocks] = {};  // where a block's data starts and ends
    size_t end_[kBlocks] = {};
    int current_ = 0; // the block being filled, and how far
    size_t fill_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    int queued_ = 0; // full blocks the thread has not written yet
    std::atomic<int> error_{0};
    bool quit_ = false;
    std::thread thread_;
};

NewFile::NewFile() = default;

NewFile::~NewFile()
{
    Discard();
}

FileError NewFile::Create(const std::string& path, std::optional<mode_t> mode)
{
    const sys::Ops& os = sys::Current();
    Discard();
    path_ = path;
    folder_ = FolderOf(path);
    error_ = 0;
    written_ = flushStartedAt_ = 0;
    // The temporary name is hidden, so no list run ever takes it for a list.
    std::string base(BaseName(path));
    if (base.size() > 200) {
        base.resize(200);
    }
    RemoveStaleTemps(folder_, base);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp_ = folder_ + "/." + base + std::string(kTempMark) + RandomSuffix();
        fd = os.open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            error_ = errno;
            temp_.clear();
            return {error_};
        }
        // Held until the file is renamed or removed, so that another run's
        // cleanup leaves it alone. Should that cleanup have removed it in the
        // moment before the lock, take a new name.
        struct stat st
        {
        };
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && os.fstat(fd, &st) == 0 && st.st_nlink == 0) {
            os.close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        error_ = EEXIST;
        temp_.clear();
        return {error_};
    }
    fd_ = fd;
    if (mode && os.fchmod(fd_, *mode) != 0) {
        error_ = errno;
    }
    return {error_};
}

void NewFile::StartDirect()
{
    try {
        direct_ = std::make_unique<DirectWriter>(fd_, written_);
    } catch (const std::exception&) {
        // No memory or no thread for it: the file cache it is.
    }
}

void NewFile::Append(const char* bytes, size_t size)
{
    if (error_ != 0 || fd_ < 0 || size == 0) {
        return;
    }
    if (direct_) {
        written_ += size;
        if (const int error = direct_->Append(bytes, size)) {
            error_ = error;
            Discard(); // as below: the space goes back at once
        }
        return;
    }
    // Pieces that continue each other go out as one.
    if (!pending_.empty()) {
        iovec& last = pending_.back();
        if (static_cast<const char*>(last.iov_base) + last.iov_len == bytes) {
            last.iov_len += size;
            pendingBytes_ += size;
            if (pendingBytes_ >= kPendingBytes) {
                WritePending();
            }
            return;
        }
    }
    pending_.push_back({const_cast<char*>(bytes), size});
    pendingBytes_ += size;
    if (pending_.size() >= kPendingPieces || pendingBytes_ >= kPendingBytes) {
        WritePending();
    }
}

void NewFile::WritePending()
{
    const sys::Ops& os = sys::Current();
    size_t first = 0;
    while (error_ == 0 && first < pending_.size()) {
        const ssize_t n =
            os.writev(fd_, pending_.data() + first, static_cast<int>(pending_.size() - first));
        if (n <= 0) {
            // Give the space back at once (a full disk is the usual reason):
            // the backup that comes before the write is reported must not
            // fail for want of it.
            error_ = n < 0 ? errno : EIO;
            Discard();
            break;
        }
        written_ += static_cast<uint64_t>(n);
        // Skip what went out; a short write leaves part of a piece.
        auto left = static_cast<size_t>(n);
        while (first < pending_.size() && left >= pending_[first].iov_len) {
            left -= pending_[first].iov_len;
            ++first;
        }
        if (left > 0) {
            pending_[first].iov_base = static_cast<char*>(pending_[first].iov_base) + left;
            pending_[first].iov_len -= left;
        }
    }
    pending_.clear();
    pendingBytes_ = 0;
    if (error_ == 0 && written_ >= kDirectFrom) {
        StartDirect();
        if (direct_) {
            return;
        }
    }
    // Let the disk start on what is written while more is being made, so
    // that the flush at the end has little left to wait for.
    if (error_ == 0 && written_ - flushStartedAt_ >= kFlushAhead) {
        ::sync_file_range(fd_, static_cast<off64_t>(flushStartedAt_),
                          static_cast<off64_t>(written_ - flushStartedAt_), SYNC_FILE_RANGE_WRITE);
        flushStartedAt_ = written_;
    }
}

FileError NewFile::Commit()
{
    const sys::Ops& os = sys::Current();
    if (direct_) {
        const int error = direct_->Finish();
        direct_.reset();
        if (error != 0 && error_ == 0) {
            error_ = error;
            Discard();
        }
    }
    if (fd_ >= 0) {
        WritePending();
    }
    if (fd_ < 0) {
        return {error_ != 0 ? error_ : EBADF};
    }
    int error = error_;
    if (error == 0 && os.fsync(fd_) != 0) {
        error = errno;
    }
    error = CloseKeepingError(fd_, error);
    fd_ = -1;
    if (error == 0 && os.rename(temp_.c_str(), path_.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        os.unlink(temp_.c_str());
        temp_.clear();
        error_ = error;
        return {error};
    }
    temp_.clear();
    SyncFolder(folder_);
    return {};
}

void NewFile::Discard()
{
    direct_.reset();
    pending_.clear();
    pendingBytes_ = 0;
    if (fd_ >= 0) {
        sys::Current().close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        sys::Current().unlink(temp_.c_str());
        temp_.clear();
    }
}

void NewFile::Abandon(int error)
{
    if (error_ == 0) {
        error_ = error;
    }
    Discard();
}

FileError WriteWholeFile(const std::string& path, std::string_view bytes,
                         std::optional<mode_t> mode)
{
    NewFile file;
    if (const FileError e = file.Create(path, mode)) {
        return e;
    }
    for (size_t at = 0; at < bytes.size(); at += kPendingBytes) {
        file.Append(bytes.data() + at, std::min(bytes.size() - at, kPendingBytes));
    }
    return file.Commit();
}

std::string ProgramFolder()
{
    std::string exe(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0) {
        return WithTrailingBackslash(".");
    }
    exe.resize(static_cast<size_t>(n));
    return WithTrailingBackslash(FolderOf(exe));
}

std::string WithTrailingBackslash(std::string path)
{
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string SystemErrorText(int code)
{
    switch (code) {
    case ENOENT:
        return "Datei oder Ordner nicht vorhanden";
    case EACCES:
    case EPERM:
        return "Zugriff verweigert";
    case ENOSPC:
        return "kein Platz mehr auf dem Datenträger";
    case EDQUOT:
        return "Speicherkontingent des Benutzers erschöpft";
    case EROFS:
        return "Datenträger ist schreibgeschützt";
    case EISDIR:
        return "ist keine gewöhnliche Datei";
    case ENOMEM:
        return "nicht genug Arbeitsspeicher";
    case EIO:
        return "Ein-/Ausgabefehler";
    case EEXIST:
        return "Datei ist bereits vorhanden";
    case EBUSY:
    case ETXTBSY:
        return "Datei wird gerade benutzt";
    case ENAMETOOLONG:
        return "Dateiname zu lang";
    case ELOOP:
        return "zu viele symbolische Verknüpfungen";
    case EXDEV:
        return "liegt auf einem anderen Datenträger";
    case EFBIG:
        return "Datei zu groß";
    default:
        return std::string("Systemfehler ") + std::to_string(code) + " (" + std::strerror(code) +
               ")";
    }
}

} // namespace lk
