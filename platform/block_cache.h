#pragma once

#include <array>
#include <cstddef>

namespace morvick {

// Heap blocks that one thread frees and takes again, kept for it in between. A picture thread
// takes and frees the same few blocks of some kilobytes for every picture (the decoder's state,
// its window and rows); from the shared heap each of those requests waits for the heap's lock
// whenever another thread holds it, and a thread that waits there loses its processor for far
// longer than the request takes. Kept blocks are served without the heap: the smallest kept
// block that fits and is at most twice the size asked. At most kMaxKept blocks and max_bytes
// bytes are kept; a block given back beyond that, and every small one, which the heap serves
// from the thread's own cache anyway, is freed at once. Used by one thread at a time.
class BlockCache {
  public:
    static constexpr size_t kMaxKept = 32;
    // Requests up to this size go to the heap directly.
    static constexpr size_t kSmallBlock = 1024;

    explicit BlockCache(size_t max_bytes) : max_bytes_(max_bytes) {}
    ~BlockCache();  // frees the kept blocks
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;

    // A block of at least size bytes, aligned as the heap aligns; nullptr when the heap has
    // none to give.
    void* take(size_t size);
    // Returns a block from take, to be kept or freed; nullptr does nothing.
    void give(void* block);

    size_t kept_blocks() const { return count_; }
    size_t kept_bytes() const { return bytes_; }

  private:
    struct Kept {
        void* block = nullptr;
        size_t capacity = 0;
    };
    std::array<Kept, kMaxKept> kept_{};
    size_t count_ = 0;
    size_t bytes_ = 0;
    size_t max_bytes_;
};

}  // namespace morvick
