// Whole-file reading and writing, file existence and the program folder.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <sys/uio.h>
#include <vector>

namespace lk {

// A file's bytes in one block of memory, with room to spare at the end.
class ByteBuffer
{
public:
    ByteBuffer() = default;
    // Returns an empty buffer with capacity 0 when the memory is not there.
    static ByteBuffer Allocate(size_t capacity);

    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    void setSize(size_t size) { size_ = size; }
    std::string_view view() const { return {data_.get(), size_}; }
    bool valid() const { return data_ != nullptr; }

private:
    struct Release
    {
        size_t bytes; // value-initialised to 0 with the empty pointer
        void operator()(char* block) const;
    };
    std::unique_ptr<char[], Release> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Outcome of a file operation: 0 on success, else the errno value of the
// failing step.
struct FileError
{
    int code = 0;
    explicit operator bool() const { return code != 0; }
};

// True for a regular file (or a link to one) whose name is not hidden
// (does not start with "."). False for folders, devices, FIFOs, sockets and
// whenever the look-up fails.
bool FileExists(const std::string& path);

struct ReadResult
{
    ByteBuffer bytes; // the content; empty when the file does not exist
    FileError error;  // ENOMEM when the content does not fit into memory
};

// Reads the whole file into one buffer, leaving `slack` spare bytes of
// capacity behind the content. A missing file gives an empty buffer and no
// error.
ReadResult ReadWholeFile(const std::string& path, size_t slack = 0);

// A file's content mapped read-only into memory: no copy, no fresh memory.
// The file must not shrink while it is mapped.
class MappedFile
{
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view view() const { return {static_cast<const char*>(base_), size_}; }

private:
    friend struct MapResult MapWholeFile(const std::string& path);
    MappedFile(void* base, size_t size) : base_(base), size_(size) {}

    void* base_ = nullptr;
    size_t size_ = 0;
};

struct MapResult
{
    MappedFile file; // empty when the file does not exist or is empty
    FileError error; // the failing call's errno; ENOMEM when it does not fit
};

// Maps the whole file for reading. A missing file gives an empty mapping and
// no error, like ReadWholeFile.
MapResult MapWholeFile(const std::string& path);

// A new file that takes the place of path only when it is complete: it is
// written into a hidden temporary file beside path (created exclusively,
// never through a link), flushed to disk and then renamed over path, so path
// holds either its old content or the complete new one at every moment.
class NewFile
{
public:
    NewFile();
    ~NewFile(); // removes the temporary file unless it was committed
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates the temporary file. Without mode it gets the usual permissions
    // of a new file (0666 less the umask); with it, exactly mode.
    FileError Create(const std::string& path, std::optional<mode_t> mode = std::nullopt);

    // Adds bytes at the end. The bytes are taken by reference and written in
    // batches: they must stay unchanged until the next Commit. The first
    // failure is remembered; nothing is written after it.
    void Append(const char* bytes, size_t size);

    // The first failure so far (creating or writing).
    FileError error() const { return {error_}; }

    // Writes what is pending, flushes it to disk and renames the file over
    // the path. On any failure the temporary file is removed and path is as
    // it was.
    FileError Commit();

    // Removes the temporary file.
    void Discard();

    // Gives up: removes the temporary file and makes error the failure that
    // Commit reports, unless one came before.
    void Abandon(int error);

    bool open() const { return fd_ >= 0; }

    // From this size on, the bytes go to the disk directly, past the system's
    // file cache: for a list of a gigabyte that saves filling as much memory
    // with cache, which takes the system longer than the disk takes to write.
    static constexpr uint64_t kDirectFrom = uint64_t{32} << 20;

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
};

// Replaces the file at path by the bytes. The bytes go into a new temporary
// file beside it (created exclusively, never through a link), are flushed to
// disk and then take the file's name by rename, so the path holds either the
// old or the complete new content at any moment. A read-only file is replaced
// like any other. Without `mode` the new file gets the usual permissions of a
// new file (0666 less the umask); with it, exactly `mode`.
FileError WriteWholeFile(const std::string& path, std::string_view bytes,
                         std::optional<mode_t> mode = std::nullopt);

// The folder of the running executable, ending with '/'.
std::string ProgramFolder();

// The path, ending with '/'; an empty path gives "/".
std::string WithTrailingBackslash(std::string path);

// The folder part of a path, without the last '/'; "." for a bare name.
std::string FolderOf(const std::string& path);

// A short German description of an errno value, for messages.
std::string SystemErrorText(int code);

} // namespace lk
