#include "Brask/Transcode/ConversionMemory.h"

#ifdef __GLIBC__
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace Brask {
namespace Transcode {

#ifdef __GLIBC__
// The heap in transparent huge pages, where the system gives them on request:
// the buffers are touched in 2 MiB pages instead of 4 KiB ones, so a run pays
// a page fault per 2 MiB of fresh memory and far fewer address translation
// misses (both dear in a virtual machine; the real instruments convert about
// a quarter faster). The heap is grown once by a large pad, which only reserves
// addresses, and that range is advised; memory the heap needs beyond it stays
// in small pages.
namespace {

void UseHugePagesForHeap()
{
    constexpr size_t kPad = size_t(256) << 20;
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    mallopt(M_TOP_PAD, static_cast<int>(kPad));
    const uintptr_t before = reinterpret_cast<uintptr_t>(sbrk(0));
    // More than the heap has free at start-up, less than a block of its own
    // (M_MMAP_THRESHOLD), so that the heap grows; volatile, so that the
    // compiler keeps the allocation.
    void* volatile grow = std::malloc(size_t(16) << 20);
    const uintptr_t after = reinterpret_cast<uintptr_t>(sbrk(0));
    std::free(grow);
    mallopt(M_TOP_PAD, 128 << 10); // the allocator's default
    // An unchanged break means the heap could not grow (it then maps instead).
    const uintptr_t from = (before + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t to = after & ~(kHugePage - 1);
    if (after > before && to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}
} // namespace
#endif

// A conversion allocates and frees buffers of some megabytes for every file
// (the source, each stroke's samples, the result). Above a limit (128 KiB at
// first) the allocator maps each buffer afresh and unmaps it when it is freed,
// so every file paid its page faults again: up to 32 MiB they now come from the
// heap, and freed memory stays with the process for the next file.
void KeepLargeBuffers()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // One heap for every thread: what one file's jobs free serves the next
    // file's, whichever worker runs them, instead of each worker's heap
    // growing to the largest file of its own.
    mallopt(M_ARENA_MAX, 1);
    UseHugePagesForHeap();
#endif
}

} // namespace Transcode
} // namespace Brask
