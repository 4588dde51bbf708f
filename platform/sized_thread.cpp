/*
 * Keeps the body in the object and runs it there on a new thread; the destructor waits for it to
 * end before the body is destroyed.
 */
#include "platform/sized_thread.h"

#include <algorithm>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <climits>
#endif

namespace morvick {

#ifdef _WIN32

SizedThread::SizedThread(size_t /*stack_size*/, std::function<void()> body)
    : body_(std::move(body)), thread_([this] { body_(); }) {}

SizedThread::~SizedThread() {
    thread_.join();
}

#else

SizedThread::SizedThread(size_t stack_size, std::function<void()> body) : body_(std::move(body)) {
    pthread_attr_t attributes;
    int error = ::pthread_attr_init(&attributes);
    if (error == 0) {
        // A size below PTHREAD_STACK_MIN would be refused with EINVAL, so it is raised to that.
        error = ::pthread_attr_setstacksize(
            &attributes, std::max(stack_size, static_cast<size_t>(PTHREAD_STACK_MIN)));
        if (error == 0) error = ::pthread_create(&thread_, &attributes, run, this);
        ::pthread_attr_destroy(&attributes);
    }
    // Throwing here skips the destructor, so a thread that never started is not joined.
    if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_create");
}

SizedThread::~SizedThread() {
    ::pthread_join(thread_, nullptr);
}

void* SizedThread::run(void* self) {
    static_cast<SizedThread*>(self)->body_();
    return nullptr;
}

#endif

}  // namespace morvick
