// The lines' keys of a run in parts, sorted by hash into part files: each
// key goes with its hash, its line's number and where its line starts, so
// that a part is decided from its file alone, without a look at the list.
#pragma once

#include "filter/parts/long_line.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lk {

class TempFolder;

// The line of a record that holds an other list's key rather than one of
// the list's: it has this bit. Its start then is how the removed lines name
// that list's line (RemovedLines::Found), and its key is always held.
inline constexpr uint64_t kOtherLine = uint64_t{1} << 63;

struct SpillRecord
{
    uint64_t hash;
    uint64_t line;        // from 0
    uint64_t start;       // where the line starts in the walked content
    std::string_view key; // what the key compares as; nothing for a key by its place
    // A key too long to be held (its line's first bytes on): its length, that
    // of what it compares as, and how it is lower-cased.
    uint64_t placeLength = 0;
    uint64_t comparedLength = 0;
    KeyFold fold = KeyFold::None;

    bool byPlace() const { return placeLength != 0; }
    bool fromOther() const { return (line & kOtherLine) != 0; }
    uint64_t ComparedLength() const { return byPlace() ? comparedLength : key.size(); }
};

// The bytes a record takes in its part file: the header, then the key, or
// for a key by its place kPlaceBytes with the three numbers; the key's
// length then has its top bit set.
inline constexpr uint64_t kRecordHeader = 28;
inline constexpr uint32_t kByPlace = uint32_t{1} << 31;
inline constexpr uint32_t kPlaceBytes = 17;

// The part of parts a key's hash puts it in. A part that is split again
// (depth 1 and on) is split by other bits of the hash than its own.
inline int PartOf(uint64_t hash, int depth, int parts)
{
    if (depth > 0) {
        // splitmix64's finish over the hash and the depth
        hash ^= static_cast<uint64_t>(depth) * 0x9E3779B97F4A7C15ULL;
        hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9ULL;
        hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBULL;
        hash ^= hash >> 31;
    }
    return static_cast<int>(hash % static_cast<uint64_t>(parts));
}

// Writes the records into parts unnamed files in folder, each through a
// buffer of its own, by PartOf(hash, depth, parts).
class SpillWriter
{
public:
    SpillWriter(const TempFolder& folder, int parts, size_t bufferBytes, int depth = 0);
    ~SpillWriter();
    SpillWriter(const SpillWriter&) = delete;
    SpillWriter& operator=(const SpillWriter&) = delete;

    // False once a file could not be made or written; error() says why.
    bool Add(const SpillRecord& record);
    bool Flush();
    int error() const { return error_; }

    int parts() const { return static_cast<int>(files_.size()); }
    // The part's file and its size; the file is closed by ClosePart.
    int fd(int part) const { return files_[static_cast<size_t>(part)].fd; }
    uint64_t bytes(int part) const { return files_[static_cast<size_t>(part)].written; }
    uint64_t records(int part) const { return files_[static_cast<size_t>(part)].records; }
    // Gives the part's disk space back.
    void ClosePart(int part);

private:
    struct File
    {
        int fd = -1;
        std::string buffer;
        uint64_t written = 0;
        uint64_t records = 0;
    };

    bool FlushFile(File& file);

    std::vector<File> files_;
    size_t bufferBytes_;
    int depth_;
    int error_ = 0;
};

} // namespace lk
