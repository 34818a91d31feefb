// Every system call a file operation makes, failed one at a time.
//
// An operation's table is one test: the operation runs once with its calls
// counted, then once for each call it made and each way that call can fail,
// with that one call failing and every other call real. After each run the
// row's check looks at what the operation left behind; for most operations
// that is "done completely, or nothing changed" (see FolderState).
//
//     ForEachFailedCall(
//         [&] { /* set up the folder */ },
//         [&] { return /* the operation's result */; },
//         [&](const FailedCall& call, const auto& result) { /* EXPECTs */ });
//
// setup and check run with the real calls. The failures come through the
// core's table of system calls (kobaltsammlung/sys.hpp), so everything the
// core does is reached, on any thread; what the test itself does is not.
// Entries a test sets in that table before the table runs (a file system
// without hard links, say) stay under the failures.
//
// ForEachKilledCall is the same table with a kill in place of each failure:
// the operation runs in a child process, killed just before the call.
#pragma once

#include "kobaltsammlung/sys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xxhash.h>

namespace lk::faults {

// The calls of the core's table, in its order.
enum class Call
{
    Open,
    Read,
    Write,
    Writev,
    Fsync,
    Close,
    Fstat,
    Stat,
    Lstat,
    Chmod,
    Fchmod,
    Unlink,
    Link,
    Rename,
    Exchange,
    Rename2,
    Fchown,
    Fsetxattr,
    Fgetxattr,
    Flock,
    Openat,
    Pread,
    Mkdir,
    Rmdir,
};
inline constexpr size_t kCallKinds = static_cast<size_t>(Call::Rmdir) + 1;

inline const char* NameOf(Call call)
{
    static constexpr const char* kNames[kCallKinds] = {
        "open",   "read",      "write",     "writev", "fsync",  "close",  "fstat",    "stat",
        "lstat",  "chmod",     "fchmod",    "unlink", "link",   "rename", "exchange", "rename2",
        "fchown", "fsetxattr", "fgetxattr", "flock",  "openat", "pread",  "mkdir",    "rmdir"};
    return kNames[static_cast<size_t>(call)];
}

// The ways each call fails in a table: a plain failure, and where the core
// reacts to a reason of its own (a file system without links or an exchange
// of names, a full disk, a lock held elsewhere), that reason too.
inline std::vector<int> ErrorsOf(Call call)
{
    switch (call) {
    case Call::Open:
        return {EACCES, ENOSPC};
    case Call::Openat: // also a file system without unnamed files
        return {EACCES, ENOSPC, EOPNOTSUPP};
    case Call::Mkdir: // also a name taken meanwhile
        return {EACCES, ENOSPC, EEXIST};
    case Call::Write:
    case Call::Writev:
    case Call::Fsync:
    case Call::Close:
        return {ENOSPC, EIO};
    case Call::Link:
        return {EIO, EPERM, ENOSPC};
    case Call::Exchange:
    case Call::Rename2:
        return {EIO, EINVAL};
    case Call::Flock:
        return {EIO, EWOULDBLOCK};
    case Call::Chmod:
    case Call::Fchmod:
    case Call::Fchown:
    case Call::Fsetxattr:
        return {EPERM};
    case Call::Unlink:
    case Call::Rename:
        return {EACCES};
    default:
        return {EIO};
    }
}

// One row: the index-th call (from 0) of its kind fails with error, or the
// process is killed just before it.
struct FailedCall
{
    Call call = Call::Open;
    int index = 0;
    int error = 0;
    bool kill = false;

    std::string Label() const
    {
        const std::string name = std::string(NameOf(call)) + " #" + std::to_string(index);
        return kill ? "killed before " + name : name + " fails with " + strerrorname_np(error);
    }
};

namespace detail {

struct InjectorState
{
    std::array<std::atomic<int>, kCallKinds> counts{};
    std::atomic<int> failKind{-1};
    std::atomic<int> failIndex{-1};
    std::atomic<int> failError{0};
    std::atomic<bool> kill{false};
};

inline InjectorState& State()
{
    static InjectorState state;
    return state;
}

// True when this call is the one to fail; counts it either way.
inline bool Hit(Call call)
{
    InjectorState& s = State();
    const int n = s.counts[static_cast<size_t>(call)].fetch_add(1);
    return s.failKind.load() == static_cast<int>(call) && s.failIndex.load() == n;
}

template <Call kCall, typename R, typename... A> struct Wrap
{
    static inline R (*real)(A...) = nullptr;
    static R Call(A... args)
    {
        if (Hit(kCall)) {
            if (State().kill.load()) {
                ::raise(SIGKILL);
            }
            if constexpr (kCall == Call::Close) {
                real(args...); // a failed close frees the descriptor all the same
            }
            errno = State().failError.load();
            return static_cast<R>(-1);
        }
        return real(args...);
    }
};

template <Call kCall, typename R, typename... A> void Install(R (*&slot)(A...))
{
    Wrap<kCall, R, A...>::real = slot;
    slot = &Wrap<kCall, R, A...>::Call;
}

// Replaces every entry of the core's table by its counting twin.
inline void InstallAll(sys::Ops& os)
{
    Install<Call::Open>(os.open);
    Install<Call::Read>(os.read);
    Install<Call::Write>(os.write);
    Install<Call::Writev>(os.writev);
    Install<Call::Fsync>(os.fsync);
    Install<Call::Close>(os.close);
    Install<Call::Fstat>(os.fstat);
    Install<Call::Stat>(os.stat);
    Install<Call::Lstat>(os.lstat);
    Install<Call::Chmod>(os.chmod);
    Install<Call::Fchmod>(os.fchmod);
    Install<Call::Unlink>(os.unlink);
    Install<Call::Link>(os.link);
    Install<Call::Rename>(os.rename);
    Install<Call::Exchange>(os.exchange);
    Install<Call::Rename2>(os.rename2);
    Install<Call::Fchown>(os.fchown);
    Install<Call::Fsetxattr>(os.fsetxattr);
    Install<Call::Fgetxattr>(os.fgetxattr);
    Install<Call::Flock>(os.flock);
    Install<Call::Openat>(os.openat);
    Install<Call::Pread>(os.pread);
    Install<Call::Mkdir>(os.mkdir);
    Install<Call::Rmdir>(os.rmdir);
}

// While it lives, the core's calls are counted, and the chosen one fails.
class Injection
{
public:
    explicit Injection(const FailedCall* fail)
    {
        InjectorState& s = State();
        for (auto& c : s.counts) {
            c = 0;
        }
        s.failKind = fail ? static_cast<int>(fail->call) : -1;
        s.failIndex = fail ? fail->index : -1;
        s.failError = fail ? fail->error : 0;
        s.kill = fail && fail->kill;
        InstallAll(sys::Current());
    }
    ~Injection() { State().failKind = -1; }
    Injection(const Injection&) = delete;
    Injection& operator=(const Injection&) = delete;

    std::array<int, kCallKinds> Counts() const
    {
        std::array<int, kCallKinds> counts{};
        for (size_t k = 0; k < kCallKinds; ++k) {
            counts[k] = State().counts[k].load();
        }
        return counts;
    }

private:
    sys::ScopedOps restore_; // declared first: the real calls come back last
};

} // namespace detail

// Runs the operation without a failure and says how often it made each call.
template <typename Operation> std::array<int, kCallKinds> CountCalls(Operation&& operation)
{
    detail::Injection injection(nullptr);
    operation();
    return injection.Counts();
}

// Every call the operation makes when nothing fails, at most perKind of each
// kind: the rows of a table.
template <typename Setup, typename Operation>
std::vector<FailedCall> CallsOf(Setup&& setup, Operation&& operation, int perKind)
{
    setup();
    const std::array<int, kCallKinds> counts = CountCalls(operation);
    std::vector<FailedCall> calls;
    for (size_t k = 0; k < kCallKinds; ++k) {
        for (int index = 0; index < std::min(counts[k], perKind); ++index) {
            calls.push_back({static_cast<Call>(k), index});
        }
    }
    return calls;
}

// The table: for every call the operation makes when nothing fails (at most
// perKind of each kind), and every way it can fail, a fresh setup, the
// operation with that call failing, and the check. A call that a failure
// makes the operation repeat or add is reached by the rows of the calls
// before it. Returns how many rows ran, so that a table can show it covered
// what it meant to.
template <typename Setup, typename Operation, typename Check>
int ForEachFailedCall(Setup&& setup, Operation&& operation, Check&& check, int perKind = 64)
{
    int rows = 0;
    for (const FailedCall& made : CallsOf(setup, operation, perKind)) {
        for (const int error : ErrorsOf(made.call)) {
            const FailedCall failed{made.call, made.index, error};
            SCOPED_TRACE(failed.Label());
            setup();
            auto result = [&] {
                detail::Injection injection(&failed);
                return operation();
            }();
            check(failed, result);
            ++rows;
        }
    }
    return rows;
}

// A kill at each step: for every call the operation makes when nothing fails
// (at most perKind of each kind), a fresh setup, the operation in a child
// process killed (SIGKILL) just before that call, and the check of what it
// left behind. The operation must not need threads that the test started.
template <typename Setup, typename Operation, typename Check>
int ForEachKilledCall(Setup&& setup, Operation&& operation, Check&& check, int perKind = 64)
{
    int rows = 0;
    for (FailedCall killed : CallsOf(setup, operation, perKind)) {
        killed.kill = true;
        SCOPED_TRACE(killed.Label());
        setup();
        const pid_t child = ::fork();
        if (child == 0) {
            detail::Injection injection(&killed);
            operation();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the operation ended before the call";
        check(killed);
        ++rows;
    }
    return rows;
}

// What lies in a folder: every name, with its inode, type, permissions and
// content (a link's target), so that "nothing changed" can be checked at once
// for names, bytes and inodes.
struct EntryState
{
    std::string name;
    ino_t inode = 0;
    mode_t mode = 0;
    XXH64_hash_t content = 0;
    std::string linkTarget;

    bool operator==(const EntryState&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const EntryState& e)
{
    return out << e.name << " (inode " << e.inode << ", mode " << std::oct << e.mode << std::dec
               << ", content " << std::hex << e.content << std::dec
               << (e.linkTarget.empty() ? "" : ", link to " + e.linkTarget) << ")";
}

inline std::vector<EntryState> FolderState(const std::string& folder)
{
    std::vector<EntryState> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return entries;
    }
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = folder + "/" + name;
        struct stat st = {};
        if (::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        EntryState e{name, st.st_ino, st.st_mode, 0, {}};
        if (S_ISLNK(st.st_mode)) {
            std::string target(4096, '\0');
            const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
            target.resize(n > 0 ? static_cast<size_t>(n) : 0);
            e.linkTarget = target;
        } else if (S_ISREG(st.st_mode)) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                std::string bytes(static_cast<size_t>(st.st_size), '\0');
                const ssize_t n = ::read(fd, bytes.data(), bytes.size());
                bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
                e.content = XXH3_64bits(bytes.data(), bytes.size());
                ::close(fd);
            }
        }
        entries.push_back(e);
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const EntryState& a, const EntryState& b) { return a.name < b.name; });
    return entries;
}

} // namespace lk::faults
