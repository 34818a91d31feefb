// Backup and write-back: the list file becomes "<path>.BAK" and the filtered
// lines take the list's name.
#pragma once

#include "kobaltsammlung/files.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace lk {

std::string BackupPathOf(const std::string& path);

enum class WriteBackResult
{
    Written,
    BackupFailed, // nothing written; the list is under its own name, untouched
    WriteFailed,  // the original is safe under the backup name
};

struct WriteBackReport
{
    WriteBackResult result = WriteBackResult::Written;
    int error = 0; // errno of the first failing operation
};

// The permissions the filtered list gets: those of the list plus owner
// write, so a private list stays private. Empty when the list is gone.
std::optional<mode_t> FilteredListMode(const std::string& path);

// Removes an older backup, makes the backup and lets output, already written
// beside the list, take its name. At every moment the original bytes are under
// path or under the backup path, and path never holds a partly written file.
WriteBackReport ReplaceWithBackup(const std::string& path, NewFile& output);

// The same with the output in memory.
WriteBackReport ReplaceWithBackup(const std::string& path, std::string_view output);

} // namespace lk
