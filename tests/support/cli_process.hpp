// Starts the built listenkamm-cli as a process of its own, the way scripts
// use it: with arguments, a working folder, optionally as the unprivileged
// user nobody, with resource limits, stderr on a terminal or stdout on a
// given file; its output is read back when it has ended.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef LISTENKAMM_CLI_PATH
#error "LISTENKAMM_CLI_PATH must name the built listenkamm-cli"
#endif

namespace lk::test {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

struct Launch
{
    std::vector<std::string> args{};
    std::string cwd{};
    bool unprivileged = false;   // as nobody:nogroup, when started as root
    std::vector<gid_t> groups{}; // supplementary groups of the unprivileged run
    rlim_t fileSizeLimit = RLIM_INFINITY;
    rlim_t addressSpaceLimit = RLIM_INFINITY;
    bool stderrOnTerminal = false; // stderr on an 80-column pseudo-terminal
    std::string stdoutPath{};      // when set, stdout goes there (e.g. /dev/full)
};

struct Result
{
    int status = -1; // exit status, or 1000 + signal
    std::string out;
    std::string err;
};

// A started listenkamm-cli; its output goes to anonymous in-memory files (or
// stderr to a terminal).
class Child
{
public:
    explicit Child(const Launch& launch) : onTerminal_(launch.stderrOnTerminal)
    {
        out_ = ::memfd_create("out", MFD_CLOEXEC);
        err_ = ::memfd_create("err", MFD_CLOEXEC);
        int slave = -1;
        if (onTerminal_) {
            winsize size{};
            size.ws_row = 24;
            size.ws_col = 80;
            if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) {
                ADD_FAILURE() << "openpty failed";
                return;
            }
        }
        std::vector<std::string> argStrings = {LISTENKAMM_CLI_PATH};
        argStrings.insert(argStrings.end(), launch.args.begin(), launch.args.end());
        std::vector<char*> argv;
        for (std::string& a : argStrings) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const bool drop = launch.unprivileged && ::geteuid() == 0;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out_, STDOUT_FILENO);
            if (!launch.stdoutPath.empty()) {
                ::dup2(::open(launch.stdoutPath.c_str(), O_WRONLY), STDOUT_FILENO);
            }
            ::dup2(onTerminal_ ? slave : err_, STDERR_FILENO);
            if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) {
                ::_exit(125);
            }
            const rlimit fsize{launch.fileSizeLimit, launch.fileSizeLimit};
            const rlimit as{launch.addressSpaceLimit, launch.addressSpaceLimit};
            ::signal(SIGXFSZ, SIG_IGN); // a write over the limit fails with EFBIG instead
            if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0 || ::setrlimit(RLIMIT_AS, &as) != 0) {
                ::_exit(125);
            }
            if (drop && (::setgroups(launch.groups.size(), launch.groups.data()) != 0 ||
                         ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)) {
                ::_exit(126);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (onTerminal_) {
            ::close(slave);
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
        if (master_ >= 0) {
            ::close(master_);
        }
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
        Result r;
        if (onTerminal_ && master_ >= 0) {
            r.err = ReadToEnd(master_); // until the terminal's other side is closed
        }
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        r.out = ReadFd(out_);
        if (!onTerminal_) {
            r.err = ReadFd(err_);
        }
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

    static std::string ReadToEnd(int fd)
    {
        std::string all;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                all.append(chunk, static_cast<size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return all; // end, or EIO once the terminal's other side is closed
            }
        }
    }

    bool onTerminal_ = false;
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int master_ = -1;
    bool waited_ = false;
};

inline Result RunCli(const Launch& launch)
{
    Child child(launch);
    return child.Wait();
}

} // namespace lk::test
