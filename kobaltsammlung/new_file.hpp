// A new file written beside the file it replaces, and whole-file writing.
#pragma once

#include "whole_file.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <sys/uio.h>
#include <vector>

namespace lk {

// A new file that takes the place of path only when it is complete: it is
// written into a hidden temporary file beside path (created exclusively,
// never through a link, readable by its owner alone), flushed to disk and
// then renamed over path, so path holds either its old content or the
// complete new one at every moment. Should the process be interrupted
// (RemoveTempFilesOnSignals), the temporary file goes with it.
class NewFile
{
public:
    NewFile();
    ~NewFile(); // removes the temporary file unless it was committed
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates the temporary file, with the permissions 0600. It gets its
    // final permissions when it is finished: without mode the usual ones of a
    // new file (0666 less the umask), with it exactly mode.
    FileError Create(const std::string& path, std::optional<mode_t> mode = std::nullopt);

    // With the mode of Create: the file gets this group when it is finished,
    // where the user may set it; where not, its group and others get no
    // rights, so that nobody of the user's own group reads what the group
    // given was meant to keep.
    void SetGroup(gid_t group) { group_ = group; }

    // Adds bytes at the end. The bytes are taken by reference and written in
    // batches: they must stay unchanged until Finish or Commit. The first
    // failure is remembered; nothing is written after it.
    void Append(const char* bytes, size_t size);

    // Whether bytes given to Append are still waiting to be written (a
    // large file's writer copies them at once).
    bool holdsBytes() const { return !pending_.empty(); }

    // Writes what Append has taken so far, so that the caller may use the
    // memory of those bytes again.
    void Flush();

    // The first failure so far (creating or writing).
    FileError error() const { return {error_}; }

    // Writes what is pending, gives the file its final attributes (those of
    // the file open as likeFd, see CopyAttributes, else the mode of Create),
    // flushes it to disk and closes it. It stays under its temporary name. On
    // a failure the temporary file is removed.
    FileError Finish(int likeFd = -1);

    // Finishes the file if that is not done, and renames it over the path.
    // On any failure the temporary file is removed and path is as it was.
    FileError Commit();

    // Removes the temporary file.
    void Discard();

    // Gives up: removes the temporary file and makes error the failure that
    // Commit reports, unless one came before.
    void Abandon(int error);

    // The temporary file's path; empty when there is none.
    const std::string& tempPath() const { return temp_; }

    // Forgets the temporary file, which the caller has given another name.
    void Release();

    bool open() const { return fd_ >= 0; }

    // From this size on, the bytes go to the disk directly, past the system's
    // file cache: for a list of a gigabyte that saves filling as much memory
    // with cache, which takes the system longer than the disk takes to write.
    static constexpr uint64_t kDirectFrom = uint64_t{32} << 20;

    // The size of the blocks it is written in then, three at a time (4 MiB
    // each unless set): a run that holds its memory makes them smaller.
    void SetDirectBlock(size_t bytes) { directBlock_ = std::max<size_t>(bytes / 4096, 1) * 4096; }

private:
    class DirectWriter;

    void WritePending();
    void StartDirect();

    std::string path_;
    std::string folder_;
    std::string temp_;
    int fd_ = -1;
    int error_ = 0;
    std::vector<struct iovec> pending_;
    size_t pendingBytes_ = 0;
    uint64_t written_ = 0;
    uint64_t flushStartedAt_ = 0;
    std::unique_ptr<DirectWriter> direct_;
    size_t directBlock_ = size_t{4} << 20;
    mode_t mode_ = 0600;
    std::optional<gid_t> group_;
    bool finished_ = false;
    int cleanupTicket_ = -1;
};

// Replaces the file at path by the bytes. The bytes go into a new temporary
// file beside it (created exclusively, never through a link), are flushed to
// disk and then take the file's name by rename, so the path holds either the
// old or the complete new content at any moment. A read-only file is replaced
// like any other. Without `mode` the new file gets the usual permissions of a
// new file (0666 less the umask); with it, exactly `mode`. Until it is complete
// only its owner may read it.
FileError WriteWholeFile(const std::string& path, std::string_view bytes,
                         std::optional<mode_t> mode = std::nullopt);

} // namespace lk

namespace lk {

// A fresh hidden name beside path, of the kind a new file's temporary file
// has: whatever a killed process leaves under it goes with the next write of
// path, as its temporary files do.
std::string TempNameBeside(const std::string& path);

// Flushes a folder's entries to disk, so that a rename inside it survives a
// crash.
void SyncFolder(const std::string& folder);

} // namespace lk
