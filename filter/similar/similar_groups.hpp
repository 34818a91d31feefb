// Groups of lines whose keys are not equal but likely name the same entry:
// lines linked by the same fingerprint, the same sound or a slip of the
// keyboard (see fingerprint.hpp, cologne.hpp, typos.hpp), taken together as
// far as links reach. Lines whose keys are equal under the active key rules
// are the run's business: only the first line of each key takes part.
#pragma once

#include "filter/lines/layout.hpp"
#include "filter/options.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lk {

// What linked a line to its group; of several links the first named here.
enum class SimilarMethod : uint8_t
{
    Words, // the same words in another order or form
    Sound, // the same sound
    Typo,  // a slip or two of the keyboard
};

struct SimilarLine
{
    uint64_t line; // from 1, a header counted
    SimilarMethod method;
};

struct SimilarGroup
{
    std::vector<SimilarLine> lines; // in file order, two at least
    // So many lines are rarely one entry: a word or sound that many share.
    bool tooGeneral = false;
};

inline constexpr size_t kTooGeneral = 50;

// Stages of the search, in this order, each with its own amount of work.
enum class SimilarStage
{
    Keys,   // the lines' keys, words and sounds: lines
    Typos,  // the slips between keys: keys
    Groups, // putting the links together: keys
};

class SimilarObserver
{
public:
    virtual ~SimilarObserver() = default;
    // Every few megabytes while the list is examined. False stops.
    virtual bool OnPreparing() { return true; }
    // Every so often within a stage: how much of its total is done. False
    // stops.
    virtual bool OnSimilarProgress(SimilarStage stage, uint64_t done, uint64_t total)
    {
        (void)stage;
        (void)done;
        (void)total;
        return true;
    }
};

enum class SimilarResult
{
    Found, // groups, or none
    SeparatorMissing,
    ColumnMissing,
    ColumnUnknown,
    Stopped,
    OutOfMemory,
};

struct SimilarFound
{
    SimilarResult result = SimilarResult::Found;
    std::vector<SimilarGroup> groups; // ordered by their first lines
    uint64_t stoppedAtLine = 0;       // SeparatorMissing, ColumnMissing: the lines before it
    uint32_t missingColumn = 0;
    std::string unknownColumn;
    std::vector<std::string> headerNames;
    bool listIsUtf8 = true; // every line reads as UTF-8 (else each as its bytes say)
};

// Finds the groups among the lines of content, cut as layout says; which
// lines are the same entry, and which text of a line is its key, options
// say (its key columns, header, case and spellings).
SimilarFound FindSimilarLines(std::string_view content, const FileLayout& layout,
                              const FilterOptions& options, SimilarObserver& observer);

} // namespace lk
