// A mapped file that another program cuts short while it is read: reading a
// page past the file's new end raises SIGBUS, which would end the process.
// The guard catches that for the mappings it watches: it puts zero-filled
// memory in place of the rest of the mapping, so the reading goes on, and
// marks the mapping as cut. Whoever reads it asks afterwards, and drops what
// was read.
#pragma once

#include <cstddef>

namespace lk {

// Watches [base, base + size). Returns a ticket, or -1 when no slot is free
// (then a cut mapping ends the process as before).
int WatchMapping(const void* base, size_t size);

// Ends the watch, before the mapping goes.
void UnwatchMapping(int ticket);

// True once a read hit the cut part of the mapping.
bool MappingCut(int ticket);

} // namespace lk
