#pragma once

#include <cstddef>
#include <functional>

namespace morvick {

// Runs part(0) .. part(count - 1) and returns once all have run: the first on this thread,
// each other one on a thread of its own (of kWorkerThreadStack) where one can be had, and
// those that found none on this thread after the first. part is called from several threads
// at once, each part once.
void run_parts_on_threads(size_t count, const std::function<void(size_t part)>& part);

}  // namespace morvick
