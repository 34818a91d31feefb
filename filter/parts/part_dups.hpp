// The duplicates a decided part found, in line order, kept in an unnamed
// file of the run's folder rather than in memory: 16 bytes each, the line
// and where the first line with its key starts. A list of ten million lines
// would otherwise hold a bit, and with the removed lines recorded 16 bytes,
// for every line. Pass 4 reads the parts' files all at once, merged by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lk {

struct Dup
{
    uint64_t line;   // from 0
    uint64_t keptAt; // where the first line with its key starts in the content
};

// The keptAt of a line whose key fields are all empty: it is no duplicate
// but stays, counted apart from the entries. Pass 2 writes these lines into
// a file of their own, merged with the duplicates in pass 4.
inline constexpr uint64_t kNoKeyLine = ~uint64_t{0} - 1;

// A file of duplicates: its descriptor (owned by whoever holds it) and how
// many it holds.
struct DupFile
{
    int fd = -1;
    uint64_t count = 0;
};

// Writes duplicates in line order into the file open as fd, which it closes
// unless Take() hands it on.
class DupWriter
{
public:
    DupWriter(int fd, size_t bufferBytes);
    ~DupWriter();
    DupWriter(const DupWriter&) = delete;
    DupWriter& operator=(const DupWriter&) = delete;

    // False once a write failed; error() says why.
    bool Add(uint64_t line, uint64_t keptAt);
    // Writes what is buffered and hands the file on.
    bool Finish(DupFile& file);
    int error() const { return error_; }

private:
    int fd_;
    std::string buffer_;
    size_t bufferBytes_;
    uint64_t count_ = 0;
    int error_ = 0;
};

// The duplicates of several files, each in line order, as one sequence in
// line order. Closes the files.
class DupMerge
{
public:
    DupMerge(const std::vector<DupFile>& files, size_t bufferBytes);
    ~DupMerge();
    DupMerge(const DupMerge&) = delete;
    DupMerge& operator=(const DupMerge&) = delete;

    // The next duplicate; false after the last or when a read failed.
    bool Next(Dup& dup);
    int error() const { return error_; }

private:
    struct Source;
    bool Refill(Source& source);

    std::vector<Source> sources_;
    std::vector<size_t> heap_; // the sources with a duplicate, the lowest line first
    int error_ = 0;
};

} // namespace lk
