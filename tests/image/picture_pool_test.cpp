#include "image/picture_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <vector>

namespace morvick {
namespace {

// What a consumer sees of every piece: its record's one byte, or -1 when memory ran out.
std::vector<int> take_all(PicturePool& pool, size_t count) {
    std::vector<int> seen;
    for (size_t i = 0; i < count; ++i) {
        const PieceOutcome& outcome = pool.wait_for(i);
        seen.push_back(outcome.out_of_memory ? -1 : outcome.record.at(0));
        pool.release(i);
    }
    return seen;
}

PieceWork numbering_work(size_t failing_piece) {
    return [failing_piece](size_t index, PieceOutcome& outcome) {
        if (index == failing_piece) throw std::bad_alloc();
        outcome.record.assign(1, static_cast<uint8_t>(index));
        outcome.out_of_memory = false;
    };
}

TEST(PicturePool, WorkThatRunsOutOfMemoryCostsOnlyItsPiece) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        PicturePool pool(threads, 6, 4, [] { return numbering_work(2); });
        ASSERT_TRUE(pool.running());
        EXPECT_EQ(take_all(pool, 6), (std::vector<int>{0, 1, -1, 3, 4, 5}));
    }
}

TEST(PicturePool, ThreadsThatCannotMakeTheirWorkLeaveItToTheOthers) {
    // The first thread to ask gets no buffers; the other three convert every piece.
    std::atomic<int> made{0};
    PicturePool some(4, 20, 8, [&made]() -> PieceWork {
        if (made.fetch_add(1) == 0) throw std::bad_alloc();
        return numbering_work(20);
    });
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(take_all(some, 20), expected);

    // No thread gets its buffers: every piece comes out marked, and nothing waits for ever.
    PicturePool none(3, 5, 4, []() -> PieceWork { throw std::bad_alloc(); });
    EXPECT_EQ(take_all(none, 5), std::vector<int>(5, -1));
}

}  // namespace
}  // namespace morvick
