/*
 * Checks that a mapped block reads as zeros and takes writes up to its last byte, and that a size
 * of zero or one far too large gives a null pointer. Each block is unmapped with the size it was
 * asked for.
 */
#include "platform/zeroed_pages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "support/testing/sanitizer_build.h"

namespace morvick {
namespace {

TEST(ZeroedPages, ReadAsZerosAndTakeWritesToTheirLastByte) {
    for (const size_t size : {size_t{1}, size_t{4096}, size_t{3 * 4096 + 1}, size_t{1920000}}) {
        SCOPED_TRACE(size);
        auto* bytes = static_cast<uint8_t*>(map_zeroed_pages(size));
        ASSERT_NE(bytes, nullptr);
        size_t nonzero = 0;
        for (size_t i = 0; i < size; i += 997) nonzero += bytes[i] != 0;
        EXPECT_EQ(nonzero + bytes[size - 1], 0u);
        bytes[0] = 1;
        // For size 1 this is the same byte as bytes[0], so the later value, 2, is the one to
        // expect.
        bytes[size - 1] = 2;
        EXPECT_EQ(bytes[size - 1], 2);
        unmap_zeroed_pages(bytes, size);
    }
}

TEST(ZeroedPages, NothingToMapIsNoBlock) {
    EXPECT_EQ(map_zeroed_pages(0), nullptr);
    unmap_zeroed_pages(nullptr, 0);  // does nothing
#ifndef MORVICK_UNDER_SANITIZER
    // More than the address space holds: refused, not a crash.
    EXPECT_EQ(map_zeroed_pages(size_t{1} << 62), nullptr);
#endif
}

}  // namespace
}  // namespace morvick
