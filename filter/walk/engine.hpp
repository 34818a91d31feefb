// The filter engine: cuts a list held in memory into lines, forms each line's
// key and keeps the first line of every key, in file order. Pure: no files, no
// window. The list is only read; the kept lines go to a sink as runs of the
// list's own bytes, so the result needs no memory of its own.
#pragma once

#include "filter/keep/key_groups.hpp"
#include "filter/lines/layout.hpp"
#include "filter/lines/line_sink.hpp"
#include "filter/options.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lk {

class RemovedLines;

enum class WalkResult
{
    Completed,
    SeparatorMissing, // multi-column run, a non-empty line without the separator
    ColumnMissing,    // a non-empty line with fewer fields than a key column
    ColumnUnknown,    // a key column's name is not in the header
    Stopped,          // the observer asked to stop
    CountOverflow,    // a count would pass INT32_MAX
    OutOfMemory,
    LineChanged, // a chosen line no longer holds what it held when it was chosen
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

struct WalkReport
{
    WalkResult result = WalkResult::Completed;
    int32_t entryCount = 0;
    int32_t duplicateCount = 0; // lines whose key an earlier line of the list had
    int32_t foundCount = 0;     // lines whose key an other list has (WalkSettings::others)
    // With key columns: lines whose key fields are all empty. They are no
    // entries: each stays where it is, counted apart, compared with nothing.
    uint64_t noKeyCount = 0;
    // SeparatorMissing, ColumnMissing, ColumnUnknown: which other list (from
    // 1) the failure concerns, stoppedAtLine then a line of it; 0: the list.
    uint32_t otherList = 0;
    uint64_t stoppedAtLine = 0;           // the line where the walk ended early
    uint32_t missingColumn = 0;           // ColumnMissing: the key column (from 1) the line lacks
    std::string unknownColumn;            // ColumnUnknown: the name not found
    std::vector<std::string> headerNames; // ColumnUnknown: the header's names
};

// A list whose entries are removed from the list walked: its lines as
// walked (no byte-order mark, a UTF-16 list as UTF-8), only read.
struct OtherText
{
    std::string_view content;
    FileLayout layout;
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
    // kept line it duplicates starts (see filter/removed/record.hpp). It needs
    // room for the layout's lineCount lines.
    RemovedLines* removed = nullptr;
    // Keys of this many bytes or more are lower-cased in pieces of about
    // this size (see filter/keys/long_key.hpp); 0: the default.
    size_t longKeysFrom = 0;
    // Set: every key that occurs more than once, with how often and its first
    // line, the most frequent first, then by line.
    std::vector<KeyCount>* counts = nullptr;
    // Set by the walk itself when not the first line of a key stays or keys
    // are counted: every line whose key an earlier line had is noted here,
    // with where the first line of its key starts, instead of going to the
    // sink and the removed lines; which lines go is decided afterwards.
    std::vector<Removal>* notes = nullptr;
    // Set with notes: where every empty line starts, and every line of
    // blanks alone with blanks ignored; the pass after the decision drops
    // them as empty lines.
    std::vector<uint64_t>* blankStarts = nullptr;
    // Set with notes: where every line without a key starts (see
    // WalkReport::noKeyCount); the pass after the decision keeps them.
    std::vector<uint64_t>* noKeyStarts = nullptr;
    // Set: every line whose key one of these lists has goes, each line of
    // that key, counted apart from the duplicates. In the removed lines and
    // notes it names a place from the content's size on: the other lists'
    // contents one after the other (see NameFoundLines).
    const std::vector<OtherText>* others = nullptr;
};

// After a completed walk with other lists over content of contentSize
// bytes: the removed lines found in them name the other list and its line
// (RemovedLines::Found) instead of a place.
void NameFoundLines(RemovedLines& removed, size_t contentSize,
                    const std::vector<OtherText>& others);

// Filters content, which must stay unchanged while this runs. Only a
// completed walk has handed the sink the whole result.
WalkReport FilterLines(std::string_view content, const FileLayout& layout,
                       const FilterOptions& options, WalkObserver& observer, LineSink& sink,
                       const WalkSettings& settings = {});

} // namespace lk
