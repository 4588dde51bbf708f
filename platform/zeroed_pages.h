#pragma once

#include <cstddef>

namespace morvick {

// Memory straight from the system, in whole pages, that reads as zeros until written. The
// system clears a page when it is first touched, so a large block of which a thread uses only
// the start takes only the pages it uses. The heap would hand out memory it already holds
// instead, and clear all of it up front. nullptr when the system has no memory to give; the
// size given back must be the size asked. (Builds with the address sanitizer take the memory
// from the heap, where the sanitizer checks every access against the block's bounds.)
void* map_zeroed_pages(size_t size);
void unmap_zeroed_pages(void* pages, size_t size);

}  // namespace morvick
