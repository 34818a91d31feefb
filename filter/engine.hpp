// The filter engine: cuts a list held in memory into lines, forms each line's
// key and keeps the first line of every key, in file order. Pure: no files, no
// window. The list is only read; the kept lines go to a sink as runs of the
// list's own bytes, so the result needs no memory of its own.
#pragma once

#include "filter/casefold.hpp"
#include "filter/options.hpp"

#include <cstdint>
#include <functional>
#include <string_view>

namespace lk {

class RemovedLines;

// How a file's lines are cut, and which line end the kept lines get.
enum class LineEnd
{
    CrLf, // the file holds a CR LF: cut at every CR LF, write CR LF
    Lf,   // no CR LF but LF: a list made on Linux, cut at LF, write LF
    None, // neither: the whole file is one line, written with CR LF
};

struct FileLayout
{
    LineEnd lineEnd = LineEnd::None;
    uint64_t lineCount = 0;     // 0 for an empty file
    uint64_t nonEmptyLines = 0; // lines that hold at least one byte
    bool complete = true;       // false when the scan was stopped
    // In a CR LF list, LFs without a CR before them: they end no line, so
    // the rows they part are one line. Counted so the user can be told.
    uint64_t loneLfs = 0;
    uint64_t firstLoneLfLine = 0; // the line, from 1, with the first of them; 0 for none
    bool holdsNul = false;        // a NUL byte stands somewhere: no 8-bit text
};

// Work over a whole list takes a while; such steps ask every few megabytes
// whether to go on, so that a window can stay responsive meanwhile.
using KeepGoing = std::function<bool()>;
inline constexpr size_t kKeepGoingStride = size_t{8} << 20;

// A list of splitFrom bytes or more is scanned by two threads; tests lower it
// to see the halves meet at every kind of place. The scan takes the widest
// instructions the processor has; tests clear widest to see the plain way too.
inline constexpr size_t kScanSplitFrom = size_t{32} << 20;
FileLayout ScanLayout(std::string_view content, const KeepGoing& keepGoing = {},
                      size_t splitFrom = kScanSplitFrom, bool widest = true);

enum class WalkResult
{
    Completed,
    SeparatorMissing, // multi-column run, a non-empty line without the separator
    Stopped,          // the observer asked to stop
    CountOverflow,    // a count would pass INT32_MAX
    OutOfMemory,
};

// Told about every line before it is processed.
class WalkObserver
{
public:
    virtual ~WalkObserver() = default;
    virtual void OnLine(uint64_t index) = 0;
    // At the lines 0, 32, 64, ... after OnLine, with the counts of the lines
    // before. Returns false to stop the walk.
    virtual bool OnCheckpoint(uint64_t index, int32_t entries, int32_t duplicates) = 0;
    // Every few megabytes while the content is examined before the first
    // line. Returns false to stop.
    virtual bool OnPreparing() { return true; }
};

// Receives the filtered list: the kept lines in file order, each followed by
// its line end, in pieces of any size.
class LineSink
{
public:
    virtual ~LineSink() = default;
    virtual void Append(const char* bytes, size_t size) = 0;
    // Whether the sink may still refer to bytes it was given: a sink may take
    // them by reference and write them later. Until it says no, they must
    // stay as they are.
    virtual bool HoldsBytes() const { return true; }
};

struct WalkReport
{
    WalkResult result = WalkResult::Completed;
    int32_t entryCount = 0;
    int32_t duplicateCount = 0;
    uint64_t stoppedAtLine = 0; // the line where the walk ended early
};

// Knobs for tests: counts that start high, a weaker hash that makes keys
// collide, so that the byte comparison decides every line, small blocks,
// so that a short list passes through every stage of the two-thread walk,
// and short keys lower-cased in pieces as long ones are.
// Real runs use the defaults.
struct WalkSettings
{
    int32_t startEntries = 0;
    int32_t startDuplicates = 0;
    uint64_t (*hash)(std::string_view comparable) = nullptr; // nullptr: XXH3
    size_t blockLines = 0; // lines per block of the walk; 0: the default
    int threads = 2;       // 1: the walk runs on the calling thread alone
    // Set: every removed line is added to it, in line order, with where the
    // kept line it duplicates starts (see filter/removed_lines.hpp). It needs
    // room for the layout's lineCount lines.
    RemovedLines* removed = nullptr;
    // Keys of this many bytes or more are lower-cased in pieces of about
    // this size (see filter/long_key.hpp); 0: the default.
    size_t longKeysFrom = 0;
};

// Filters content, which must stay unchanged while this runs. Only a
// completed walk has handed the sink the whole result.
WalkReport FilterLines(std::string_view content, const FileLayout& layout,
                       const FilterOptions& options, WalkObserver& observer, LineSink& sink,
                       const WalkSettings& settings = {});

} // namespace lk
