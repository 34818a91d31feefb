// One filter run over one list file: options in, numbers out while it goes,
// a report at the end. It shows nothing; the window and the command line turn
// the report into their own words (see filter/messages.hpp).
#pragma once

#include "filter/options.hpp"
#include "filter/run_report.hpp"
#include "filter/run_settings.hpp"

#include <string>

namespace lk {

// Filters the list at path: keeps the first line of every key in file order,
// moves the list to "<path>.BAK" and writes the kept lines under path. A list
// behind symbolic links is filtered where it lives. The list is locked for
// the run (see HeldFile); a second run on it is refused.
RunReport RunFilter(const std::string& path, const FilterOptions& options, RunObserver& observer,
                    const RunSettings& settings = {});

} // namespace lk
