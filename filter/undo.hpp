// Taking a run back: the backup returns under the list's name, and the
// filtered list goes under the backup's name, so that taking it back again
// restores the filtered list.
#pragma once

#include "filter/file_identity.hpp"

#include <string>

namespace lk {

enum class UndoResult
{
    Done,       // the original is under the list's name, the filtered list under the backup's
    NoBackup,   // nothing under "<path>.BAK"
    NotRegular, // the list or the backup is not a regular file (a folder, a link, ...)
    Changed,    // the list or the backup is not the file the run left there
    Failed,     // the file system refused; both names hold what they held before
};

struct UndoReport
{
    UndoResult result = UndoResult::Done;
    int error = 0; // errno for Failed
};

// Swaps the list at path and its backup. The swap is one step where the file
// system can do that; elsewhere the filtered list first gets a second, hidden
// name, the backup is renamed over the list and the hidden name becomes the
// backup's. Either way path holds a complete list at every moment, and both
// files keep their permissions. With expected, a list or backup that is not
// the one the run left is refused.
UndoReport UndoRun(const std::string& path, const RunFiles* expected = nullptr);

} // namespace lk
