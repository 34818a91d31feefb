// Helpers for the fault tests: run the built listenkamm-cli as a separate
// process (optionally as an unprivileged user), mount a small tmpfs, hash
// files and list what a folder holds.
#pragma once

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xxhash.h>

#ifndef LISTENKAMM_CLI_PATH
#error "LISTENKAMM_CLI_PATH must name the built listenkamm-cli"
#endif

namespace lk::faults {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

struct Launch
{
    std::vector<std::string> args;
    std::string cwd;
    bool unprivileged = false;   // run as nobody:nogroup without supplementary groups
    std::vector<gid_t> groups{}; // supplementary groups of the unprivileged run
};

struct Result
{
    int status = -1; // exit status, or 1000 + signal
    std::string out;
    std::string err;
};

// A started listenkamm-cli; its output goes to anonymous in-memory files.
class Child
{
public:
    explicit Child(const Launch& launch)
    {
        out_ = ::memfd_create("out", MFD_CLOEXEC);
        err_ = ::memfd_create("err", MFD_CLOEXEC);
        std::vector<std::string> argStrings = {LISTENKAMM_CLI_PATH};
        argStrings.insert(argStrings.end(), launch.args.begin(), launch.args.end());
        std::vector<char*> argv;
        for (std::string& a : argStrings) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out_, STDOUT_FILENO);
            ::dup2(err_, STDERR_FILENO);
            if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) {
                ::_exit(125);
            }
            if (launch.unprivileged &&
                (::setgroups(launch.groups.size(), launch.groups.data()) != 0 ||
                 ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)) {
                ::_exit(126);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Child()
    {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        ::close(out_);
        ::close(err_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // True once the process has ended (without reaping it).
    bool Ended() const
    {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid_;
    }

    Result Wait()
    {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
        Result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        r.out = ReadFd(out_);
        r.err = ReadFd(err_);
        return r;
    }

private:
    static std::string ReadFd(int fd)
    {
        std::string all;
        char chunk[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
            if (n <= 0) {
                return all;
            }
            all.append(chunk, static_cast<size_t>(n));
            at += n;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool waited_ = false;
};

inline Result RunCli(const Launch& launch)
{
    Child child(launch);
    return child.Wait();
}

// A tmpfs of the given size ("2m", "1200m") mounted on a fresh folder, or the
// reason it could not be mounted.
class Tmpfs
{
public:
    explicit Tmpfs(const std::string& size)
    {
        std::string pattern = "/tmp/listenkamm-tmpfs-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            error_ = std::strerror(errno);
            return;
        }
        path_ = pattern;
        const std::string options = "size=" + size + ",mode=0755";
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            error_ = std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~Tmpfs()
    {
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
        if (!path_.empty()) {
            ::rmdir(path_.c_str());
        }
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::string error_;
    bool mounted_ = false;
};

struct Digest
{
    XXH128_hash_t value{};
    bool exists = false;
    bool operator==(const Digest& other) const
    {
        return exists == other.exists && (!exists || XXH128_isEqual(value, other.value) != 0);
    }
};

inline Digest HashOf(std::string_view bytes)
{
    return {XXH3_128bits(bytes.data(), bytes.size()), true};
}

// The hash of a file's bytes; a missing file (or a link) gives a digest that
// matches no content.
inline Digest HashFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    XXH3_state_t* state = XXH3_createState();
    XXH3_128bits_reset(state);
    std::vector<char> chunk(size_t{4} << 20);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n <= 0) {
            break;
        }
        XXH3_128bits_update(state, chunk.data(), static_cast<size_t>(n));
    }
    ::close(fd);
    Digest d{XXH3_128bits_digest(state), true};
    XXH3_freeState(state);
    return d;
}

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline bool WriteFile(const std::string& path, std::string_view bytes, mode_t mode = 0644)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && ::chmod(path.c_str(), mode) == 0;
}

inline std::string ReadFile(const std::string& path)
{
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return bytes;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        bytes.resize(done);
    }
    ::close(fd);
    return bytes;
}

inline std::string BackupFailedText(const std::string& backup, const std::string& reason)
{
    return "Fehler:\n\nVon den ungefilterten Daten konnte keine Sicherungskopie \"" + backup +
           "\" angelegt werden (" + reason + ").\n\nDas Programm wird daher jetzt beendet.\n";
}

inline std::string WriteFailedText(const std::string& backup, const std::string& reason,
                                   const std::string& list)
{
    return "Fehler:\n\nDie Datei \"" + list +
           "\" mit den gefilterten Daten kann nicht auf den Datenträger geschrieben werden (" +
           reason + "). Es liegt jedoch noch eine Sicherung der Daten in Form der Datei \"" +
           backup + "\" vor.\n\nDas Programm wird daher jetzt beendet.\n";
}

inline std::string FolderRefusedText(const std::string& list, const std::string& folder,
                                     const std::string& reason)
{
    return "Fehler:\n\nDie Datei \"" + list + "\" kann nicht gefiltert werden: Der Ordner \"" +
           folder + "\" nimmt keine neue Datei auf (" + reason +
           ").\n\nEs wurde nichts verändert.\n";
}

} // namespace lk::faults
