// Which file lies under a name, and whether it is still the same: device,
// inode, size and modification time, as the run left it.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace lk {

struct FileIdentity
{
    bool present = false; // a regular file was found (no link followed)
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The two files as a run left them: the new list and the backup.
struct RunFiles
{
    FileIdentity list;
    FileIdentity backup;
};

// The identity of the regular file at path; not present for anything else.
FileIdentity IdentityOf(const std::string& path);

// The identity of the file st describes; not present unless it is a regular file.
FileIdentity IdentityOf(const struct stat& st);

} // namespace lk
