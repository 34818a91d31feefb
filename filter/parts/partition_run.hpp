// A run over a list larger than the memory it may use. Held in memory, such
// a list is read at random places by the key lookups, and once the system
// must drop pages of it to make room, every lookup waits for the disk: a run
// of seconds takes many minutes. In parts, the list is only ever read front
// to back, in four passes:
//   1. examine it as the in-memory run does (encoding, UTF-8, line ends);
//   2. write each line's key, with its hash, line number and place, into
//      one of several part files by its hash;
//   3. decide one part after the other in memory: which line of each of its
//      keys stays (the first, the last, or that of a key with no other),
//      and which go, naming the line they duplicate; how often a key occurs;
//   4. write the kept lines in file order into the new list.
// Other lists (FilterOptions::excludeLists) are read front to back too:
// examined before the list, their keys written into the parts ahead of the
// list's (see filter/parts/other_keys.hpp).
// The result and the report are those of the in-memory run, byte for byte.
// The part files lie in a private folder beside the list, for a dry run in
// the user's temporary folder (see TempFolder), have no names and go with
// the run however it ends. The run's memory stays within its limit whatever
// the list's shape (see filter/parts/part_budget.hpp).
#pragma once

#include "filter/parts/other_keys.hpp"
#include "filter/parts/work_in_parts.hpp"
#include "filter/run_report.hpp"
#include "filter/run_settings.hpp"

#include <cstdint>

namespace lk {

class HeldFile;
class NewFile;

// Filters the held list in parts into output (nullptr: a dry run), every
// line whose key one of others has removed as found there. Fills what the
// walk tells in report; on a failure also its outcome and step. True when
// the kept lines are all in output.
bool FilterInParts(const HeldFile& list, const FilterOptions& options, RunObserver& observer,
                   const RunSettings& settings, NewFile* output, RunReport& report,
                   const std::vector<OtherFile>& others = {});

} // namespace lk
