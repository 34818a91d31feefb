// Pass 2 of a run in parts: every line's key, formed as the walk in memory
// forms it, with its hash, line number and place, into one of the part files
// by its hash.
#pragma once

#include "filter/keys/line_key.hpp"
#include "filter/options.hpp"
#include "filter/run_report.hpp"

#include <cstdint>
#include <string>

namespace lk {

struct PartBudget;
class DupWriter;
class SpillWriter;
struct StreamedText;

// How often a pass over the lines asks the observer whether to go on.
inline constexpr uint64_t kAskEveryLines = 65536;
inline constexpr uint64_t kNoLine = ~uint64_t{0};

// What pass 2 found besides the part files.
struct SpillOutcome
{
    uint64_t separatorMissing = kNoLine; // the first line without the separator or a key column
    std::string lineStart;               // its start, for the message
    uint32_t missingColumn = 0;          // the key column it lacks; 0: the separator
};

struct ContentFile;
struct StreamLine;

// The whole of a line that LineStream handed out, into whole when it handed
// out only its start. False when a read failed.
bool WholeLineOf(const ContentFile& content, const StreamLine& line, std::string& whole,
                 std::string_view& bytes, int& error);

// The list's header as the other lists' first lines are held against it.
struct ListHeader
{
    KeyRule rule; // the list's, with named key columns looked up
    std::string line;
};

// Reads the list's header into header and, with key columns named, looks
// them up in it, as SpillKeys does, for a run that must know before it takes
// the other lists' keys. False, with report failed, when one is not there or
// a read failed.
bool TakeListHeader(const StreamedText& text, const FilterOptions& options,
                    const PartBudget& budget, ListHeader& header, RunReport& report);

// Forms every line's key as the in-memory walk does and writes it into its
// part; with key columns (noKeys set), a line whose key fields are all empty
// goes to noKeys instead, as kNoKeyLine (see part_dups.hpp). Stops at the first line without the
// separator: no later line counts.
bool SpillKeys(const StreamedText& text, const FilterOptions& options, const PartBudget& budget,
               RunObserver& observer, SpillWriter& writer, DupWriter* noKeys, SpillOutcome& found,
               RunReport& report);

} // namespace lk
