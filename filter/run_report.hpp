// What a run tells: how it went while it goes, and how it ended. Shared by
// the run held in memory and the run in parts.
#pragma once

#include "filter/backup/file_identity.hpp"
#include "filter/keep/key_groups.hpp"
#include "filter/lines/encoding.hpp"
#include "filter/options.hpp"
#include "filter/removed/record.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lk {

enum class RunOutcome
{
    Written,   // filtered, backed up and written
    Previewed, // a dry run: filtered and counted; nothing written
    // Filtered and counted, but no line was to be removed: the list, an
    // older backup and the record of the run that made it are as they were.
    Unchanged,
    FileMissing,      // no regular file under the path; nothing done
    SeparatorMissing, // multi-column run, a line without the separator; nothing written
    ColumnMissing,    // a line with fewer fields than a key column; nothing written
    ColumnUnknown,    // a key column's name is not in the header; nothing written
    ReadFailed,       // the list could not be read; nothing written
    NotText,          // NUL bytes and no UTF-16: a workbook, a PDF, a program; nothing written
    OutOfMemory,      // nothing written
    CountOverflow,    // a count would pass 2147483647; nothing written
    Stopped,          // the observer asked to stop; nothing written
    BackupFailed,     // no backup could be made; the list and an older backup are untouched
    WriteFailed,      // the new list could not be written; nothing changed either
    Locked,           // another run holds the list; nothing done
    FolderRefused,    // the list's folder takes no new file; nothing done
    Changed,          // another program changed the list meanwhile; nothing written
    NoRoom,           // a run in parts: its folder's disk lacks the room for it; nothing written
    RemovedNotSaved,  // RunSettings::saveRemoved failed; nothing written
    CountsNotSaved,   // RunSettings::saveCounts failed, or a run gave no counts; nothing written
    LineMissing,      // a chosen line to remove is past the list's end; nothing written
    LineChanged,      // a chosen line holds other than it held when chosen; nothing written
    // An other list (FilterOptions::excludeLists, named in otherList) that
    // cannot be taken; nothing done.
    OtherMissing,    // nothing under its name
    OtherNotFile,    // a folder, a device, a pipe (missingReason says which)
    OtherUnreadable, // it may not be opened or read (systemError)
    OtherNotText,    // NUL bytes and no UTF-16
    OtherIsList,     // it is the list itself, by whatever name or link
    OtherIsBackup,   // it is the list's backup, by whatever name or link
};

// Where a run that did not finish gave up.
enum class RunStep
{
    None,    // it finished, or never started
    Read,    // opening, mapping and examining the list
    Filter,  // walking the lines
    Removed, // saving the removed lines or the counts, before anything else is written
    Backup,  // removing an older backup or making the new one
    Write,   // flushing the new list and giving it the list's name
};

struct RunProgress
{
    uint64_t linesDone = 0;  // lines walked so far
    uint64_t totalLines = 0; // lines of the list; 0 for an empty one
    int32_t entries = 0;     // lines kept so far
    int32_t duplicates = 0;  // non-empty lines dropped so far
};

// Told how a run goes. Every call comes on the thread that called RunFilter.
class RunObserver
{
public:
    virtual ~RunObserver() = default;
    // Every few megabytes while the list is read and examined, before the
    // first line. Returns false to stop the run.
    virtual bool OnPreparing() { return true; }
    // Once, when the walk over totalLines lines begins.
    virtual void OnWalkStarted(uint64_t totalLines) { (void)totalLines; }
    // Every 32 lines of the walk (at lines 0, 32, 64, ...), with the counts of
    // the lines before. Returns false to stop the run.
    virtual bool OnProgress(const RunProgress& progress)
    {
        (void)progress;
        return true;
    }
    // A list larger than the memory the run may use is worked through in
    // passes over it (see filter/parts/partition_run.hpp). Called as each begins,
    // pass from 1 to passCount, with the amount of its work: the list's
    // bytes, its lines, its parts; the last pass, which writes the kept
    // lines, then goes on as a walk does (OnWalkStarted, OnProgress).
    virtual void OnPassStarted(int pass, int passCount, uint64_t total)
    {
        (void)pass;
        (void)passCount;
        (void)total;
    }
    // In the passes before the last, every few megabytes or every part: how
    // much of the pass's total is done. Returns false to stop the run.
    virtual bool OnPassProgress(uint64_t done)
    {
        (void)done;
        return OnPreparing();
    }
};

struct RunReport
{
    RunOutcome outcome = RunOutcome::Written;
    RunStep failedStep = RunStep::None;
    int systemError = 0;                         // errno of the failure, 0 when there is none
    FilterOptions options;                       // what the run used
    ListEncoding encoding = ListEncoding::Bytes; // how the list is written down
    uint64_t totalLines = 0;                     // lines of the list (0 until it was examined)
    uint64_t linesDone = 0;                      // lines walked; all of them for a completed walk
    int32_t entries = 0;                         // lines kept
    int32_t duplicates = 0;                      // non-empty lines dropped as duplicates
    int32_t found = 0; // non-empty lines dropped as their key stands in an other list
    // With key columns: lines kept whose key fields are all empty. They are
    // no entries, so not among entries, and compared with nothing.
    uint64_t noKeyLines = 0;
    // Empty lines dropped by a completed walk; the empty piece after a last
    // line end is no line to the user and not among them.
    uint64_t emptyLines = 0;
    // With RunSettings::recordRemoved, after a completed walk: every removed
    // line, empty ones included, in line order, with where its kept line
    // starts in the walked content (the list's bytes without a byte-order
    // mark, a UTF-16 list as UTF-8).
    std::shared_ptr<const RemovedLines> removed;
    // With RunSettings::countKeys, after a completed walk: every key that
    // occurs more than once, with where its first line starts in the walked
    // content, as removed has it, and that line's number (a header is line
    // 1); the most frequent first, then by line.
    std::shared_ptr<const std::vector<KeyCount>> counts;
    // LFs alone in a CR LF list, which join the rows they part into one line.
    uint64_t loneLfs = 0;
    uint64_t firstLoneLfLine = 0; // the line, from 1, that holds the first; 0 for none
    // After a write: the two files as the run left them, so that an undo can
    // tell whether either has changed since.
    FileIdentity listAfter;
    FileIdentity backupAfter;
    // Where the list lives: the path, or where its symbolic links lead; empty
    // for the path itself. The backup is made beside it.
    std::string filePath;
    std::string missingReason;  // FileMissing: why, e.g. "ist ein Ordner"
    std::string folder;         // FolderRefused, NoRoom: the folder, as a full path
    std::string lineStart;      // SeparatorMissing, ColumnMissing: the start of line linesDone + 1
    uint32_t missingColumn = 0; // ColumnMissing: the key column (from 1) the line lacks
    std::string unknownColumn;  // ColumnUnknown: the name not found
    std::vector<std::string> headerNames; // ColumnUnknown: the header's names
    bool inParts = false;                 // worked through in parts, not held in memory
    uint64_t roomNeeded = 0;              // NoRoom: the bytes the run needs in folder
    uint64_t roomFree = 0;                // NoRoom: the bytes there are
    std::string removedFile;  // RemovedNotSaved, CountsNotSaved: where the lines were to go
    uint64_t missingLine = 0; // LineMissing: the chosen line the list lacks
    // LineChanged: the first chosen line that is not as it was, as linesDone
    // + 1, with lineStart its start now and chosenStart its start then.
    std::string chosenStart;
    bool chosen = false; // RunSettings::chosenLines: the removed lines were chosen, not duplicates
    // The Other... outcomes, and SeparatorMissing, ColumnMissing and
    // ColumnUnknown in an other list (linesDone and lineStart then tell its
    // line): that list, as given; empty for the list itself.
    std::string otherList;
};

// Fills report as that of a run that gave up at step: the outcome and the
// system's error (0 for none). Returns false, for the steps that answer
// whether they went through.
inline bool Fail(RunReport& report, RunOutcome outcome, RunStep step, int error = 0)
{
    report.outcome = outcome;
    report.failedStep = step;
    report.systemError = error;
    return false;
}

} // namespace lk
