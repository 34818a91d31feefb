#include "new_file.hpp"

#include "direct_writer.hpp"
#include "file_attributes.hpp"
#include "paths.hpp"
#include "sys.hpp"
#include "temp_cleanup.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace lk {

namespace {
constexpr size_t kPendingBytes = size_t{16} << 20; // written in batches of this size
constexpr size_t kPendingPieces = 1024;            // at most IOV_MAX pieces in one call
constexpr uint64_t kFlushAhead = uint64_t{32} << 20;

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

// The part of a temporary name taken from the file's own name. The name is
// hidden, so no list run ever takes it for a list.
std::string TempBaseOf(const std::string& path)
{
    std::string base(BaseName(path));
    if (base.size() > 200) {
        base.resize(200);
    }
    return base;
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
        struct stat held = {};
        struct stat named = {};
        if (os.fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && os.lstat(temp.c_str(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            os.unlink(temp.c_str());
        }
        os.close(fd);
    }
}

// The permissions a new file gets by default: 0666 less the umask. The umask
// is read from /proc, since setting it to read it would race with other
// threads creating files.
mode_t DefaultMode()
{
    mode_t umask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                umask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~umask;
}

} // namespace

std::string TempNameBeside(const std::string& path)
{
    return FolderOf(path) + "/." + TempBaseOf(path) + std::string(kTempMark) + RandomSuffix();
}

void SyncFolder(const std::string& folder)
{
    const int fd = sys::Current().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
        sys::Current().fsync(fd);
        sys::Current().close(fd);
    }
}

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
    finished_ = false;
    mode_ = mode ? *mode : DefaultMode();
    group_.reset();
    RemoveStaleTemps(folder_, TempBaseOf(path));
    const InterruptionsHeld held; // until the file is on the list of RemoveTempFilesOnSignals
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp_ = TempNameBeside(path);
        // Only the owner may read it from the first moment: the list may be
        // private, and the folder shared.
        fd = os.open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            error_ = errno;
            temp_.clear();
            return {error_};
        }
        // Held until the file is renamed or removed, so that another run's
        // cleanup leaves it alone. Should that cleanup have removed it in the
        // moment before the lock, take a new name.
        struct stat st = {};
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
    cleanupTicket_ = RememberTempFile(temp_);
    return {error_};
}

void NewFile::StartDirect()
{
    try {
        direct_ = std::make_unique<DirectWriter>(fd_, written_, directBlock_);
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

void NewFile::Flush()
{
    // The writer for a large file copies what it takes.
    if (!direct_ && fd_ >= 0 && error_ == 0) {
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
            // Give the space back at once (a full disk is the usual reason).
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

FileError NewFile::Finish(int likeFd)
{
    const sys::Ops& os = sys::Current();
    if (finished_) {
        return {error_};
    }
    finished_ = true;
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
        if (error_ == 0) {
            error_ = EBADF;
        }
        return {error_};
    }
    int error = error_;
    if (error == 0 && likeFd >= 0) {
        error = CopyAttributes(likeFd, fd_);
    } else if (error == 0) {
        mode_t mode = mode_;
        if (group_ && os.fchown(fd_, static_cast<uid_t>(-1), *group_) != 0) {
            mode &= S_IRWXU;
        }
        error = os.fchmod(fd_, mode) != 0 ? errno : 0;
    }
    if (error == 0 && os.fsync(fd_) != 0) {
        error = errno;
    }
    error = sys::CloseKeepingError(fd_, error);
    fd_ = -1;
    if (error != 0) {
        error_ = error;
        Discard();
    }
    return {error};
}

FileError NewFile::Commit()
{
    if (const FileError e = Finish()) {
        return e;
    }
    if (temp_.empty()) {
        return {error_ != 0 ? error_ : EBADF};
    }
    if (sys::Current().rename(temp_.c_str(), path_.c_str()) != 0) {
        error_ = errno;
        Discard();
        return {error_};
    }
    Release();
    SyncFolder(folder_);
    return {};
}

void NewFile::Release()
{
    ForgetTempFile(cleanupTicket_);
    cleanupTicket_ = -1;
    temp_.clear();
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
        Release();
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
} // namespace lk
