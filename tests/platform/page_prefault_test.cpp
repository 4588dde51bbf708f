/*
 * Checks that asking for pages ahead of writing changes no byte and spares the later writes their
 * page faults, and that a growing prefix asks in whole steps up to the buffer's end. The fault
 * counts come from the kernel's counters for the calling thread, so that test is compiled only for
 * Linux without a sanitizer. The other tests look at bytes and sizes alone.
 */
#include "platform/page_prefault.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/zeroed_pages.h"
#include "support/testing/sanitizer_build.h"

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace morvick {
namespace {

TEST(PagePrefault, LeavesTheBytesAsTheyAre) {
    std::vector<uint8_t> bytes(5 * 4096 + 123);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    const std::vector<uint8_t> before = bytes;
    // From inside a page to inside another, and nothing at all.
    prefault_for_writing(bytes.data() + 1000, 3 * 4096 + 5);
    EXPECT_FALSE(prefault_for_writing(bytes.data(), 0));
    EXPECT_EQ(bytes, before);
}

#if defined(__linux__) && !defined(MORVICK_UNDER_SANITIZER)
long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Writes a byte into each page and counts the faults it took.
long faults_writing(uint8_t* bytes, size_t size) {
    const long before = minor_faults();
    for (size_t i = 0; i < size; i += 4096) bytes[i] = 1;
    return minor_faults() - before;
}

TEST(PagePrefault, PagesAskedForTakeNoFaultWhenWritten) {
    // Two blocks are needed because it is the first write to a page that faults: each block is
    // written once, one left plain and one asked for ahead.
    constexpr size_t kSize = 64 * 4096;
    auto* plain = static_cast<uint8_t*>(map_zeroed_pages(kSize));
    auto* asked = static_cast<uint8_t*>(map_zeroed_pages(kSize));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(asked, nullptr);
    if (!prefault_for_writing(asked, kSize)) {
        unmap_zeroed_pages(plain, kSize);
        unmap_zeroed_pages(asked, kSize);
        GTEST_SKIP() << "this kernel takes no requests to fault pages in ahead";
    }
    // The loop writes to 64 places 4096 bytes apart. Half as many faults is enough to tell the
    // plain block from the other, where 2 leaves room for stray ones.
    EXPECT_GE(faults_writing(plain, kSize), 32);
    EXPECT_LE(faults_writing(asked, kSize), 2);
    unmap_zeroed_pages(plain, kSize);
    unmap_zeroed_pages(asked, kSize);
}
#endif

TEST(PrefaultedPrefix, ReachesAStepAheadAndNeverPastTheBuffer) {
    constexpr size_t kStep = PrefaultedPrefix::kStep;
    std::vector<uint8_t> buffer(2 * kStep + 100);
    PrefaultedPrefix prefix(buffer.data(), buffer.size());
    EXPECT_EQ(prefix.ready(), 0u);
    prefix.reach(1);
    EXPECT_EQ(prefix.ready(), kStep);
    prefix.reach(kStep);  // already there
    EXPECT_EQ(prefix.ready(), kStep);
    // One and a half steps plus a byte round up to two whole steps.
    prefix.reach(kStep + kStep / 2 + 1);
    EXPECT_EQ(prefix.ready(), 2 * kStep);
    prefix.reach(2 * kStep + 1);  // the last step stops at the buffer's end
    EXPECT_EQ(prefix.ready(), buffer.size());
    prefix.reach(10 * kStep);
    EXPECT_EQ(prefix.ready(), buffer.size());
}

}  // namespace
}  // namespace morvick
