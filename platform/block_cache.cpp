/*
 * Serves larger blocks from a small unordered table before asking malloc. The capacity stored
 * ahead of each block lets give decide, from the pointer alone, whether to keep or free it. A
 * reused block keeps its original capacity, even when a smaller size was asked.
 */
#include "platform/block_cache.h"

#include <cstdlib>

namespace morvick {

namespace {

// Each block starts with its capacity, so that a block given back can be kept for requests
// it fits.
struct alignas(std::max_align_t) Header {
    size_t capacity;
};

// Valid only for pointers that take returned.
Header* header_of(void* block) {
    return static_cast<Header*>(block) - 1;
}

}  // namespace

BlockCache::~BlockCache() {
    for (size_t k = 0; k < count_; ++k) std::free(header_of(kept_[k].block));
}

void* BlockCache::take(size_t size) {
    if (size > kSmallBlock) {
        size_t best = count_;
        for (size_t k = 0; k < count_; ++k) {
            const size_t capacity = kept_[k].capacity;
            // A request of 3000 accepts capacities from 3000 to 6001; best == count_ means none
            // found yet.
            if (capacity >= size && capacity / 2 <= size &&
                (best == count_ || capacity < kept_[best].capacity))
                best = k;
        }
        if (best < count_) {
            void* block = kept_[best].block;
            bytes_ -= kept_[best].capacity;
            // The last entry fills the hole, as order does not matter to the search.
            kept_[best] = kept_[--count_];
            return block;
        }
    }
    // Keeps the sum below from wrapping round to a tiny allocation.
    if (size > ~size_t{0} - sizeof(Header)) return nullptr;
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (header == nullptr) return nullptr;
    header->capacity = size;
    return header + 1;
}

void BlockCache::give(void* block) {
    if (block == nullptr) return;
    const size_t capacity = header_of(block)->capacity;
    // bytes_ never exceeds max_bytes_, so the subtraction cannot wrap.
    if (capacity > kSmallBlock && count_ < kMaxKept && capacity <= max_bytes_ - bytes_) {
        kept_[count_++] = {block, capacity};
        bytes_ += capacity;
        return;
    }
    std::free(header_of(block));
}

}  // namespace morvick
