// Whole files read into memory or mapped, and whether a file is there.
#pragma once

#include "paths.hpp"

#include <cstddef>
#include <memory>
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

// True for a regular file (or a link to one) whose name is not hidden
// (does not start with "."). False for folders, devices, FIFOs, sockets and
// whenever the look-up fails.
bool FileExists(const std::string& path);

// Why FileExists(path) is false, in a few German words for a message:
// "ist ein Ordner", "Datei oder Ordner nicht vorhanden", "Zugriff verweigert".
std::string WhyNoFile(const std::string& path);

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
// Should another program cut the file short while it is mapped, reading the
// lost part gives zeros instead of ending the process (see shrink_guard.hpp),
// and cut() tells.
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

    // True once a read found the file shorter than when it was mapped: what
    // was read is not the file's content.
    bool cut() const;

private:
    friend struct MapResult MapOpenFile(int fd);
    MappedFile(void* base, size_t size);
    void Unmap();

    void* base_ = nullptr;
    size_t size_ = 0;
    int watch_ = -1;
};

struct MapResult
{
    MappedFile file; // empty when the file does not exist or is empty
    FileError error; // the failing call's errno; ENOMEM when it does not fit
};

// Maps the whole file for reading. A missing file gives an empty mapping and
// no error, like ReadWholeFile.
MapResult MapWholeFile(const std::string& path);

// Maps the whole of a regular file that is open for reading; fd stays open.
MapResult MapOpenFile(int fd);

} // namespace lk
