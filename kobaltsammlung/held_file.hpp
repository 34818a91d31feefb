// A list held for a run that replaces it.
#pragma once

#include "paths.hpp"

#include <string>
#include <sys/stat.h>

namespace lk {

enum class HoldFailure
{
    None,
    NotFound,   // no regular file under the name (or its links)
    Locked,     // another run holds the file
    Unreadable, // it may not be opened, or it kept changing while it was opened
};

// A list file opened for a run that replaces it. Open opens the name, so that
// the kernel follows its symbolic links to the file itself, with the
// protections it gives links (another user's link in a sticky folder is not
// followed); the run then replaces the file where it lives, and the links
// stay as they are. It takes an exclusive lock on
// the file, held until the object goes, so that a second run on the same file
// is refused meanwhile, whichever program started it. What the file was at
// that moment is kept, so that a replacement or a change by another program
// can be told before anything is renamed.
//
// The lock is a flock() lock. On a network share (NFS) it is sent to the
// server as a lock on the whole file, which every client sees, but only for a
// file opened for writing: a list the user may only read is then held by the
// run without a lock. Where the file system offers no locks at all, the run
// also goes on without one; the check for changes still stops it should
// another run replace the list meanwhile.
class HeldFile
{
public:
    HeldFile() = default;
    ~HeldFile();
    HeldFile(HeldFile&& other) noexcept;
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    struct Result;
    static Result Open(const std::string& path);

    // The path as given, and the path of the file itself.
    const std::string& path() const { return path_; }
    const std::string& filePath() const { return filePath_; }
    int fd() const { return fd_; }
    const struct stat& opened() const { return opened_; }
    bool locked() const { return locked_; }

    // True when st describes the held file (same device and inode).
    bool Is(const struct stat& st) const;

    // True while the file's name still leads to the held file, and the file
    // has the size and modification time it had when it was opened.
    bool Unchanged() const;

private:
    std::string path_;
    std::string filePath_;
    int fd_ = -1;
    struct stat opened_ = {};
    bool locked_ = false;
};

struct HeldFile::Result
{
    HeldFile file;
    HoldFailure failure = HoldFailure::None;
    int error = 0; // the errno behind NotFound or Unreadable
};

// Where the file open as fd (described by st), opened by the kernel through
// path, lives: path itself when it is no link (messages keep its spelling),
// else the path the kernel resolved. Each only when its last part still leads
// to that very file; empty when none does (the name was moved meanwhile).
std::string WhereOpenFileLives(const std::string& path, int fd, const struct stat& st);

// The path a chain of symbolic links at path's last part leads to, each
// link's target taken from the link's folder; path itself when it is no link.
// Sets error (ELOOP) when the chain does not end. Only names a place: what is
// found there may have changed by the time it is opened.
std::string FollowLinks(const std::string& path, int& error);

} // namespace lk
