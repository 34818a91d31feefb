/*
 * Maps large zero-filled anonymous blocks, asks for huge pages from 4 MiB on, can fault the pages
 * in before use, and unmaps each block with the size it was asked for.
 */
#include "memory.hpp"

#include <sys/mman.h>

namespace lk {

void* AllocateLarge(size_t bytes)
{
    // mmap refuses a length of zero, and FreeLarge rounds zero up the same way.
    if (bytes == 0) {
        bytes = 1;
    }
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        return nullptr;
    }
#ifdef MADV_HUGEPAGE
    if (bytes >= (size_t{4} << 20)) {
        ::madvise(block, bytes, MADV_HUGEPAGE);
    }
#endif
    return block;
}

void PopulateLarge(void* block, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (block != nullptr && bytes > 0) {
        ::madvise(block, bytes, MADV_POPULATE_WRITE);
    }
#else
    (void)block;
    (void)bytes;
#endif
}

void FreeLarge(void* block, size_t bytes)
{
    if (block != nullptr) {
        ::munmap(block, bytes == 0 ? 1 : bytes);
    }
}

} // namespace lk
