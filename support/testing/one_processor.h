#pragma once

#ifndef _WIN32
#include <sched.h>

#include <functional>
#include <thread>

namespace morvick {

// What count() gives on a thread whose affinity mask holds one processor of this process's
// (the mask is the calling thread's); 0 when the mask cannot be narrowed.
inline int on_one_processor(const std::function<int()>& count) {
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0) return 0;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &all)) ++first;
    int seen = 0;
    std::thread narrowed([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) seen = count();
    });
    narrowed.join();
    return seen;
}

}  // namespace morvick
#endif
