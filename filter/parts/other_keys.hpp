// The other lists of a run in parts (FilterOptions::excludeLists): each is
// examined as the list is, before it, and its keys go into the part files
// ahead of the list's, so that a part's decision meets them first. Each is
// read front to back by its own encoding and its own header.
#pragma once

#include "filter/options.hpp"
#include "filter/parts/stream_examine.hpp"
#include "filter/run_report.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lk {

struct ListHeader;
struct PartBudget;
class SpillWriter;
class TempFolder;

// An other list, opened for reading, and its name as the report gives it.
struct OtherFile
{
    int fd = -1;
    std::string path;
    std::string name; // as the removed lines name it
};

using OtherTexts = std::vector<std::unique_ptr<StreamedText>>;

// Examines each other list (a UTF-16 one into UTF-8 in folder). False, with
// report failed naming the list, when one is no text or cannot be read.
bool ExamineOthers(const std::vector<OtherFile>& others, const TempFolder& folder,
                   const PartBudget& budget, RunObserver& observer, OtherTexts& texts,
                   RunReport& report);

// Writes the keys of the other lists into their parts, each line's key with
// how the removed lines name that line, observer asked now and then. False, with report failed
// naming the list, at a line without its key column, a header without a named column, or a failed
// read.
// listHeader: the list's, against which their first lines are held.
bool SpillOtherKeys(const std::vector<OtherFile>& others, const OtherTexts& texts,
                    const FilterOptions& options, const ListHeader& listHeader,
                    const PartBudget& budget, RunObserver& observer, SpillWriter& writer,
                    RunReport& report);

} // namespace lk
