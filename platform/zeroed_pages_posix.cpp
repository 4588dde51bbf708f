/*
 * Maps private anonymous pages, or takes cleared heap memory under the address sanitizer; one
 * macro picks the source for both functions, so that each block goes back where it came from.
 */
#include <sys/mman.h>

#include <cstdlib>

#include "platform/zeroed_pages.h"

namespace morvick {

#if defined(__SANITIZE_ADDRESS__)
#define MORVICK_ZEROED_PAGES_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVICK_ZEROED_PAGES_FROM_HEAP 1
#endif
#endif

void* map_zeroed_pages(size_t size) {
    if (size == 0) return nullptr;
#ifdef MORVICK_ZEROED_PAGES_FROM_HEAP
    return std::calloc(size, 1);
#else
    void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null.
    return pages == MAP_FAILED ? nullptr : pages;
#endif
}

void unmap_zeroed_pages(void* pages, size_t size) {
    if (pages == nullptr) return;
#ifdef MORVICK_ZEROED_PAGES_FROM_HEAP
    (void)size;
    std::free(pages);
#else
    ::munmap(pages, size);
#endif
}

}  // namespace morvick
