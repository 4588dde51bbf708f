#include "platform/block_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace morvick {
namespace {

TEST(BlockCache, GivesBackTheBlockThatFitsBest) {
    BlockCache cache(1 << 20);
    void* small = cache.take(4000);
    void* large = cache.take(9000);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    std::memset(small, 0xAB, 4000);  // the whole size asked is usable
    std::memset(large, 0xCD, 9000);
    cache.give(large);
    cache.give(small);
    EXPECT_EQ(cache.kept_blocks(), 2u);
    EXPECT_EQ(cache.kept_bytes(), 13000u);
    // 3000 fits both; the smaller is taken. 8000 then fits only the larger.
    EXPECT_EQ(cache.take(3000), small);
    EXPECT_EQ(cache.take(8000), large);
    EXPECT_EQ(cache.kept_blocks(), 0u);
    cache.give(small);
    cache.give(large);
}

TEST(BlockCache, TakesFromTheHeapWhatNoKeptBlockFits) {
    BlockCache cache(1 << 20);
    void* block = cache.take(10000);
    cache.give(block);
    // Larger than the block, and less than half of it: both from the heap.
    void* larger = cache.take(10001);
    void* smaller = cache.take(4999);
    EXPECT_NE(larger, block);
    EXPECT_NE(smaller, block);
    EXPECT_EQ(cache.kept_blocks(), 1u);
    // Half of it still takes it.
    EXPECT_EQ(cache.take(5000), block);
    cache.give(block);
    cache.give(larger);
    cache.give(smaller);
    EXPECT_EQ(cache.kept_blocks(), 3u);
}

TEST(BlockCache, KeepsNoMoreThanItsBounds) {
    // Small blocks are never kept.
    BlockCache cache(100000);
    cache.give(cache.take(BlockCache::kSmallBlock));
    cache.give(cache.take(1));
    EXPECT_EQ(cache.kept_blocks(), 0u);
    // Bytes: 40,000 twice fit in 100,000, a third does not.
    std::vector<void*> blocks;
    for (int i = 0; i < 3; ++i) blocks.push_back(cache.take(40000));
    for (void* b : blocks) cache.give(b);
    EXPECT_EQ(cache.kept_blocks(), 2u);
    EXPECT_EQ(cache.kept_bytes(), 80000u);
    // Count: no more than kMaxKept blocks, however small they are.
    BlockCache many(1 << 30);
    blocks.clear();
    for (size_t i = 0; i < BlockCache::kMaxKept + 5; ++i) blocks.push_back(many.take(2000));
    for (void* b : blocks) many.give(b);
    EXPECT_EQ(many.kept_blocks(), BlockCache::kMaxKept);
    many.give(nullptr);
    EXPECT_EQ(many.kept_blocks(), BlockCache::kMaxKept);
}

TEST(BlockCache, RefusesWhatTheHeapCannotGive) {
    BlockCache cache(1 << 20);
    EXPECT_EQ(cache.take(SIZE_MAX), nullptr);
    EXPECT_EQ(cache.take(SIZE_MAX - 8), nullptr);
}

TEST(BlockCache, BlocksAreAlignedForAnyObject) {
    BlockCache cache(1 << 20);
    void* block = cache.take(5000);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
    cache.give(block);
}

}  // namespace
}  // namespace morvick
