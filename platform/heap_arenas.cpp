#include "platform/heap_arenas.h"

#include <cstdlib>  // brings in the C library's identification

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace morvick {

namespace {

#if defined(__GLIBC__)
// The main heap and one more, which the threads share.
constexpr int kHeapArenas = 2;
// What a heap takes beyond each request when it grows, and what the shared heap starts with:
// address space, of which only the pages touched take memory; more than the picture threads
// take in the course of a run.
constexpr int kTopPad = 16 << 20;
// Free memory a heap keeps at its top during a hold: more than the picture threads free.
constexpr int kHeldTrimThreshold = 256 << 20;
// The library's own value, restored when the hold ends.
constexpr int kDefaultTrimThreshold = 128 << 10;
#endif

}  // namespace

void share_heap_arenas() {
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, kHeapArenas);
    ::mallopt(M_TOP_PAD, kTopPad);
#endif
}

HeapGrowthHold::HeapGrowthHold() {
#if defined(__GLIBC__)
    ::mallopt(M_TRIM_THRESHOLD, kHeldTrimThreshold);
#endif
}

HeapGrowthHold::~HeapGrowthHold() {
#if defined(__GLIBC__)
    ::mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
    ::malloc_trim(0);
#endif
}

}  // namespace morvick
