// Large blocks of memory for whole lists and their key tables.
#pragma once

#include <cstddef>

namespace lk {

// A zero-filled block from the system. Blocks of several megabytes ask for
// huge pages, which saves hundreds of thousands of page faults and TLB misses
// on a list of a gigabyte. Returns nullptr when the memory is not there.
void* AllocateLarge(size_t bytes);
void FreeLarge(void* block, size_t bytes);

// Maps the pages of [block, block + bytes) of such a block right away rather
// than at their first touch, which lets two threads share that work. Where the
// system cannot, the pages come at their first touch as usual.
void PopulateLarge(void* block, size_t bytes);

} // namespace lk
