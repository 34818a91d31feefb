#include "filter/removed/target_file.hpp"

#include "filter/backup/new_file_sink.hpp"
#include "kobaltsammlung/held_file.hpp"
#include "kobaltsammlung/sys.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace lk {
namespace {

// What renameat2 answers where the file system does not offer a flag.
bool FlagUnoffered(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// The lines going into a device or pipe, some kilobytes at a time.
class StreamSink final : public LineSink
{
public:
    explicit StreamSink(int fd) : fd_(fd) {}

    void Append(const char* bytes, size_t size) override
    {
        while (size > 0 && error_ == 0) {
            const size_t n = std::min(size, sizeof buffer_ - used_);
            std::copy_n(bytes, n, buffer_ + used_);
            used_ += n;
            bytes += n;
            size -= n;
            if (used_ == sizeof buffer_) {
                Flush();
            }
        }
    }

    bool HoldsBytes() const override { return false; }

    // Writes what is buffered; the first failure, or 0.
    int Flush()
    {
        for (size_t done = 0; done < used_ && error_ == 0;) {
            const ssize_t n = sys::Current().write(fd_, buffer_ + done, used_ - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n == 0 || errno != EINTR) {
                error_ = n == 0 ? EIO : errno;
            }
        }
        used_ = 0;
        return error_;
    }

private:
    int fd_;
    int error_ = 0;
    size_t used_ = 0;
    char buffer_[64 * 1024];
};

// While it lives, a pipe whose reader has gone makes a write fail (EPIPE)
// instead of ending the process, which would leave the run's new file behind.
class PipeSignalHeld
{
public:
    PipeSignalHeld()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    }
    ~PipeSignalHeld()
    {
        // A signal the writes raised is taken before the mask goes back.
        if (!wasPending_) {
            const timespec none{};
            while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t saved_{};
    bool wasPending_ = false;
};

// The descriptor that path names: /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N; -1 for any other name.
int DescriptorNamed(const std::string& path)
{
    if (path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!path.starts_with(folder) || path.size() == folder.size() ||
            path.size() - folder.size() > 6) {
            continue;
        }
        int descriptor = 0;
        for (const char c : std::string_view(path).substr(folder.size())) {
            if (c < '0' || c > '9') {
                return -1;
            }
            descriptor = descriptor * 10 + (c - '0');
        }
        return descriptor;
    }
    return -1;
}

} // namespace

RemovedTarget LookAtTarget(const std::string& path)
{
    const sys::Ops& os = sys::Current();
    RemovedTarget target;
    target.path = path;
    if (const int descriptor = DescriptorNamed(path); descriptor >= 0) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
            target.kind = TargetKind::Refused;
            target.error = EBADF;
        } else {
            target.kind = TargetKind::Stream;
            target.descriptor = descriptor;
        }
        return target;
    }
    // Through the name, so that the kernel follows the links and applies its
    // protections; a link followed by hand would lead where the kernel
    // refuses to go for this user.
    const int fd = os.open(path.c_str(), O_PATH | O_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            // Nothing there, or links the kernel follows to nothing: the new
            // file goes where they lead.
            int loop = 0;
            target.file = FollowLinks(path, loop);
            if (loop != 0) {
                target.kind = TargetKind::Unsuitable;
                target.error = ELOOP;
            }
        } else {
            target.kind = error == ELOOP ? TargetKind::Unsuitable : TargetKind::Refused;
            target.error = error;
        }
        return target;
    }
    struct stat st = {};
    if (os.fstat(fd, &st) != 0) {
        target.kind = TargetKind::Refused;
        target.error = errno;
    } else if (S_ISREG(st.st_mode)) {
        target.file = WhereOpenFileLives(path, fd, st);
        target.kind = target.file.empty() ? TargetKind::Refused : TargetKind::File;
        target.error = target.file.empty() ? EAGAIN : 0;
    } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        target.kind = TargetKind::Stream;
    } else {
        target.kind = TargetKind::Unsuitable;
        target.error = EISDIR;
    }
    os.close(fd);
    return target;
}

RemovedFile::~RemovedFile()
{
    Keep();
}

FileError RemovedFile::Write(const RemovedTarget& target, const ListText& text,
                             const RemovedLines& removed, RemovedListForm form,
                             const std::optional<RemovedListAccess>& access)
{
    return Write(
        target,
        [&](LineSink& sink, const std::function<FileError()>& finish) {
            return WriteRemovedLines(text, removed, form, sink, finish);
        },
        access);
}

FileError RemovedFile::Write(const RemovedTarget& target, const ListWriter& write,
                             const std::optional<RemovedListAccess>& access)
{
    kind_ = target.kind;
    file_ = target.file;
    switch (kind_) {
    case TargetKind::Unsuitable:
    case TargetKind::Refused:
        return {target.error};
    case TargetKind::Stream:
        return WriteStream(target, write);
    case TargetKind::Missing:
    case TargetKind::File:
        break;
    }
    if (const FileError e =
            new_.Create(file_, access ? std::optional<mode_t>(access->mode) : std::nullopt)) {
        return e;
    }
    if (access) {
        new_.SetGroup(access->group);
    }
    NewFileSink sink(new_);
    const FileError e = write(sink, [this] { return new_.Finish(); });
    if (e) {
        new_.Discard();
    }
    return e;
}

FileError RemovedFile::WriteStream(const RemovedTarget& target, const ListWriter& write)
{
    const sys::Ops& os = sys::Current();
    if (target.descriptor >= 0) {
        // Written where the descriptor stands, which stays open.
        const PipeSignalHeld held;
        StreamSink sink(target.descriptor);
        return write(sink, [&sink] { return FileError{sink.Flush()}; });
    }
    // Opened as given, never created: should a file have taken the name
    // meanwhile, it is not touched.
    const int fd = os.open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        return {errno};
    }
    struct stat st = {};
    if (os.fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        const int e = S_ISREG(st.st_mode) ? EEXIST : errno;
        os.close(fd);
        return {e};
    }
    const PipeSignalHeld held;
    StreamSink sink(fd);
    const FileError e = write(sink, [&sink] { return FileError{sink.Flush()}; });
    return {sys::CloseKeepingError(fd, e.code)};
}

FileError RemovedFile::Commit()
{
    if (kind_ == TargetKind::Stream) {
        return {};
    }
    const sys::Ops& os = sys::Current();
    const std::string temp = new_.tempPath();
    struct stat made = {};
    if (temp.empty() || os.lstat(temp.c_str(), &made) != 0) {
        const int e = temp.empty() ? EBADF : errno;
        new_.Discard();
        return {e};
    }
    int error = ENOENT;
    if (kind_ == TargetKind::File) {
        // What is there stays under the hidden name until the run is through.
        error = os.rename2(temp.c_str(), file_.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
        if (error == 0) {
            aside_ = temp;
        } else if (FlagUnoffered(error)) {
            // No exchange of names here: it is replaced for good.
            error = os.rename(temp.c_str(), file_.c_str()) == 0 ? 0 : errno;
        }
    }
    if (error == ENOENT) {
        // Nothing there, or gone meanwhile; should something have come, it stays.
        error = os.rename2(temp.c_str(), file_.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
        if (FlagUnoffered(error)) {
            error = os.rename(temp.c_str(), file_.c_str()) == 0 ? 0 : errno;
        }
    }
    if (error != 0) {
        new_.Discard();
        return {error};
    }
    new_.Release();
    SyncFolder(FolderOf(file_));
    device_ = made.st_dev;
    inode_ = made.st_ino;
    committed_ = true;
    return {};
}

void RemovedFile::Keep()
{
    if (!aside_.empty()) {
        sys::Current().unlink(aside_.c_str());
        aside_.clear();
    }
    committed_ = false;
}

void RemovedFile::Undo()
{
    const sys::Ops& os = sys::Current();
    struct stat st = {};
    // Only the file this committed, should another program have replaced it
    // since; what it replaced then stays where it is.
    if (committed_ && os.lstat(file_.c_str(), &st) == 0 && st.st_dev == device_ &&
        st.st_ino == inode_) {
        if (aside_.empty()) {
            os.unlink(file_.c_str());
        } else if (os.rename2(aside_.c_str(), file_.c_str(), RENAME_EXCHANGE) == 0) {
            os.unlink(aside_.c_str());
        }
        SyncFolder(FolderOf(file_));
    }
    aside_.clear();
    committed_ = false;
    new_.Discard();
}

FileError SaveListFile(const RemovedTarget& target, const FilteredSource& source,
                       const ListWriter& write, std::optional<RemovedListAccess> access)
{
    if (target.kind == TargetKind::Unsuitable || target.kind == TargetKind::Refused) {
        return {target.error};
    }
    RemovedFile file;
    if (const FileError e = file.Write(target, write, access)) {
        return e;
    }
    if (source.file.cut()) {
        // Cut short by another program while it was read: zeros, not lines.
        return {ESTALE};
    }
    if (const FileError e = file.Commit()) {
        return e;
    }
    file.Keep();
    return {};
}

} // namespace lk
