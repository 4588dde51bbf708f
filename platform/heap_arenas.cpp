#include "platform/heap_arenas.h"

#include <cstdlib>  // brings in the C library's identification

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace morvick {

namespace {

// The main heap and one more, which the threads share.
constexpr int kHeapArenas = 2;

#if defined(__GLIBC__)
// Free memory a heap keeps at its top during a hold, and what it takes beyond each request
// when it grows: more than the picture threads free and take in the course of a run.
constexpr int kHeldTrimThreshold = 256 << 20;
constexpr int kHeldTopPad = 16 << 20;
// The library's own values for the two, restored when the hold ends.
constexpr int kDefaultTrimThreshold = 128 << 10;
constexpr int kDefaultTopPad = 128 << 10;
#endif

}  // namespace

void share_heap_arenas() {
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, kHeapArenas);
#endif
}

HeapGrowthHold::HeapGrowthHold() {
#if defined(__GLIBC__)
    ::mallopt(M_TRIM_THRESHOLD, kHeldTrimThreshold);
    ::mallopt(M_TOP_PAD, kHeldTopPad);
#endif
}

HeapGrowthHold::~HeapGrowthHold() {
#if defined(__GLIBC__)
    ::mallopt(M_TOP_PAD, kDefaultTopPad);
    ::mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
    ::malloc_trim(0);
#endif
}

}  // namespace morvick
