// One filter run over one list file, shown through a FilterView.
#pragma once

#include "filter/view.hpp"

#include <cstdint>
#include <string>

namespace lk {

enum class FilterOutcome
{
    Refused,          // a run was already under way: nothing happened
    FileMissing,      // "Datei nicht gefunden!"
    SeparatorMissing, // multi-column warning; nothing written
    Written,          // filtered, backed up and written
    BackupFailed,     // no backup could be made; the list is untouched
    WriteFailed,      // the original is safe in the backup
    ReadFailed,       // the list could not be read; nothing written
    OutOfMemory,      // nothing written
    CountOverflow,    // a count would pass 2147483647; nothing written
    Ended,            // the user ended the program during the run; nothing written
};

// True when the program has to end after this outcome.
bool EndsProgram(FilterOutcome outcome);

// Sets panel 1 to " <entries> Einträge " and panel 2 to " <duplicates> Doubletten gefunden ".
void ShowCounts(FilterView& view, int32_t entries, int32_t duplicates);

// Filters the list at path by the options the view shows. Refuses to start
// while view.Busy() is set. Every message has been shown when it returns.
FilterOutcome FilterFile(const std::string& path, FilterView& view);

} // namespace lk
