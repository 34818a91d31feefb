// Where a file of removed lines goes, and putting it there in steps: complete
// and on the disk first, then under its name, and what it replaced kept aside
// until the caller knows whether its run went through. So a run can write the
// file before it touches the list, and take it back when the list's write
// fails after.
#pragma once

#include "filter/removed/saved_list.hpp"
#include "kobaltsammlung/new_file.hpp"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace lk {

// Writes a whole file's bytes into sink, then returns what finish answers
// while they are all still there (see WriteRemovedLines).
using ListWriter =
    std::function<FileError(LineSink& sink, const std::function<FileError()>& finish)>;

enum class TargetKind
{
    Missing,    // nothing there: a new file is made where the links lead
    File,       // a file: replaced where it lives; links to it stay as they are
    Stream,     // a character device or FIFO (/dev/null, a pipe), or an open descriptor
                // (/dev/stdout, /dev/fd/N): written into
    Unsuitable, // a folder, a block device, a socket, links in a loop: never written
    Refused,    // the system would not look behind the name (another user's link in a
                // sticky folder, a folder that may not be searched): writing fails with error
};

struct RemovedTarget
{
    std::string path; // as given
    std::string file; // where its symbolic links lead
    TargetKind kind = TargetKind::Missing;
    int error = 0;       // Unsuitable: ELOOP for links in a loop, else EISDIR; Refused: why
    int descriptor = -1; // Stream: the open descriptor the name stands for, if it names one
};

// What lies at path now. The name is opened through the kernel, as the run
// opens its list, so that links are followed only where the kernel follows
// them for this user (fs.protected_symlinks). The names of open descriptors
// (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) stand for the
// descriptor itself, whatever it leads to: it is written into, never replaced.
RemovedTarget LookAtTarget(const std::string& path);

class RemovedFile
{
public:
    RemovedFile() = default;
    ~RemovedFile(); // a written file that was never committed goes; a committed one is kept
    RemovedFile(const RemovedFile&) = delete;
    RemovedFile& operator=(const RemovedFile&) = delete;

    // Writes the removed lines completely: into a stream at once, else into
    // a new file beside target.file, flushed to disk with its final
    // permissions (see RemovedListAccess) but under a hidden name. On a
    // failure nothing is left.
    FileError Write(const RemovedTarget& target, const ListText& text, const RemovedLines& removed,
                    RemovedListForm form, const std::optional<RemovedListAccess>& access);
    // The same for any list of lines the run found (the counts of its keys).
    FileError Write(const RemovedTarget& target, const ListWriter& write,
                    const std::optional<RemovedListAccess>& access);

    // Gives the written file the target's name. A file that was there
    // (TargetKind::File) is kept aside under the hidden name until Keep; a
    // file that has come since the target was looked at as Missing is never
    // replaced (EEXIST). On a failure the written file goes, and the target
    // is as it was.
    FileError Commit();

    // The run went through: what the file replaced goes.
    void Keep();

    // The run did not: the written or committed file goes, and what it
    // replaced takes its name again.
    void Undo();

private:
    FileError WriteStream(const RemovedTarget& target, const ListWriter& write);

    TargetKind kind_ = TargetKind::Missing;
    std::string file_;
    NewFile new_;
    std::string aside_; // what the committed file replaced
    dev_t device_ = 0;  // the committed file
    ino_t inode_ = 0;
    bool committed_ = false;
};

// After the run: writes what write writes to target at once, complete or not
// at all (RemovedFile's steps in a row). Refuses (ESTALE) when source, which
// write reads, was cut short meanwhile.
FileError SaveListFile(const RemovedTarget& target, const FilteredSource& source,
                       const ListWriter& write, std::optional<RemovedListAccess> access);

} // namespace lk
