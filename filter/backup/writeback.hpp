// Backup and write-back: the list file becomes "<path>.BAK" and the filtered
// lines take the list's name.
#pragma once

#include "kobaltsammlung/files.hpp"
#include "kobaltsammlung/held_file.hpp"

#include <string>
#include <string_view>

namespace lk {

std::string BackupPathOf(const std::string& path);

enum class WriteBackResult
{
    Written,
    // The rest leave the list and an older backup as they were.
    Changed,      // another program replaced or changed the list: nothing written
    BackupFailed, // no backup could be made, or the older one could not go
    WriteFailed,  // the new list could not be written or take the list's name
};

struct WriteBackReport
{
    WriteBackResult result = WriteBackResult::Written;
    int error = 0; // errno of the first failing operation
};

// Replaces the held list by output, which was written beside it: the new file
// is completed first (the list's owner, group, permissions, ACL and extended
// attributes, flushed to disk), the list is checked to be as it was read,
// then the list takes the backup name and the new file the list's name, and
// only then does an older backup go. Whatever fails on the way, the list and
// an older backup are left as they were, and no temporary file stays. The
// list's inode is never changed. At every moment the list's name leads to the
// original or the complete new file, wherever the file system offers hard
// links or an atomic exchange of two names; only where it offers neither is
// the name missing for the moment between two renames. Everything happens
// where the list lives (filePath()).
WriteBackReport ReplaceWithBackup(const HeldFile& list, NewFile& output);

// The same with the output in memory; holds the list itself.
WriteBackReport ReplaceWithBackup(const std::string& path, std::string_view output);

} // namespace lk
