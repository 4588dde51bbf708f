#include "platform/heap_arenas.h"

#include <cstdlib>  // brings in the C library's identification

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace morvick {

namespace {

// The main heap and one more, which the threads share.
constexpr int kHeapArenas = 2;

}  // namespace

void share_heap_arenas() {
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, kHeapArenas);
#endif
}

}  // namespace morvick
