// How much memory a process may use and how much room a folder's disk has,
// for a run that must choose between holding a list in memory and working
// through it in parts on the disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lk {

// The memory this process may use, in bytes: the limit of its memory cgroup
// (memory.max in version 2, memory.limit_in_bytes in version 1) where one is
// set, else the memory the system has available (MemAvailable); the smaller
// of the two where both are known. 0 when neither can be read.
uint64_t UsableMemory();

// The pieces, for tests. The cgroup's folder under /sys/fs/cgroup for the
// memory controller, from the text of /proc/self/cgroup: "memory/<path>" for
// version 1, "<path>" for version 2; empty when the text names none.
std::string MemoryCgroupFolder(std::string_view procSelfCgroup);
// A limit file's value; 0 for "max" or a value no machine has (version 1
// writes a number near 2^63 for no limit).
uint64_t ParseMemoryLimit(std::string_view text);
// MemAvailable from the text of /proc/meminfo, in bytes; 0 when missing.
uint64_t ParseMemAvailable(std::string_view procMeminfo);

// The bytes an unprivileged process may still write in the file system that
// holds folder; -1 (all bits) when that cannot be asked.
uint64_t FreeRoom(const std::string& folder);

} // namespace lk
