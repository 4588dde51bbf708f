#pragma once

#include <cstddef>
#include <functional>

#ifdef _WIN32
#include <thread>
#else
#include <pthread.h>
#endif

namespace morvick {

// The stack of the conversion's worker threads, the walk's and the picture threads'. Decoding,
// resampling, reducing and coding a picture take less than 128 KiB of stack; the system's
// default of 8 MiB a thread would reserve 128 MiB of address space for sixteen threads. One
// size for all of them, so that the C library hands the stacks of the walk's threads, once
// they have ended, to the picture threads instead of mapping new ones while others work.
inline constexpr size_t kWorkerThreadStack = 1048576;

// A thread with a stack of a chosen size instead of the system's default (8 MiB on Linux,
// 1 MiB on Windows), so that many workers with shallow calls reserve little address space.
// It is joined when it goes; it cannot be copied or moved, since the thread runs its body in
// place.
class SizedThread {
  public:
    // Starts body on a new thread with a stack of at least stack_size bytes (Windows keeps its
    // default). Throws std::system_error when no thread can be had, as std::thread does.
    SizedThread(size_t stack_size, std::function<void()> body);
    ~SizedThread();
    SizedThread(const SizedThread&) = delete;
    SizedThread& operator=(const SizedThread&) = delete;

  private:
    std::function<void()> body_;
#ifdef _WIN32
    std::thread thread_;
#else
    static void* run(void* self);
    pthread_t thread_;
#endif
};

}  // namespace morvick
