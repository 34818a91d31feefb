// Opening a list and reading it into memory, as everything that reads a
// list whole does: held first, so that a list another run is replacing is
// not read halfway through its replacement, then mapped and its text
// prepared. Each failure is set in the report as the run reports it.
#pragma once

#include "filter/run_report.hpp"
#include "filter/walk/list_text.hpp"
#include "kobaltsammlung/held_file.hpp"
#include "kobaltsammlung/whole_file.hpp"

#include <string>

namespace lk {

// Holds the list at path in list, and names it in the report as held.
// False when it is missing, locked by another run or unreadable.
bool HoldList(const std::string& path, HeldFile& list, RunReport& report);

// Maps the held list into file and prepares its text (see PrepareListText),
// asking keepGoing meanwhile; sets the report's encoding and its lines.
// False when it does not fit, cannot be read, is no text, was stopped, or
// was cut short by another program while it was read.
bool ReadHeldList(const HeldFile& list, MappedFile& file, ListText& text,
                  const KeepGoing& keepGoing, RunReport& report);

} // namespace lk
