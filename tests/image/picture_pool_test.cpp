#include <gtest/gtest.h>

#include "image/ordered_pieces.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <new>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "image/picture_pool.h"
#include "support/testing/sanitizer_build.h"

namespace morvick {
namespace {

// Whether order is a permutation of 0 .. count - 1 in which every piece comes after all the
// pieces `window` or more below it.
::testing::AssertionResult keeps_the_window(const std::vector<size_t>& order, size_t count,
                                            size_t window) {
    std::vector<size_t> position(count, count);
    for (size_t p = 0; p < order.size(); ++p) {
        if (order[p] >= count || position[order[p]] != count)
            return ::testing::AssertionFailure() << "not a permutation at " << p;
        position[order[p]] = p;
    }
    if (order.size() != count) return ::testing::AssertionFailure() << "pieces missing";
    for (size_t j = window; j < count; ++j) {
        for (size_t i = 0; i + window <= j; ++i) {
            if (position[i] > position[j])
                return ::testing::AssertionFailure()
                       << "piece " << j << " starts before piece " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(PictureStartOrder, CostlyPiecesStartEarlyWithinTheWindow) {
    std::vector<uint64_t> even(100, 10);
    std::vector<uint64_t> costly_last = even;
    costly_last.back() = 500;
    std::vector<uint64_t> costly_pair = even;
    costly_pair[60] = 300;
    costly_pair[90] = 300;
    std::vector<uint64_t> costlier_middle = even;
    costlier_middle[50] = 40;  // due after 54 pieces' worth: it starts before them all
    struct Case {
        const char* name;
        const std::vector<uint64_t>& costs;
        int threads;
        size_t window;
        std::vector<size_t> first;  // the pieces expected to start first, in this order
    };
    const Case cases[] = {
        {"even costs keep the piece order", even, 8, 256, {0, 1, 2, 3}},
        {"one thread keeps the piece order", costly_last, 1, 256, {0, 1, 2, 3}},
        {"a costly last piece starts first", costly_last, 8, 256, {99, 0, 1}},
        {"two costly pieces, nearer one first", costly_pair, 8, 256, {60, 90, 0}},
        {"a piece four times the others starts well ahead", costlier_middle, 8, 256, {50, 0, 1}},
        {"the window holds a costly piece back", costly_last, 8, 10, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<size_t> order = picture_start_order(c.costs, c.threads, c.window);
        EXPECT_TRUE(keeps_the_window(order, c.costs.size(), c.window));
        ASSERT_GE(order.size(), c.first.size());
        EXPECT_EQ(std::vector<size_t>(order.begin(), order.begin() + c.first.size()), c.first);
    }
    // Held back by a window of 10, the costly last piece still starts as early as it may: right
    // after piece 89, the last one 10 or more below it.
    const std::vector<size_t> held = picture_start_order(costly_last, 8, 10);
    EXPECT_EQ(std::find(held.begin(), held.end(), 99) - held.begin(), 90);
    EXPECT_TRUE(picture_start_order({}, 4, 8).empty());
}

// What a test piece produced: bytes that name it, or the mark of memory that ran out.
struct NumberSlot {
    std::vector<uint8_t> bytes;
    bool damaged = false;
    bool out_of_memory = false;
};
using NumberRunner = OrderedPieces<NumberSlot>;

NumberSlot no_memory() {
    NumberSlot slot;
    slot.out_of_memory = true;
    return slot;
}

std::vector<size_t> in_order(size_t count) {
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t{0});
    return order;
}

// A work that takes longer for some pieces and checks that it never runs `window` or more
// pieces ahead of the consumer.
struct Observed {
    std::atomic<size_t> released{0};  // raised before the runner hears of a release
    std::atomic<int> too_far_ahead{0};
    std::atomic<int> converted{0};
};

NumberRunner::WorkFactory observed_work(Observed& seen, size_t window) {
    return [&seen, window]() -> NumberRunner::Work {
        return [&seen, window](size_t index, NumberSlot& slot) {
            if (index >= seen.released.load() + window) ++seen.too_far_ahead;
            if (index % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(300));
            slot.bytes.assign(3, static_cast<uint8_t>(index));
            slot.damaged = index % 5 == 0;
            ++seen.converted;
        };
    };
}

TEST(OrderedPieces, SlotsComeInPieceOrderForAnyStartOrder) {
    constexpr size_t kCount = 60;
    const std::vector<size_t> forward = in_order(kCount);
    const std::vector<size_t> reversed(forward.rbegin(), forward.rend());
    std::vector<uint64_t> costs(kCount, 1);
    costs[kCount - 1] = costs[30] = 40;
    struct Case {
        int threads;
        size_t window;
        std::vector<size_t> order;
    };
    const Case cases[] = {
        {1, 4, forward},  // on the caller's thread
        {2, 4, forward},
        {3, 6, picture_start_order(costs, 3, 6)},
        {8, 5, picture_start_order(costs, 8, 5)},
        {8, 256, picture_start_order(costs, 8, 256)},
        {3, 4, reversed},  // would wait for piece 0 forever: taken in piece order instead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, window " << c.window);
        Observed seen;
        NumberRunner runner(c.threads, kCount, c.window, observed_work(seen, c.window), no_memory(),
                            [&c] { return c.order; });
        ASSERT_EQ(runner.threaded(), c.threads > 1);
        for (size_t i = 0; i < kCount; ++i) {
            const NumberSlot& slot = runner.take(i);
            ASSERT_EQ(slot.bytes, std::vector<uint8_t>(3, static_cast<uint8_t>(i)));
            EXPECT_EQ(slot.damaged, i % 5 == 0);
            seen.released.store(i + 1);
            runner.done(i);
        }
        EXPECT_EQ(seen.converted.load(), static_cast<int>(kCount));
        EXPECT_EQ(seen.too_far_ahead.load(), 0);
    }
}

TEST(OrderedPieces, EndingEarlyStartsNoFurtherPiece) {
    constexpr size_t kCount = 200;
    constexpr size_t kWindow = 8;
    for (const bool by_commit : {false, true}) {
        SCOPED_TRACE(by_commit ? "the commit ends the loop" : "the step before ends the loop");
        Observed seen;
        size_t committed = 0;
        {
            NumberRunner runner(4, kCount, kWindow, observed_work(seen, kWindow), no_memory());
            ASSERT_TRUE(runner.threaded());
            const bool whole = runner.run_in_order(
                kCount, [&](size_t i) { return by_commit || i < 10; },
                [&](size_t i, const NumberSlot&) {
                    ++committed;
                    seen.released.store(i + 1);
                    return !by_commit || i + 1 < 10;
                });
            EXPECT_FALSE(whole);
        }
        EXPECT_EQ(committed, 10u);
        // The ten pieces taken and at most a window's worth beyond them.
        EXPECT_GE(seen.converted.load(), 10);
        EXPECT_LE(seen.converted.load(), static_cast<int>(10 + kWindow));
    }
}

// What a consumer sees of every piece: its one byte, or -1 when memory ran out.
std::vector<int> take_all(NumberRunner& runner, size_t count) {
    std::vector<int> seen;
    runner.run_in_order(
        count, [](size_t) { return true; },
        [&seen](size_t, const NumberSlot& slot) {
            seen.push_back(slot.out_of_memory ? -1 : slot.bytes.at(0));
            return true;
        });
    return seen;
}

NumberRunner::Work numbering_work(size_t failing_piece) {
    return [failing_piece](size_t index, NumberSlot& slot) {
        slot.bytes.assign(1, static_cast<uint8_t>(index));
        if (index == failing_piece) throw std::bad_alloc();
    };
}

TEST(OrderedPieces, WorkThatRunsOutOfMemoryCostsOnlyItsPiece) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        NumberRunner runner(
            threads, 6, 4, [] { return numbering_work(2); }, no_memory());
        EXPECT_EQ(take_all(runner, 6), (std::vector<int>{0, 1, -1, 3, 4, 5}));
    }
}

TEST(OrderedPieces, ThreadsThatCannotMakeTheirWorkLeaveItToTheOthers) {
    // The first thread to ask gets no buffers; the other three convert every piece.
    std::atomic<int> made{0};
    NumberRunner some(
        4, 20, 8,
        [&made]() -> NumberRunner::Work {
            if (made.fetch_add(1) == 0) throw std::bad_alloc();
            return numbering_work(20);
        },
        no_memory());
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(i);
    EXPECT_EQ(take_all(some, 20), expected);

    // No thread gets its buffers: every piece comes out marked, and nothing waits for ever.
    NumberRunner none(
        3, 5, 4, []() -> NumberRunner::Work { throw std::bad_alloc(); }, no_memory());
    EXPECT_EQ(take_all(none, 5), std::vector<int>(5, -1));
}

#ifndef _WIN32
// The address space the process has mapped, from /proc; 0 when it cannot be read.
uint64_t mapped_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
}

TEST(OrderedPieces, ThreadsThatCannotBeStartedLeaveTheWorkToThoseThatWere) {
#ifdef MORVICK_UNDER_SANITIZER
    GTEST_SKIP() << "sanitizer runtimes do not run under a limit of address space";
#endif
    // Address space for a few thread stacks of 1 MiB, not for sixteen: the runner starts what
    // it can, and those threads convert every piece, in order.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uint64_t mapped = mapped_bytes();
        const rlimit limit{mapped + (6 << 20), mapped + (6 << 20)};
        if (mapped == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(100);
        std::atomic<int> made{0};
        std::vector<int> seen;
        {
            NumberRunner runner(
                16, 40, 8,
                [&made] {
                    ++made;
                    return numbering_work(40);
                },
                no_memory());
            if (!runner.threaded()) ::_exit(101);
            seen = take_all(runner, 40);
        }
        std::vector<int> expected(40);
        std::iota(expected.begin(), expected.end(), 0);
        if (seen != expected) ::_exit(102);
        ::_exit(made.load() >= 1 && made.load() < 16 ? 0 : 103);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace morvick
