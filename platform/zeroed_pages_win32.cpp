/*
 * Reserves and commits zeroed pages in one call.
 */
#include <windows.h>

#include "platform/zeroed_pages.h"

namespace morvick {

void* map_zeroed_pages(size_t size) {
    if (size == 0) return nullptr;
    return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmap_zeroed_pages(void* pages, size_t /*size*/) {
    // MEM_RELEASE requires a size of 0 and frees the whole reservation.
    if (pages != nullptr) ::VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace morvick
