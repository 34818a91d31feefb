// Helpers for the fault tests: mount a small tmpfs, hash files and list what
// a folder holds; the CLI as a process comes from support/cli_process.hpp.
#pragma once

#include "support/cli_process.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <iostream>
#include <memory>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xxhash.h>

namespace lk::faults {

using test::Child;
using test::kNobody;
using test::kNogroup;
using test::Launch;
using test::Result;
using test::RunCli;

// Waits until a file whose name matches appears in the folder watched by
// watch (an inotify descriptor watching IN_CREATE | IN_MOVED_TO), or the
// child ends. True when it appeared.
template <typename Matches> bool AwaitName(int watch, const Child& child, Matches matches)
{
    while (!child.Ended()) {
        pollfd pfd{watch, POLLIN, 0};
        if (::poll(&pfd, 1, 1) <= 0) {
            continue;
        }
        alignas(inotify_event) char buffer[8192];
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->len > 0 && matches(std::string_view(e->name))) {
                return true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return false;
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

// A folder for runs over large lists: on a tmpfs of the given size, which
// keeps many runs within minutes (no disk flushes) and away from the size
// limits of /dev/shm; in the ordinary temporary folder where nothing may be
// mounted.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& size) : fs_(size)
    {
        path_ = fs_.path();
        if (!fs_.mounted()) {
            std::cout << "[ note ] no tmpfs (" << fs_.error() << "): the runs go to the disk\n";
            disk_ = std::make_unique<test::TempDir>();
            path_ = disk_->path();
        }
    }

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    Tmpfs fs_;
    std::unique_ptr<test::TempDir> disk_;
    std::string path_;
};

#ifdef LISTENKAMM_LISTGEN_PATH
// Writes the standard list of the given size to path with the built listgen.
inline void GenerateList(const std::string& path, int megabytes)
{
    const std::string command = std::string(LISTENKAMM_LISTGEN_PATH) + " '" + path + "' " +
                                std::to_string(megabytes) + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
}
#endif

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
    struct stat st = {};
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

// older: an older backup lies under the backup's name, and the message says
// that it is unchanged; else it names the list alone.
inline std::string BackupFailedText(const std::string& backup, const std::string& reason,
                                    bool older)
{
    return "Fehler:\n\nVon den ungefilterten Daten konnte keine Sicherungskopie \"" + backup +
           "\" angelegt werden (" + reason + "). Die Liste " +
           (older ? "und die ältere Sicherungskopie sind" : "ist") + " unverändert.\n";
}

inline std::string WriteFailedText(const std::string& backup, const std::string& reason,
                                   const std::string& list, bool older)
{
    return "Fehler:\n\nDie Datei \"" + list +
           "\" mit den gefilterten Daten kann nicht auf den Datenträger geschrieben werden (" +
           reason + "). Die Liste " +
           (older ? "und die ältere Sicherungskopie \"" + backup + "\" sind" : std::string("ist")) +
           " unverändert.\n";
}

inline std::string FolderRefusedText(const std::string& list, const std::string& folder,
                                     const std::string& reason)
{
    return "Fehler:\n\nDie Datei \"" + list + "\" kann nicht gefiltert werden: Der Ordner \"" +
           folder + "\" nimmt keine neue Datei auf (" + reason +
           ").\n\nEs wurde nichts verändert.\n";
}

} // namespace lk::faults
