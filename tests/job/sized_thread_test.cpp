/*
 * Checks that the thread's body runs on another thread with the stack size asked for, and that the
 * destructor waits for it.
 */
#include "platform/sized_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace morvick {
namespace {

TEST(SizedThread, RunsItsBodyOnAStackOfTheSizeAskedAndIsJoinedWhenItGoes) {
    constexpr size_t kStack = 1048576;
    std::atomic<bool> finished{false};
    [[maybe_unused]] size_t stack = 0;  // read where the system tells a thread's stack size
    // Like stack, this is a plain variable written by the thread; it is read only after the inner
    // block, whose end joins the thread.
    std::thread::id ran_on;
    {
        SizedThread thread(kStack, [&] {
            ran_on = std::this_thread::get_id();
#if defined(__GLIBC__)
            pthread_attr_t attributes;
            if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
                pthread_attr_getstacksize(&attributes, &stack);
                pthread_attr_destroy(&attributes);
            }
#endif
            // The delay makes a destructor that did not wait likely to be caught with finished
            // still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished = true;
        });
    }
    EXPECT_TRUE(finished.load());
    EXPECT_NE(ran_on, std::this_thread::get_id());
#if defined(__GLIBC__)
    EXPECT_EQ(stack, kStack);
#endif
}

}  // namespace
}  // namespace morvick
