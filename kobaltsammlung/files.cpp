#include "files.hpp"

#include "memory.hpp"
#include "sys.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <new>
#include <random>
#include <unistd.h>

namespace lk {

namespace {
constexpr size_t kReadSlice = size_t{8} << 20;
} // namespace

void ByteBuffer::Release::operator()(char* block) const { FreeLarge(block, bytes); }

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

// Flushes a folder's entries, so that a rename inside it survives a crash.
void SyncFolder(const std::string& folder)
{
    const int fd = sys::Current().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0) {
        sys::Current().fsync(fd);
        sys::Current().close(fd);
    }
}

std::string RandomSuffix()
{
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937_64 engine{std::random_device{}()};
    std::string suffix(8, 'x');
    for (char& c : suffix) {
        c = kChars[engine() % (sizeof(kChars) - 1)];
    }
    return suffix;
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
    struct stat st{};
    if (sys::Current().stat(path.c_str(), &st) != 0) {
        return false;
    }
    return S_ISREG(st.st_mode);
}

ReadResult ReadWholeFile(const std::string& path, size_t slack, const std::function<bool()>& keepGoing)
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
    const int fd = os.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) {
        result.error.code = errno;
        return result;
    }
    struct stat st{};
    if (os.fstat(fd, &st) != 0) {
        result.error.code = CloseKeepingError(fd, errno);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error.code = CloseKeepingError(fd, EISDIR);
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
            ByteBuffer larger = ByteBuffer::Allocate(buffer.capacity() + buffer.capacity() / 2 + 65536);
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
        // Read in slices, asking between them whether to go on.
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
        if (keepGoing && filled + slack < buffer.capacity() && !keepGoing()) {
            result.stopped = true;
            CloseKeepingError(fd, 0);
            return result;
        }
    }
    buffer.setSize(filled);
    result.error.code = CloseKeepingError(fd, 0);
    if (!result.error) {
        result.bytes = std::move(buffer);
    }
    return result;
}

FileError WriteWholeFile(const std::string& path, std::string_view bytes, std::optional<mode_t> mode)
{
    const sys::Ops& os = sys::Current();
    const std::string folder = FolderOf(path);
    // The temporary name is hidden, so no list run ever takes it for a list.
    std::string base(BaseName(path));
    if (base.size() > 200) {
        base.resize(200);
    }
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "/." + base + ".listenkamm-" + RandomSuffix();
        fd = os.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return {errno};
        }
    }
    if (fd < 0) {
        return {EEXIST};
    }
    int error = 0;
    if (mode && os.fchmod(fd, *mode) != 0) {
        error = errno;
    }
    size_t written = 0;
    while (error == 0 && written < bytes.size()) {
        const size_t chunk = std::min<size_t>(bytes.size() - written, size_t{16} << 20);
        const ssize_t n = os.write(fd, bytes.data() + written, chunk);
        if (n < 0) {
            error = errno;
        } else if (n == 0) {
            error = EIO;
        } else {
            written += static_cast<size_t>(n);
        }
    }
    if (error == 0 && os.fsync(fd) != 0) {
        error = errno;
    }
    error = CloseKeepingError(fd, error);
    if (error == 0 && os.rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        os.unlink(temp.c_str());
        return {error};
    }
    SyncFolder(folder);
    return {};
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
        return std::string("Systemfehler ") + std::to_string(code) + " (" + std::strerror(code) + ")";
    }
}

} // namespace lk
