/*
 * Maps each outcome of a filter run to the exit status that scripts read. Several outcomes share
 * one status, so the status tells the kind of result, not its exact cause.
 */
#include "cli/exit_status.hpp"

namespace lk::cli {

int ExitStatusOf(RunOutcome outcome)
{
    switch (outcome) {
    // Unchanged and Previewed end with 0 like a written list, because nothing failed.
    case RunOutcome::Written:
    case RunOutcome::Unchanged:
    case RunOutcome::Previewed:
        return kExitWritten;
    case RunOutcome::FileMissing:
    case RunOutcome::OtherMissing:
        return kExitFileMissing;
    // Naming the list itself as the other file is a wrong call, so it ends with 64.
    case RunOutcome::OtherIsList:
        return kExitUsage;
    case RunOutcome::SeparatorMissing:
    case RunOutcome::ColumnMissing:
    case RunOutcome::ColumnUnknown:
        return kExitSeparatorMissing;
    case RunOutcome::BackupFailed:
        return kExitBackupFailed;
    case RunOutcome::WriteFailed:
        return kExitWriteFailed;
    case RunOutcome::ReadFailed:
    case RunOutcome::NotText:
    case RunOutcome::OutOfMemory:
    case RunOutcome::CountOverflow:
    case RunOutcome::Stopped:
    case RunOutcome::Locked:
    case RunOutcome::FolderRefused:
    case RunOutcome::Changed:
    case RunOutcome::RemovedNotSaved:
    case RunOutcome::CountsNotSaved:
    case RunOutcome::LineChanged:
    case RunOutcome::OtherNotFile:
    case RunOutcome::OtherUnreadable:
    case RunOutcome::OtherNotText:
    case RunOutcome::OtherIsBackup:
        return kExitOtherFailure;
    case RunOutcome::NoRoom:
        return kExitNoRoom;
    case RunOutcome::LineMissing:
        return kExitUsage;
    }
    // Reached only by a value that no case names; it then counts as an other failure.
    return kExitOtherFailure;
}

} // namespace lk::cli
