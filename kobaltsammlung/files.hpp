// Whole-file reading and writing, file existence and the program folder.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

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
    ByteBuffer bytes;     // the content; empty when the file does not exist
    FileError error;      // ENOMEM when the content does not fit into memory
    bool stopped = false; // keepGoing said no: nothing was read
};

// Reads the whole file into one buffer, leaving `slack` spare bytes of
// capacity behind the content. A missing file gives an empty buffer and no
// error. A large file is read in slices of a few megabytes; between them
// keepGoing (when given) is asked whether to go on.
ReadResult ReadWholeFile(const std::string& path, size_t slack = 0,
                         const std::function<bool()>& keepGoing = {});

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
