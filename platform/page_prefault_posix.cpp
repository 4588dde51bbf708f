#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/page_prefault.h"

namespace morvick {

// Older C library headers lack the name; older kernels refuse the request, which is then
// only a hint not taken.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

bool prefault_for_writing(void* begin, size_t size) {
#ifdef __linux__
    if (size == 0) return false;
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (page_size <= 0) return false;
    const auto page = static_cast<uintptr_t>(page_size);
    const auto first = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(begin) + size;
    const uintptr_t last = (end + page - 1) & ~(page - 1);
    return ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
#else
    (void)begin;
    (void)size;
    return false;
#endif
}

}  // namespace morvick
