// Taking a run back: the backup returns under the list's name, and the
// filtered list goes under the backup's name, so that taking it back again
// restores the filtered list.
#pragma once

#include "filter/backup/file_identity.hpp"

#include <string>

namespace lk {

enum class UndoResult
{
    Done,       // the original is under the list's name, the filtered list under the backup's
    NoBackup,   // nothing under "<path>.BAK"
    NotRegular, // the list or the backup is not a regular file (a folder, a link, ...)
    SameFile,   // the list and the backup are two names of one file: a swap would change nothing
    Locked,     // a run (or another undo) holds the list or the backup
    NoRecord,   // nothing tells what the run left (a backup of an older version or another program)
    Changed,    // the list or the backup is not the file the run left there
    Failed,     // the file system refused; both names hold what they held before
};

struct UndoReport
{
    UndoResult result = UndoResult::Done;
    int error = 0;      // errno for Failed
    std::string backup; // the backup's path: beside the list itself, behind its links
    // Changed, Locked: the file concerned is the backup, not the list.
    bool concernsBackup = false;
};

// What an undo without any record of the run does.
enum class WithoutRecord
{
    Refuse,
    Swap, // the user said so (--force)
};

// Swaps the list at path and its backup. A list behind symbolic links is
// swapped with the backup beside the file itself; the links stay. Both files
// are locked for the swap as a run locks its list (see HeldFile): an undo
// while a run holds either is refused, and so is a run meanwhile.
//
// The swap is one step where the file system can do that; elsewhere the
// filtered list first gets a second, hidden name, the backup is renamed over
// the list and the hidden name becomes the backup's. Either way path holds a
// complete list at every moment, and both files keep their permissions.
//
// With expected (the window, which remembers its run), a list or backup that
// is not the one the run left is refused; without it the same is read from
// the record the run kept with its backup (see run_record.hpp), which the
// undo renews for the swapped files.
UndoReport UndoRun(const std::string& path, const RunFiles* expected = nullptr,
                   WithoutRecord withoutRecord = WithoutRecord::Refuse);

} // namespace lk
