// Backup and write-back: the list file becomes "<path>.BAK" and the filtered
// lines take the list's name.
#pragma once

#include <string>
#include <string_view>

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

// Removes an older backup, makes the backup and writes output under path.
// At every moment the original bytes are under path or under the backup
// path, and path never holds a partly written file.
WriteBackReport ReplaceWithBackup(const std::string& path, std::string_view output);

} // namespace lk
